#pragma once

#include <string_view>

#include "model/GameMode.h"

namespace vexbolt {

// The four ways to play. A practice game is a Normal game that serves the player's own words first;
// a daily game is a Time Attack game whose waves draw from the day's seed.
enum class PlayKind { Normal, TimeAttack, Practice, Daily };

// Where the enemy words come from.
enum class WaveSource {
    Levels,        // the word lists of the player's language
    PracticeFirst, // the words handed to the game first, then the lists
    DailySeed,     // the lists, drawn from the day's seed so every player meets the same words
};

// Which fall speed of the game configuration a game starts at.
enum class StartSpeed { Normal, TimeAttack };

// The score board a game is booked on. Survival is Normal's board, "Survey", or "Adaptive" when
// the game ran on the adaptive tuning.
enum class ModeBoard { Survival, TimeAttack };

// Everything that tells one way to play from another. The play screen, the game over screen, the
// result booking, the mode selection and the hosts read it; nothing else decides on a mode.
struct GameModeRules {
    PlayKind kind;
    // What the result, the typing history and the game server know the game as.
    KGameMode mode;
    // The name on the command line and in run reports.
    const char* name;
    // Seconds the game lasts; 0: no clock, the game runs until the lives are gone.
    int clockSeconds;
    // The hero's health is the number of lives: an enemy that lands costs one (and shakes the
    // ground), the last one ends the game.
    bool lives;
    // A double enemy may give a lost life back.
    bool lifeRewards;
    // Seconds a destroyed mini-boss puts back on the clock.
    int timeRewardSeconds;
    // Every tenth level brings the super boss (otherwise a single enemy comes in its place).
    bool superBoss;
    // Fall speeds climb level by level, and the player's difficulty setting (Standard or Adaptive)
    // applies; otherwise the game stays at its start speed and is always Standard.
    bool levelTuning;
    StartSpeed startSpeed;
    WaveSource waves;
    ModeBoard board;
    // The score also goes to the day's board (when the game is the day's counted attempt).
    bool dailyBoard;
    // Starting the game spends one energy.
    bool costsEnergy;
    // Sprite frame of the background, the background music and the screen name for tracking.
    const char* background;
    const char* music;
    const char* screenName;
};

// The rules of `kind`.
const GameModeRules& gameModeRules(PlayKind kind);
// The rules of the plain game of `mode` (Normal or Time Attack).
const GameModeRules& gameModeRules(KGameMode mode);
// The rules named `name` ("normal", "timeattack", "practice", "daily"); null for another name.
const GameModeRules* gameModeNamed(std::string_view name);
// The kind of a game of `mode` that serves practice words or is the daily challenge.
PlayKind playKindOf(KGameMode mode, bool practice, bool daily);

} // namespace vexbolt
