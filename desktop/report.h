#pragma once

#include <string>
#include <vector>

#include "model/TypingRecord.h"

namespace vexbolt {
class GameLayer;
}

namespace vexbolt::desktop {

// What `--report FILE` writes at exit.
struct RunReport {
    std::string scene;
    // Seed of the game's random numbers; negative when none was given.
    long long seed = -1;
    double seconds = 0; // stage time at exit
    bool hasGame = false;
    std::string mode; // "normal" or "timeattack"
    int score = 0;
    int lives = 0;
    int level = 0;
    int lettersTyped = 0;
    double playTime = 0;
    double typingSpeed = 0;
    int goldEarned = 0;
    bool ended = false;
    bool gameOverShown = false;
    int bombsLeft = 0;
    std::string difficulty; // "standard" or "adaptive"
    // Seconds of play when the first life was lost; negative while none was.
    double firstLifeLostAt = -1;
    int firstLifeLostLevel = 0;
    // The player's speed the adaptive tuning used last (0 in Standard games).
    double adaptiveSpeed = 0;
    // How the game was typed: accuracy, words a minute, missed keys and the time of every word.
    TypingRecord typing;
    // The words of the enemies in the order they appeared.
    std::vector<std::string> enemyWords;
    // A daily challenge game: its day, seed and whether it was the day's counted game (empty, 0
    // and false otherwise).
    std::string dailyDay;
    unsigned long long dailySeed = 0;
    bool dailyCounted = false;
    // The profile as saved: gold and the current hero's bombs.
    int profileGold = 0;
    int profileBombs = 0;
    int autoplayLetters = 0;
    int autoplayBombs = 0;
    int autoplaySlips = 0;
};

// Fills the game part of `report` from the play screen (nothing when `screen` is null) and the
// profile part from the player profile.
void collectReport(RunReport& report, const GameLayer* screen);
// The report as one JSON object.
std::string reportJson(const RunReport& report);
// Writes the JSON to `path` atomically; false (after a log line) when it cannot be written.
bool writeReport(const std::string& path, const RunReport& report);

} // namespace vexbolt::desktop
