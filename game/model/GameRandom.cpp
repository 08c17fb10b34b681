/*
 * Produces the random draws from a 64-bit state and decides which generator the enemy waves use. A
 * wave seed passes through two slots: arming stores it, and the next start turns it into a running
 * generator that waves() prefers to shared().
 */
#include "model/GameRandom.h"

#include <optional>
#include <random>

namespace vexbolt {

namespace {
constexpr uint64_t kMultiplier = 6364136223846793005ULL;
constexpr uint64_t kStream = 1442695040888963407ULL;
} // namespace

GameRandom::GameRandom(uint64_t seed) {
    this->seed(seed);
}

void GameRandom::seed(uint64_t seed) {
    // The standard PCG32 seeding: one step, add the seed, one more step.
    state_ = 0;
    // An odd increment gives the state its full period of 2^64 steps.
    increment_ = kStream | 1u;
    next();
    state_ += seed;
    next();
}

uint32_t GameRandom::next() {
    uint64_t old = state_;
    state_ = old * kMultiplier + increment_;
    auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rot = static_cast<uint32_t>(old >> 59u);
    // The mask keeps the left shift below 32: for rot 0 it becomes 0 instead of an undefined shift
    // by 32.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

uint32_t GameRandom::nextBelow(uint32_t range) {
    // A zero range takes no draw, so the sequence stays where it was.
    return range == 0 ? 0 : next() % range;
}

GameRandom& GameRandom::shared() {
    static GameRandom instance([] {
        std::random_device device;
        return (static_cast<uint64_t>(device()) << 32) | device();
    }());
    return instance;
}

namespace {
struct WaveStreams {
    std::optional<uint64_t> armed;
    std::optional<GameRandom> running;
};
WaveStreams& waveStreams() {
    static WaveStreams streams;
    return streams;
}
} // namespace

GameRandom& GameRandom::waves() {
    WaveStreams& s = waveStreams();
    return s.running ? *s.running : shared();
}

void GameRandom::armWaveStream(uint64_t seed) {
    waveStreams().armed = seed;
}

bool GameRandom::startWaveStream() {
    WaveStreams& s = waveStreams();
    // Cleared first, so that an earlier game's stream does not carry over.
    s.running.reset();
    if (!s.armed) {
        return false;
    }
    s.running.emplace(*s.armed);
    // An armed seed serves one start only.
    s.armed.reset();
    return true;
}

} // namespace vexbolt
