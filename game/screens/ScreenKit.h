#pragma once

// Small building blocks the screens share: labels in the game's font, sprites of atlas frames,
// buttons, the overlays' touch guard and their pop-in and pop-out animations.

#include <string_view>

#include "engine/label.h"

namespace vexbolt {

// The game's font, looked up on the search paths.
inline constexpr const char* kScreenFont = "arial.ttf";

// A label in the game's font laid out with `align`, or in the built-in font (left aligned) when the
// game's font cannot be opened, so the text stays readable. Null only when neither font opens.
engine::Label* createLabel(std::string_view text, float size,
                           engine::TextAlign align = engine::TextAlign::Left);

} // namespace vexbolt
