// What the engine core asks of the platform layer linked into the program. The core
// never includes a backend; these are defined by the backend libraries (backends/sdl,
// backends/offscreen).
#pragma once

#include <memory>

#include "engine/display.h"
#include "engine/font.h"
#include "engine/image_codec.h"

namespace engine::platform {

// The font loader used until a program installs another (setFontLoader).
std::unique_ptr<FontLoader> makeFontLoader();
// The ways of opening a display, which Display::open tries in the order of its driver table. Each
// returns null and logs one line when it cannot open.
// A window (backends/sdl).
std::unique_ptr<Display> openWindowDisplay(const DisplayConfig& config);
// SDL's offscreen video driver with the OpenGL ES 2 renderer on EGL (llvmpipe on machines without
// a GPU), needing no display server (backends/offscreen).
std::unique_ptr<Display> openOffscreenDisplay(const DisplayConfig& config);
// A software renderer on a plain surface: no video driver at all (backends/offscreen).
std::unique_ptr<Display> openSoftwareDisplay(const DisplayConfig& config);
// The image codec used until a program installs another (setImageCodec).
std::unique_ptr<ImageCodec> makeImageCodec();

} // namespace engine::platform
