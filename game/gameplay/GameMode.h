#pragma once

#include "gameplay/TypingRecord.h"

namespace vexbolt {

// The play mode. The leaderboard also uses 2 for its typing-speed list.
enum KGameMode {
    kGameModeTimeAttack = 0,
    kGameModeNormal = 1,
};

// What a finished game hands to the game over screen: the mode, the score, the typing speed in
// letters per minute of play, the gold won and how the player typed.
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
};

} // namespace vexbolt
