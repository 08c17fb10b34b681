#pragma once

#include <string_view>

namespace vexbolt {

// What a host with a keyboard of its own types on the play screen through: the desktop's physical
// keyboard and the browser's. A press goes through the stage's input exactly as a finger's touch
// of the on-screen key (shift or 123 tapped first when the key's panel is hidden), so the game
// cannot tell the two apart. One key is held at a time.
class PlayTyping {
public:
    virtual ~PlayTyping() = default;

    // True while character presses reach the keys: the game has not ended and nothing covers the
    // keyboard.
    virtual bool keysLive() const = 0;
    // True when `character` could be pressed now: the keys are live and the keyboard has an
    // enabled key for it.
    virtual bool isKeyLive(char character) const = 0;
    // Touches the key of `character` down, releasing a key still held first. False (and nothing
    // touched) when the key is not live.
    virtual bool pressCharacter(char character) = 0;
    // Lifts the key pressCharacter held, where it was touched; nothing when none is held.
    virtual void releaseCharacter() = 0;
    // True between a press and its release.
    virtual bool isHoldingKey() const = 0;
    // Taps the bomb when it is shown and nothing covers it; false otherwise.
    virtual bool useBomb() = 0;
    // Taps the pause button unless the game has ended; false when it did not.
    virtual bool pauseGame() = 0;
    // The key that uses the bomb on this host ("Space"), named by the bomb lesson; empty on a
    // touch screen.
    virtual void setBombKeyName(std::string_view name) = 0;
};

} // namespace vexbolt
