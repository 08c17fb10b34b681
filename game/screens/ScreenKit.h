#pragma once

// Small building blocks the screens and the play screen share: labels, sprites, panels and buttons
// of atlas frames, the click of a tap, the message dialog and the panels' pop and drop animations.
//
// Missing art, one rule everywhere: a frame asked for by name that no loaded atlas holds is stood
// in for by a transparent 32 x 32 frame. The sprite, panel or button made of it exists, keeps its
// place in the layout and still takes taps and keys; it only draws nothing. The first miss of a name
// logs one warning, `art: no sprite frame "NAME"; drawn empty`, and later misses of that name log
// nothing. A screen that cannot work without a picture (a dialog's OK button) asks `hasArt` before
// it builds and is not built without it (its create gives null after one error line); a screen that
// wants another stand-in (a coloured panel, a panel of a set size) asks `hasArt` as well.
//
// Labels: one maker, `createLabel`. A font that cannot be opened is replaced by the game's font and
// then by the built-in font, with the same alignment and wrap width; the first miss of a font logs
// one warning.

#include <functional>
#include <string>
#include <string_view>

#include "engine/atlas.h"
#include "engine/button.h"
#include "engine/label.h"
#include "engine/nine_slice.h"
#include "engine/sprite.h"

namespace vexbolt {

class PopupLayer;
class PopupLayerDelegate;

// The game's font, looked up on the search paths.
inline constexpr const char* kScreenFont = "arial.ttf";
// The game's display face: titles, names, numbers.
inline constexpr const char* kDisplayFont = "SFUDINENGALT.TTF";

// A label of `text` at `size` in `font`, laid out with `align` and wrapped at `wrapWidth` (0: one
// line per explicit line break). Falls back as the header says; null only when no font opens.
engine::Label* createLabel(std::string_view text, float size,
                           engine::TextAlign align = engine::TextAlign::Left, float wrapWidth = 0,
                           std::string_view font = kScreenFont);

// True when a loaded atlas holds the frame `name`. Logs nothing.
bool hasArt(std::string_view name);
// The atlas frame `name`, or the transparent stand-in after the one warning per name. Never null.
engine::SpriteFrame* artFrame(std::string_view name);
// A sprite, a nine-slice panel and a button of atlas frames, missing ones stood in for; never null.
// A button's empty pressed or disabled name means no such picture.
engine::Sprite* createSprite(std::string_view frame);
engine::NineSliceSprite* createNineSlice(std::string_view frame);
engine::Button* createButton(std::string_view normal, std::string_view pressed = {},
                             std::string_view disabled = {});
// Test-only: forgets which frames and fonts were reported missing, so the next miss logs again.
void resetMissingArtForTesting();

// A sprite of the atlas frame `frame` with `anchor` at `position` in `parent`'s space, added to
// `parent` at `z`.
engine::Sprite* addSprite(engine::Node* parent, const char* frame, engine::Vec2 anchor, engine::Vec2 position,
                          int z = 0);

// A button showing the atlas frame `frame` (also when disabled; no pressed picture) with `tag`,
// calling `handler` on its touches, added to `parent` at `z`.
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
// 0.15 s, shrinks to 0.1 in 0.25 s, then calls `then` (which typically removes the overlay).
void popOut(engine::Node* panel, std::function<void()> then);

// A dialog's panel (anchored at its centre) drops in: it starts just above the visible area's top
// edge, moves in 0.25 s to 0.4 of the visible height, overshooting the centre, and settles on the
// centre in 0.15 s.
void dropIn(engine::Node* panel);
// A dialog's panel lifts out: it stops what it was running, moves down to 0.4 of the visible height
// in 0.15 s, up to just above the top edge in 0.25 s, then calls `then`.
void liftOut(engine::Node* panel, std::function<void()> then);

} // namespace vexbolt
