#pragma once

#include "model/Difficulty.h"

namespace vexbolt {

// The stored setting (settings key "kDifficulty"); Standard until the player picks Adaptive.
Difficulty storedDifficulty();
void storeDifficulty(Difficulty difficulty);

} // namespace vexbolt
