#pragma once

#include <vector>

namespace vexbolt {

// How Normal games are tuned. Standard: enemy speed, wave spacing and the super boss as the game
// always had them, the same for every player. Adaptive: the same game scaled to the player's
// measured typing speed, so that the first levels put a life at risk now and then and the super
// boss is hard but beatable at every speed. Scores of adaptive games go to a board of their own.
enum class Difficulty { Standard, Adaptive };

// The super boss's cadence: how many children each release brings, the seconds between releases
// and how many children it has in all.
struct BossCadence {
    int childrenPerRelease = 4;
    float secondsBetween = 4;
    int children = 21;
    bool operator==(const BossCadence&) const = default;
};

// The adaptive tuning, as functions of the player's speed in (net) words a minute and the level.
// Standard's figures stand beside them for comparison.
namespace adaptive {

// The speed assumed of a player with no history and no typing yet in this game.
inline constexpr double kFirstGuessWpm = 20;
// A lost life lowers the share of the player's speed the game asks for by three steps (down to
// kLeastRelief), and every new level gives one step back.
inline constexpr double kReliefStep = 0.05;
inline constexpr double kLeastRelief = 0.7;
// The speeds the tuning covers; faster or slower players get the nearest end's game.
inline constexpr double kSlowestWpm = 10;
inline constexpr double kFastestWpm = 150;

// The player's speed: the median of the recent games' speeds (most recent last; games without
// typing left out by the caller) blended with this game's speed, whose weight grows with its typing
// time and outweighs the history after a minute. `kFirstGuessWpm` with neither.
double playerSpeed(const std::vector<double>& recentWpm, double gameWpm, double gameTypingSeconds);

// How hard a level presses a player, as the share of the player's speed that its waves ask for
// (of a 20-WPM player; a faster player, who has more in reserve, is asked a little more): rising
// through the first nine levels, then on with every level.
double pressure(int level);

// Fall speed of single enemies and of every other kind at `level` (in the units of the game
// config's normal speed, `normalSpeed` at level 1 in Standard).
float smallSpeed(double wpm, int level, float normalSpeed);
float bigSpeed(double wpm, int level, float normalSpeed);
// The share of the screen's height at which the newest enemy calls the next wave at `level`
// (Standard: 0.86 at every level; lower is wider spacing).
float waveLine(double wpm, int level);
// The super boss of `level`: beatable at every speed at level 10, a test of the player's speed
// by level 30.
BossCadence bossCadence(double wpm, int level);

} // namespace adaptive

// Standard's super boss of `level`.
BossCadence standardBossCadence(int level);

} // namespace vexbolt
