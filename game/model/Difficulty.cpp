#include "model/Difficulty.h"

#include <algorithm>
#include <cmath>

namespace vexbolt {

namespace {

// Standard's tuning: the fall speed grows by these shares of the normal speed per level, and
// the newest enemy calls the next wave at this height.
constexpr double kSmallRate = 0.06;
constexpr double kBigRate = 0.04;
constexpr double kStandardLine = 0.86;
// What Standard's first level asks of a player, in words a minute: about one short word every
// four seconds. The adaptive game scales Standard's first level from this.
constexpr double kStandardFirstLevelWpm = 12;
// A word of the super boss's children, in letters (they carry the short words).
constexpr double kChildLetters = 4;
// The measured speed at which the game asks just the level's pressure.
constexpr double kReserveWpm = 20;
// Seconds a player takes to take in a new word before its first key.
constexpr double kWordReadSeconds = 0.5;

double standardFactor(double rate, int level) {
    return 1 + std::max(0, level - 1) * rate;
}

// How far the adaptive game's demand stands from Standard's first level: the fall speed takes
// the square root of it and the wave spacing the other square root, so neither alone turns
// extreme.
double demandRatio(double wpm, int level) {
    const double speed = std::clamp(wpm, adaptive::kSlowestWpm, adaptive::kFastestWpm);
    // A faster player keeps more in reserve (the look at each word weighs less beside the
    // letters), so the game asks a larger share of a faster player's measured speed.
    const double reserve = std::pow(speed / kReserveWpm, 0.35);
    return speed * adaptive::pressure(level) * reserve / kStandardFirstLevelWpm;
}

} // namespace

BossCadence standardBossCadence(int level) {
    return {4, 4.0f, level / 10 + 20};
}

namespace adaptive {

double playerSpeed(const std::vector<double>& recentWpm, double gameWpm, double gameTypingSeconds) {
    // This game's figure counts as much as the history after kFullWeight seconds of typing.
    constexpr double kFullWeight = 60;
    const double gameWeight = gameWpm > 0 ? std::clamp(gameTypingSeconds / kFullWeight, 0.0, 4.0) : 0.0;
    double history = kFirstGuessWpm;
    double historyWeight = 0;
    if (!recentWpm.empty()) {
        std::vector<double> sorted = recentWpm;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        history = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        historyWeight = 1;
    }
    if (gameWeight <= 0) {
        return history;
    }
    if (historyWeight <= 0) {
        // A first game: the guess gives way as soon as the game has a few seconds of typing.
        historyWeight = 0.1;
    }
    return (history * historyWeight + gameWpm * gameWeight) / (historyWeight + gameWeight);
}

double pressure(int level) {
    const int l = std::max(1, level);
    if (l <= 9) {
        return 0.75 + 0.03 * (l - 1);
    }
    return 0.99 + 0.015 * (l - 9);
}

float smallSpeed(double wpm, int level, float normalSpeed) {
    return static_cast<float>(normalSpeed * std::sqrt(demandRatio(wpm, level)));
}

float bigSpeed(double wpm, int level, float normalSpeed) {
    return static_cast<float>(smallSpeed(wpm, level, normalSpeed) * standardFactor(kBigRate, level) /
                              standardFactor(kSmallRate, level));
}

float waveLine(double wpm, int level) {
    const double distance = (1 - kStandardLine) / std::sqrt(demandRatio(wpm, level));
    return static_cast<float>(std::clamp(1 - distance, 0.6, 0.95));
}

BossCadence bossCadence(double wpm, int level) {
    const double speed = std::clamp(wpm, kSlowestWpm, kFastestWpm);
    BossCadence cadence;
    cadence.childrenPerRelease = std::clamp(static_cast<int>(std::lround(speed / 25)), 1, 4);
    // The share of the player's speed the boss asks for: 60 % at level 10, 95 % by level 30 and
    // never all of it, so the boss tests the player without standing as a wall.
    const double share = std::clamp(0.6 + 0.0175 * (level - 10), 0.6, 0.95);
    // A short word costs its reading beside its letters, which a speed measured mostly on longer
    // words hardly shows.
    const double wordSeconds = kChildLetters * 12 / speed + kWordReadSeconds;
    cadence.secondsBetween = static_cast<float>(cadence.childrenPerRelease * wordSeconds / share);
    cadence.children = standardBossCadence(level).children;
    return cadence;
}

} // namespace adaptive

} // namespace vexbolt
