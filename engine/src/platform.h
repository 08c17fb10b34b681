// What the engine core asks of the platform layer linked into the program. The core
// never includes a backend; these are defined by the backend library (backends/sdl).
#pragma once

#include <memory>
#include <vector>

#include "engine/display.h"
#include "engine/font.h"
#include "engine/image_codec.h"

namespace engine::platform {

// The font loader used until a program installs another (setFontLoader).
std::unique_ptr<FontLoader> makeFontLoader();
// The display drivers, in the order Display::open tries them.
const std::vector<DisplayDriver>& displayDrivers();
// The image codec used until a program installs another (setImageCodec).
std::unique_ptr<ImageCodec> makeImageCodec();

} // namespace engine::platform
