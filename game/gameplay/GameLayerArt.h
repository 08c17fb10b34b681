#pragma once

// Building blocks of the play screen's nodes. A picture or font missing from the loaded art is
// logged once and stood in for by an empty picture or the system font, so a broken asset never
// leaves the screen without a button it needs.

#include <string>
#include <string_view>

#include "engine/atlas.h"
#include "engine/button.h"
#include "engine/label.h"
#include "engine/nine_slice.h"
#include "engine/particles.h"
#include "engine/sprite.h"

namespace vexbolt::gameart {

// The atlas frame `name`, or a transparent 32 x 32 frame after one log line per name.
engine::SpriteFrame* frame(std::string_view name);
// A button of atlas frames; empty names mean no pressed or disabled image.
engine::Button* button(std::string_view normal, std::string_view pressed = {},
                       std::string_view disabled = {});
engine::NineSliceSprite* nineSlice(std::string_view name);
engine::Sprite* sprite(std::string_view name);
// A TrueType label; the system font when `font` cannot be opened.
engine::Label* label(const std::string& text, std::string_view font, float size, float wrapWidth = 0,
                     engine::TextAlign align = engine::TextAlign::Left);

// A particle effect from `file` that removes itself when finished; the file is read once and
// remembered (a file that fails is logged once and then gives null without reading again).
engine::ParticleEmitter* particles(const std::string& file);

inline constexpr const char* kScoreFont = "SFUDINENGALT.TTF";
inline constexpr const char* kKeyFont = "arial.ttf";

} // namespace vexbolt::gameart
