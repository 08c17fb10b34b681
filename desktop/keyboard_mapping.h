#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/input.h"

#include "engine/button.h"
#include "engine/focus.h"
#include "engine/node.h"

namespace vexbolt {
class PlayTyping;
}

namespace vexbolt::desktop {

// The physical keyboard on the desktop, through the same touch path a finger uses.
//
// Typing goes through the play screen's typing interface (PlayTyping): while its keys are live, a
// letter presses the on-screen key (a capital or symbol tapping shift or 123 first, as the screen
// does) and its release lifts it. At any other time a letter presses nothing at all.
//
// Menus: the keys act on the topmost overlay (the top modal node), or on the screen when none
// stands. A focus ring stands on one of its buttons (first its Default button): Tab and Down move
// it on through every button in reading order, Shift+Tab and Up back; Left and Right page where
// the screen has Previous and Next buttons and move the ring elsewhere. Enter presses the ringed
// button. Escape taps the Cancel button (an overlay without one: its Default button; the play
// screen without an overlay: the pause button). An overlay that handles menu keys itself is asked
// first. While letters type into the game there is no ring. The ring is drawn only once a menu key
// was used, and hidden again by a touch (the mouse, a finger), so a player who taps never sees it.
//
// Space uses the play screen's bomb (the bomb lesson names it).
//
// Holding a key does not repeat it. Only one finger exists, so a key pressed while another is held
// releases the first one.
class KeyboardMapping {
public:
    // `screen` returns the typing interface of the play screen in the running scene, or null when
    // there is none.
    explicit KeyboardMapping(std::function<PlayTyping*()> screen);
    ~KeyboardMapping();

    // The character a key types with or without shift on a US layout; nothing for other keys.
    static std::optional<char> characterFor(engine::KeyCode key, bool shift);

    // Once a frame: listens to the keys of a newly running scene and moves the focus ring onto
    // the button Enter would press now.
    void update();
    // Listens to the stage's keys for as long as `owner` lives in the running scene.
    void install(engine::Node* owner);
    // The button `key` would tap now in the menus (see above), or null.
    static engine::Button* menuButtonFor(engine::KeyCode key);
    // True while letters reach the play screen's keys: a game runs and nothing covers its keyboard.
    bool lettersLive() const;

    void keyPressed(engine::KeyCode key);
    void keyReleased(engine::KeyCode key);

    // Presses the on-screen key of `character` (tapping shift or 123 first when needed); false
    // when there is no play screen or its key is not live.
    bool pressCharacter(char character);
    // Space: taps the play screen's bomb when it is shown and nothing covers it; false otherwise.
    bool useBomb();
    // Releases the key held by pressCharacter, if any.
    void releaseCharacter();
    // Taps a button (or anything a tap presses) at its centre.
    void tapButton(engine::Node* button);

    bool isHolding() const;
    // What the focus ring stands on (a button, a menu item or a table row), or null.
    engine::Node* getFocused() const { return focus_.focused(); }
    engine::Button* getFocusedButton() const { return focus_.focusedButton(); }

private:
    void menuKey(engine::KeyCode key);
    // Where the menu keys act: the topmost overlay, else the running scene.
    static engine::Node* menuScope();

    std::function<PlayTyping*()> screen_;
    engine::RefPtr<engine::Scene> listening_;
    engine::FocusChain focus_;
    bool shift_ = false;
    engine::KeyCode heldKey_ = engine::KeyCode::None;
    uint64_t touchesSeen_ = 0; // touches begun when last looked, the keys' own taps included
};

// World-space centre of a node's content.
engine::Vec2 centreOf(const engine::Node* node);

} // namespace vexbolt::desktop
