/*
 * Turns the running scene's key events into presses on the play screen or taps at the centre of a
 * menu button. The per-frame update moves the key listeners to a new scene, then either clears the
 * focus ring while letters type or refreshes it for the current overlay or scene. A key press is
 * tried as a repeat, a menu key, the bomb and a character, in that order. Character presses and
 * button taps store the input's touch count afterwards, so the next update can tell them from a
 * finger or the mouse.
 */
#include "keyboard_mapping.h"

#include <cctype>
#include <cstring>

#include "engine/button.h"
#include "engine/focus.h"
#include "engine/node.h"
#include "engine/stage.h"
#include "gameplay/PlayTyping.h"

namespace vexbolt::desktop {
namespace {

// Unshifted and shifted characters of the US layout's printable keys.
constexpr const char* kPlain = "1234567890-=[]\\;',./`";
// Paired with kPlain by index, so both strings need the same length and order: '2' is at index 1
// in the one and '@' at index 1 in the other.
constexpr const char* kShifted = "!@#$%^&*()_+{}|:\"<>?~";

engine::InputDispatcher& input() {
    return engine::Stage::instance().getInput();
}

bool isMenuKey(engine::KeyCode key) {
    using engine::KeyCode;
    return key == KeyCode::Back || key == KeyCode::Enter || key == KeyCode::Left || key == KeyCode::Right ||
           key == KeyCode::Up || key == KeyCode::Down || key == KeyCode::Tab;
}

// The first button of `role` in `root`'s tree, drawing order, that a tap could press now.
engine::Button* findButton(engine::Node* root, engine::Button::KeyRole role) {
    // Depth first: a child is tested before its own descendants, and those before its next
    // sibling. `root` itself is not tested.
    for (engine::Node* child : root->getChildren()) {
        auto* button = dynamic_cast<engine::Button*>(child);
        if (button != nullptr && button->getKeyRole() == role && button->isEnabled() && button->isRunning() &&
            button->isVisibleInTree() && !input().isCovered(button)) {
            return button;
        }
        if (engine::Button* found = findButton(child, role)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

engine::Vec2 centreOf(const engine::Node* node) {
    engine::Size size = node->getContentSize();
    return node->convertToWorldSpace({size.width / 2, size.height / 2});
}

KeyboardMapping::KeyboardMapping(std::function<PlayTyping*()> screen)
    : screen_(std::move(screen)), touchesSeen_(input().getTouchesBegun()) {
    // No ring until a key is used: a player who taps (a phone in the browser) never sees one.
    focus_.setRingShown(false);
}

// The listeners capture `this`, so they have to go before the object does.
KeyboardMapping::~KeyboardMapping() {
    if (listening_) {
        input().removeListenersForNode(listening_.get());
    }
    focus_.clear();
}

void KeyboardMapping::update() {
    engine::Scene* scene = engine::Stage::instance().getRunningScene();
    // The reference in listening_ keeps the old scene alive until its listeners are removed.
    if (scene != listening_.get()) {
        if (listening_) {
            input().removeListenersForNode(listening_.get());
        }
        listening_ = scene;
        if (scene != nullptr) {
            install(scene);
        }
        if (PlayTyping* screen = screen_()) {
            screen->setBombKeyName("Space");
        }
    }
    if (input().getTouchesBegun() != touchesSeen_) {
        // A finger or the mouse, not a key's own tap: the ring goes until the next menu key.
        touchesSeen_ = input().getTouchesBegun();
        focus_.setRingShown(false);
    }
    if (scene == nullptr || lettersLive()) {
        focus_.clear(); // typing: the physical keys press the on-screen ones, no ring
        return;
    }
    focus_.refresh(menuScope(), menuButtonFor(engine::KeyCode::Enter));
}

engine::Node* KeyboardMapping::menuScope() {
    engine::Node* modal = input().topModalNode();
    return modal != nullptr ? modal : engine::Stage::instance().getRunningScene();
}

engine::Button* KeyboardMapping::menuButtonFor(engine::KeyCode key) {
    using engine::KeyCode;
    using Role = engine::Button::KeyRole;
    engine::Node* modal = input().topModalNode();
    engine::Node* scope = modal != nullptr ? modal : engine::Stage::instance().getRunningScene();
    if (scope == nullptr) {
        return nullptr;
    }
    switch (key) {
    case KeyCode::Back:
        if (engine::Button* cancel = findButton(scope, Role::Cancel)) {
            return cancel;
        }
        // Null without an overlay, which lets menuKey go on to pauseGame.
        return modal != nullptr ? findButton(scope, Role::Default) : nullptr;
    case KeyCode::Enter:
        return findButton(scope, Role::Default);
    // From menuKey, Up and Down get here only while letters type; at other times they move the
    // ring instead.
    case KeyCode::Left:
    case KeyCode::Up:
        return findButton(scope, Role::Previous);
    case KeyCode::Right:
    case KeyCode::Down:
        return findButton(scope, Role::Next);
    default:
        return nullptr;
    }
}

bool KeyboardMapping::lettersLive() const {
    PlayTyping* screen = screen_();
    return screen != nullptr && screen->keysLive();
}

bool KeyboardMapping::isHolding() const {
    PlayTyping* screen = screen_();
    return screen != nullptr && screen->isHoldingKey();
}

void KeyboardMapping::menuKey(engine::KeyCode key) {
    using engine::KeyCode;
    releaseCharacter();
    focus_.setRingShown(true);
    engine::Node* modal = input().topModalNode();
    if (auto* handler = dynamic_cast<engine::MenuKeyHandler*>(modal); handler != nullptr) {
        // The overlay may close itself while it handles the key; the reference keeps it alive
        // until the call returns.
        engine::RefPtr<engine::Node> keep(modal);
        if (handler->menuKeyPressed(key)) {
            return;
        }
    }
    const bool typing = lettersLive();
    // Tab, Shift+Tab, Up and Down move the ring; Left and Right too, unless the screen pages
    // with them (its Previous and Next buttons).
    const bool paging = (key == KeyCode::Left || key == KeyCode::Right) && menuButtonFor(key) != nullptr;
    if (!typing && !paging &&
        (key == KeyCode::Tab || key == KeyCode::Up || key == KeyCode::Down || key == KeyCode::Left ||
         key == KeyCode::Right)) {
        const bool back = key == KeyCode::Up || key == KeyCode::Left || (key == KeyCode::Tab && shift_);
        engine::Node* scope = menuScope();
        // The buttons may have changed since the last frame's update, so the chain is refreshed
        // before it moves.
        focus_.refresh(scope, menuButtonFor(KeyCode::Enter));
        focus_.move(scope, back ? -1 : 1);
        return;
    }
    if (key == KeyCode::Enter && !typing) {
        engine::Node* scope = menuScope();
        focus_.refresh(scope, menuButtonFor(KeyCode::Enter));
        if (engine::Node* focused = focus_.focused()) {
            tapButton(focused);
            return;
        }
    }
    if (engine::Button* button = menuButtonFor(key)) {
        tapButton(button);
        return;
    }
    // The running game without an overlay: Escape pauses it.
    if (key == KeyCode::Back && modal == nullptr) {
        if (PlayTyping* screen = screen_()) {
            screen->pauseGame();
        }
    }
}

// Key codes from 32 to 126 are read as ASCII. With shift, 'a' becomes 'A' and '7', at index 6 of
// kPlain, becomes '&'; a character outside the table, such as a space, comes back unchanged.
std::optional<char> KeyboardMapping::characterFor(engine::KeyCode key, bool shift) {
    const int code = static_cast<int>(key);
    if (code < 32 || code > 126) {
        return std::nullopt;
    }
    const char c = static_cast<char>(code);
    if (std::islower(static_cast<unsigned char>(c)) != 0) {
        return shift ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    }
    if (shift) {
        if (const char* at = std::strchr(kPlain, c); at != nullptr && c != '\0') {
            return kShifted[at - kPlain];
        }
    }
    return c;
}

void KeyboardMapping::install(engine::Node* owner) {
    // The release handler comes first and the press handler second; both take the same argument,
    // so swapping them would still compile.
    input().addKeyListener(
        owner, [this](engine::KeyCode key) { keyReleased(key); },
        [this](engine::KeyCode key) { keyPressed(key); });
}

void KeyboardMapping::keyPressed(engine::KeyCode key) {
    if (key == engine::KeyCode::Shift) {
        shift_ = true;
        return;
    }
    if (key == heldKey_ && isHolding()) {
        return; // a held key does not repeat
    }
    if (isMenuKey(key)) {
        menuKey(key);
        return;
    }
    // When the bomb cannot be used, the space goes on as an ordinary character.
    if (key == engine::keyForChar(' ') && useBomb()) {
        return;
    }
    std::optional<char> character = characterFor(key, shift_);
    if (character && pressCharacter(*character)) {
        // Set after the call, because pressCharacter resets heldKey_ to None.
        heldKey_ = key;
    }
}

void KeyboardMapping::keyReleased(engine::KeyCode key) {
    if (key == engine::KeyCode::Shift) {
        shift_ = false;
        return;
    }
    // Only the latest accepted key's release counts: with A down, S down, A up, heldKey_ is S by
    // then and S stays pressed.
    if (key == heldKey_ && isHolding()) {
        releaseCharacter();
    }
}

bool KeyboardMapping::pressCharacter(char character) {
    PlayTyping* screen = screen_();
    if (screen == nullptr || !screen->pressCharacter(character)) {
        return false;
    }
    touchesSeen_ = input().getTouchesBegun();
    // A caller may pass a character with no physical key behind it; keyPressed fills in the key
    // when there is one.
    heldKey_ = engine::KeyCode::None;
    return true;
}

bool KeyboardMapping::useBomb() {
    PlayTyping* screen = screen_();
    return screen != nullptr && screen->useBomb();
}

void KeyboardMapping::releaseCharacter() {
    heldKey_ = engine::KeyCode::None;
    if (PlayTyping* screen = screen_()) {
        screen->releaseCharacter();
    }
}

void KeyboardMapping::tapButton(engine::Node* button) {
    if (button == nullptr) {
        return;
    }
    // The tap needs the single finger, so a letter still held is lifted first.
    if (input().isTouchActive()) {
        releaseCharacter();
    }
    input().tap(centreOf(button));
    // Counts this tap as seen: if it raises the count from 7 to 8, storing 8 keeps update from
    // hiding the ring as it would for a finger.
    touchesSeen_ = input().getTouchesBegun();
}

} // namespace vexbolt::desktop
