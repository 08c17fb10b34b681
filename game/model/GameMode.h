#pragma once

#include "model/Difficulty.h"
#include "model/TypingRecord.h"

namespace vexbolt {

// The play mode. The leaderboard also uses 2 for its typing-speed list.
enum KGameMode {
    kGameModeTimeAttack = 0,
    kGameModeNormal = 1,
};

// What a finished game hands to the game over screen: the mode, the score, the typing speed in
// letters per minute of typing time, the gold won, how the player typed and how the game was
// tuned (adaptive scores go to a board of their own).
struct GameResult {
    KGameMode mode = kGameModeNormal;
    int score = 0;
    float typingSpeed = 0;
    int goldEarned = 0;
    // What the game server checks a score against: the letters of every enemy destroyed (typed
    // or bombed) and the seconds of play.
    int lettersDestroyed = 0;
    float playSeconds = 0;
    TypingRecord typing;
    Difficulty difficulty = Difficulty::Standard;
};

} // namespace vexbolt
