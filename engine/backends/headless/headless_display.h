#pragma once

#include <memory>

#include "engine/display.h"

namespace engine::headless {

// SDL's offscreen video driver with the OpenGL ES 2 renderer on EGL (llvmpipe on
// machines without a GPU); null and one log line when that cannot be made.
std::unique_ptr<Display> openOffscreenDisplay(const DisplayConfig& config);
// A software renderer on a plain surface: no video driver at all.
std::unique_ptr<Display> openSoftwareDisplay(const DisplayConfig& config);

} // namespace engine::headless
