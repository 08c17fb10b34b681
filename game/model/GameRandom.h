#pragma once

#include <cstdint>

namespace vexbolt {

// The game's one source of random numbers: a PCG32 generator (64-bit state,
// uniformly distributed 32-bit outputs). Every draw of the game goes through
// `GameRandom::shared()`, so `--seed N` makes a whole game reproducible. Ranges
// are taken by reducing a draw modulo the range, as the game's odds are stated.
class GameRandom {
public:
    explicit GameRandom(uint64_t seed);

    // Restarts the sequence from `seed`; the same seed gives the same draws.
    void seed(uint64_t seed);
    // The next uniformly distributed 32-bit number.
    uint32_t next();
    // next() % range; 0 when `range` is 0.
    uint32_t nextBelow(uint32_t range);

    // The process-wide generator. Seeded from the system's entropy on first use
    // unless `shared().seed(n)` was called (the desktop's `--seed`).
    static GameRandom& shared();

    // What the enemy waves draw from: their words, kinds and places. A game given a stream of its
    // own (the daily challenge) draws them there, so every player of that seed meets the same words
    // in the same order however they play (hits, power items and enemy wandering keep drawing from
    // shared()); other games draw them from shared().
    static GameRandom& waves();
    // The next play screen to start gets its own wave stream from `seed`.
    static void armWaveStream(uint64_t seed);
    // Called as a play screen starts: the armed stream becomes the waves' stream, or without one
    // the waves draw from shared() again. True when a stream was armed.
    static bool startWaveStream();

private:
    uint64_t state_ = 0;
    uint64_t increment_ = 0;
};

} // namespace vexbolt
