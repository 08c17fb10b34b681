#include "keyboard_mapping.h"

#include <cctype>
#include <cstring>

#include "engine/button.h"
#include "engine/node.h"
#include "engine/stage.h"
#include "gameplay/GameLayer.h"

namespace vexbolt::desktop {
namespace {

// Unshifted and shifted characters of the US layout's printable keys.
constexpr const char* kPlain = "1234567890-=[]\\;',./`";
constexpr const char* kShifted = "!@#$%^&*()_+{}|:\"<>?~";

engine::InputDispatcher& input() {
    return engine::Stage::instance().getInput();
}

} // namespace

engine::Vec2 centreOf(const engine::Node* node) {
    engine::Size size = node->getContentSize();
    return node->convertToWorldSpace({size.width / 2, size.height / 2});
}

KeyboardMapping::KeyboardMapping(std::function<GameLayer*()> screen) : screen_(std::move(screen)) {}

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
    input().addKeyListener(
        owner, [this](engine::KeyCode key) { keyReleased(key); },
        [this](engine::KeyCode key) { keyPressed(key); });
}

void KeyboardMapping::keyPressed(engine::KeyCode key) {
    if (key == engine::KeyCode::Shift) {
        shift_ = true;
        return;
    }
    if (holding_ && key == heldKey_) {
        return; // a held key does not repeat
    }
    GameLayer* screen = screen_();
    if (screen == nullptr) {
        return;
    }
    if (key == engine::KeyCode::Back) {
        releaseCharacter();
        tapButton(screen->getPauseButton());
        return;
    }
    std::optional<char> character = characterFor(key, shift_);
    if (character && pressCharacter(*character)) {
        heldKey_ = key;
    }
}

void KeyboardMapping::keyReleased(engine::KeyCode key) {
    if (key == engine::KeyCode::Shift) {
        shift_ = false;
        return;
    }
    if (holding_ && key == heldKey_) {
        releaseCharacter();
    }
}

bool KeyboardMapping::pressCharacter(char character) {
    GameLayer* screen = screen_();
    if (screen == nullptr) {
        return false;
    }
    const std::string text(1, character);
    engine::Button* key = screen->keyForCharacter(text);
    if (key == nullptr) {
        return false;
    }
    releaseCharacter();
    engine::Node* panel = key->getParent();
    if (panel == screen->getCapitalsPanel() && !panel->isVisible()) {
        tapButton(screen->getShiftKey());
    } else if (panel == screen->getSymbolsPanel() && !panel->isVisible()) {
        tapButton(screen->getNumberKey());
    }
    heldPoint_ = centreOf(key);
    input().touchBegan(heldPoint_);
    holding_ = true;
    heldKey_ = engine::KeyCode::None;
    return true;
}

void KeyboardMapping::releaseCharacter() {
    if (!holding_) {
        return;
    }
    holding_ = false;
    heldKey_ = engine::KeyCode::None;
    if (input().isTouchActive()) {
        input().touchEnded(heldPoint_);
    }
}

void KeyboardMapping::tapButton(engine::Button* button) {
    if (button == nullptr) {
        return;
    }
    if (input().isTouchActive()) {
        releaseCharacter();
    }
    input().tap(centreOf(button));
}

} // namespace vexbolt::desktop
