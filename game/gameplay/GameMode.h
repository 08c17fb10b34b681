#pragma once

namespace vexbolt {

// The play mode. The leaderboard also uses 2 for its typing-speed list.
enum KGameMode {
    kGameModeTimeAttack = 0,
    kGameModeNormal = 1,
};

} // namespace vexbolt
