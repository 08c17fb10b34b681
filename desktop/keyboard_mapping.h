#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/input.h"

namespace engine {
class Button;
class Node;
} // namespace engine

namespace vexbolt {
class GameLayer;
}

namespace vexbolt::desktop {

// The physical keyboard pressing the play screen's on-screen keys through the same touch path a
// finger uses: a letter sends touch began on the letter panel's key and touch ended on release; a
// capital first taps the shift key, a symbol the 123 key (each only when its panel is not shown
// already), then presses the key on that panel; Escape taps the pause button. Other keys do
// nothing, and holding a key does not repeat it. Only one finger exists, so a key pressed while
// another is held releases the first one.
class KeyboardMapping {
public:
    // `screen` returns the play screen in the running scene, or null when there is none.
    explicit KeyboardMapping(std::function<GameLayer*()> screen);

    // The character a key types with or without shift on a US layout; nothing for other keys.
    static std::optional<char> characterFor(engine::KeyCode key, bool shift);

    // Listens to the stage's keys for as long as `owner` lives in the running scene.
    void install(engine::Node* owner);

    void keyPressed(engine::KeyCode key);
    void keyReleased(engine::KeyCode key);

    // Presses the on-screen key of `character` (tapping shift or 123 first when needed); false
    // when there is no play screen or the keyboard has no such key.
    bool pressCharacter(char character);
    // Releases the key held by pressCharacter, if any.
    void releaseCharacter();
    // Taps a button of the play screen at its centre.
    void tapButton(engine::Button* button);

    bool isHolding() const { return holding_; }

private:
    std::function<GameLayer*()> screen_;
    bool shift_ = false;
    bool holding_ = false;
    engine::KeyCode heldKey_ = engine::KeyCode::None;
    engine::Vec2 heldPoint_;
};

// World-space centre of a node's content.
engine::Vec2 centreOf(const engine::Node* node);

} // namespace vexbolt::desktop
