#pragma once

#include <memory>

#include "engine/font.h"

namespace engine::sdl {

// Fonts through SDL_ttf: one TTF_Font per outline width in use, closed with the font.
std::unique_ptr<FontLoader> makeFontLoader();

} // namespace engine::sdl
