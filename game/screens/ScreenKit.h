#pragma once

// Small building blocks the screens share: labels in the game's font, sprites of atlas frames,
// buttons, the overlays' touch guard and their pop-in and pop-out animations.

#include <functional>
#include <string>
#include <string_view>

#include "engine/button.h"
#include "engine/input.h"
#include "engine/label.h"
#include "engine/sprite.h"

namespace vexbolt {

class PopupLayer;
class PopupLayerDelegate;

// The game's font, looked up on the search paths.
inline constexpr const char* kScreenFont = "arial.ttf";

// A label in the game's font laid out with `align`, or in the built-in font (left aligned) when the
// game's font cannot be opened, so the text stays readable. Null only when neither font opens.
engine::Label* createLabel(std::string_view text, float size,
                           engine::TextAlign align = engine::TextAlign::Left);

// A sprite of the atlas frame `frame` with `anchor` at `position` in `parent`'s space, added to
// `parent` at `z`. Null, and nothing added, when the frame is missing (the atlas logged it).
engine::Sprite* addSprite(engine::Node* parent, const char* frame, engine::Vec2 anchor, engine::Vec2 position,
                          int z = 0);

// A button showing the atlas frame `frame` (also when disabled; no pressed picture) with `tag`,
// calling `handler` on its touches, added to `parent` at `z`. Null, and nothing added, when the
// frame is missing.
engine::Button* addButton(engine::Node* parent, const char* frame, int tag,
                          engine::Button::TouchHandler handler, int z = 0);

// A button handler that, on touch-ended, plays "click.mp3" and then runs `action` with the button;
// the other phases do nothing. An overlay's buttons use OverlayLayer::tapHandler, which also ignores
// taps once the overlay is closing.
engine::Button::TouchHandler clickHandler(std::function<void(engine::Button*)> action);

// Shows a message dialog with `tag` over `parent` (at PopupLayer::kZOrder), reporting to `delegate`;
// `okOnly` leaves out its cancel button. Null, and nothing shown, when the dialog cannot be built.
PopupLayer* showDialog(engine::Node* parent, PopupLayerDelegate* delegate, const std::string& message,
                       int tag, bool okOnly);

// An overlay's panel pops in: it stops what it was running, grows to 1.1 in 0.25 s, settles back to
// 1.0 in `settleSeconds`, then calls `then` when one is given. The caller sets the starting scale.
// A panel (with what stands on it) too big for the visible area settles smaller, at the scale at
// which it fits (`fitScale`), and grows to 1.1 times that.
void popIn(engine::Node* panel, float settleSeconds, std::function<void()> then = {});
// An overlay's panel pops out: it stops what it was running, grows to 1.1 (of its fitting scale) in
// 0.15 s, shrinks to 0.1
// in 0.25 s, then calls `then` (which typically removes the overlay).
void popOut(engine::Node* panel, std::function<void()> then);

// A dialog's panel (anchored at its centre) drops in: it starts just above the visible area's top
// edge, moves in 0.25 s to 0.4 of the visible height, overshooting the centre, and settles on the
// centre in 0.15 s.
void dropIn(engine::Node* panel);
// A dialog's panel lifts out: it stops what it was running, moves down to 0.4 of the visible height
// in 0.15 s, up to just above the top edge in 0.25 s, then calls `then`.
void liftOut(engine::Node* panel, std::function<void()> then);

} // namespace vexbolt
