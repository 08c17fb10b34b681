#pragma once

// Building blocks of the play screen's nodes beyond the screens' kit (screens/ScreenKit.h, which
// makes its sprites, buttons and labels and says what a missing picture or font gives).

#include <string>

#include "engine/particles.h"

namespace vexbolt::gameart {

// A particle effect from `file` that removes itself when finished; the file is read once and
// remembered (a file that fails is logged once and then gives null without reading again).
engine::ParticleEmitter* particles(const std::string& file);

inline constexpr const char* kScoreFont = "SFUDINENGALT.TTF";

} // namespace vexbolt::gameart
