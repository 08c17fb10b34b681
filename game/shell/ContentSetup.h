#pragma once

#include <string>

namespace vexbolt {

// The art every screen draws from: the four texture atlases and the effect atlas.
inline constexpr const char* kGameAtlases[] = {"vexbolt_texture_0.plist", "vexbolt_texture_1.plist",
                                               "vexbolt_texture_2.plist", "vexbolt_texture_3.plist",
                                               "effect.plist"};

// Entering the game: the search paths become the shipped folders ("img", "fonts") followed by the
// unpacked content folders under `packagesDir` ("res", "models", "sound", "objects"), and every
// game atlas not loaded yet is loaded. An atlas that does not load is logged and left out (its
// frames then draw nothing); returns false when any did not load.
bool enterGameContent(const std::string& packagesDir);

} // namespace vexbolt
