#pragma once

#include <functional>

#include "engine/button.h"
#include "engine/input.h"
#include "engine/node.h"

namespace vexbolt {

// What every overlay of the game shares: a backdrop over the visible size, a touch guard that takes
// every touch while the overlay is shown (so nothing drawn under it reacts, and the desktop's menu
// keys go to the key roles of the overlay's own buttons), and a closing state. Once the overlay
// starts closing its taps do nothing and a second close is ignored, so a delegate is never told
// twice and nothing is removed twice.
//
// A subclass calls `initOverlay` first in its own init, wires its buttons through `tapHandler` and
// closes through `close` (or `startClosing` when it leaves with its scene).
class OverlayLayer : public engine::ColorLayer {
public:
    // Moves an overlay's panel off screen and then calls its argument (popOut, liftOut).
    using Leave = void (*)(engine::Node* panel, std::function<void()> then);

    // A bare overlay: the backdrop `color` and the guard, for a screen that only covers the game.
    // Its owner removes it.
    static OverlayLayer* create(engine::Color4B color);

    // True from the start of a close until the overlay is removed.
    bool isClosing() const { return closing_; }

    // Shown: binds the touch guard. Hidden: removes every listener of the overlay.
    void onEnter() override;
    void onExit() override;
    // A backdrop of alpha 0 draws nothing.
    void draw(engine::Renderer& renderer, const engine::DrawState& state) override;

protected:
    OverlayLayer() = default;

    // The backdrop: `color` over the visible size (alpha 0 for an overlay whose panel covers it all).
    bool initOverlay(engine::Color4B color);

    // A button handler that, on touch-ended and while the overlay is not closing, plays "click.mp3"
    // and runs `action` with the button. Every other phase, and any tap once closing, does nothing.
    engine::Button::TouchHandler tapHandler(std::function<void(engine::Button*)> action);

    // Closes the overlay once: from now on its taps do nothing; `leave` moves `panel` off (without one
    // the overlay goes at once), then `beforeRemove` runs and the overlay removes itself from its
    // parent. The overlay stays alive through `beforeRemove` even when that drops the last outside
    // reference to it. False, and nothing done, when it was already closing.
    bool close(engine::Node* panel = nullptr, Leave leave = nullptr, std::function<void()> beforeRemove = {});
    // Marks the overlay closing without removing it (it goes with its scene). False when it already was.
    bool startClosing();

    // A touch the guard took (one that no control of the overlay claimed) ended at `touch`.
    virtual void onBackdropTouchEnded(const engine::Touch& touch) { (void)touch; }

private:
    bool closing_ = false;
};

} // namespace vexbolt
