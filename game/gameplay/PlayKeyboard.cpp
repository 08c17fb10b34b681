/*
 * Builds three overlaid key panels and two switch keys, lays them out for a given visible area,
 * and turns typed characters into touches. Building and layout are separate passes that walk the
 * same row table: fillPanel creates keys named after their characters, and placeKeys finds them
 * again by name, so a resize moves nodes without creating new ones. A touch on a character key
 * goes to the screen's handler, which can call back into showPreview, keyLifted and keyCancelled.
 * press and release send a touch through the stage's input, so a key typed by the host takes the
 * same path as a finger.
 */
#include "gameplay/PlayKeyboard.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <string_view>
#include <utility>

#include "engine/label.h"
#include "engine/stage.h"
#include "screens/ScreenKit.h"
#include "services/SoundManager.h"

namespace vexbolt {

using engine::Button;
using engine::TouchPhase;
using engine::Vec2;

namespace {

// Characters are listed from the bottom row up, left to right, and keyRows cuts them into rows of
// 7, 9 and 10: zxcvbnm, asdfghjkl, qwertyuiop. Changing the order or the length moves keys between
// rows.
constexpr std::string_view kLetters = "zxcvbnmasdfghjklqwertyuiop";
constexpr std::string_view kCapitals = "ZXCVBNMASDFGHJKLQWERTYUIOP";
// Cut into rows of 7, 10 and 10, so the digits form the top row.
constexpr std::string_view kSymbols = ".,*!#-/:;()&<>@^~1234567890";

constexpr engine::Color3B kKeyGray{166, 166, 166};
// Finds a key's label among its children. It must differ from kTagPreview, since the preview is a
// child of the same key.
constexpr int kKeyLabelTag = 1;

// How far the keys overlap, and the distance from one key's centre to the next on a screen `width`
// wide.
constexpr float kKeyOverlap = 10;
// On a width of 900 the pitch is (900 - 10) / 10 = 89 and a key is 99 wide, so ten keys cover 9 *
// 89 + 99 = 900.
float keyPitch(float width) {
    return (width - kKeyOverlap) / 10;
}
// The keyboard is as wide as the screen up to a tablet's width; on a wider (landscape) screen it
// keeps that width, centred, so its keys keep their shape.
constexpr float kMaxKeyboardWidth = 900;

std::vector<std::string> oneCharacterStrings(std::string_view chars) {
    std::vector<std::string> set;
    set.reserve(chars.size());
    for (char c : chars) {
        set.emplace_back(1, c);
    }
    return set;
}

engine::InputDispatcher& input() {
    return engine::Stage::instance().getInput();
}

} // namespace

PlayKeyboard::PlayKeyboard()
    : letters_(oneCharacterStrings(kLetters)), capitals_(oneCharacterStrings(kCapitals)),
      symbols_(oneCharacterStrings(kSymbols)) {}

void PlayKeyboard::build(engine::Node* screen, engine::Rect visible, KeyHandler onKey,
                         std::function<bool()> live) {
    // Keys look at onKey_ and live_ when touched, through a captured this, so the keyboard must
    // outlive its keys on the screen.
    onKey_ = std::move(onKey);
    live_ = std::move(live);
    // Addresses of the members, so that the loop can assign the new panels to them.
    engine::NineSliceSprite** panels[3] = {&letterPanel_, &capitalsPanel_, &symbolsPanel_};
    for (engine::NineSliceSprite** panel : panels) {
        *panel = createNineSlice("bg_keyboard.png");
        (*panel)->setAnchorPoint({0.5f, 0});
        // The keyboard stands still while enemies move: its back and keys are drawn from a texture
        // between key presses, and the play background is not drawn under it.
        (*panel)->setCachesDrawing(true);
        (*panel)->setCoversBelow(true);
        screen->addChild(*panel, 1);
    }
    auto special = [&](int tag, Vec2 anchor, const char* text) {
        Button* key = createButton("key.png", {}, "key.png");
        key->setFocusable(false); // the physical keyboard presses these itself
        key->setNineSlice(true);
        key->setTag(tag);
        key->setAnchorPoint(anchor);
        key->setTouchHandler([this](Button* b, TouchPhase p) { onClickSpecialKey(b, p); });
        engine::Label* label = createLabel(text, 28);
        label->setTag(kKeyLabelTag);
        key->addChild(label);
        screen->addChild(key, 1);
        return key;
    };
    shiftKey_ = special(kTagShiftKey, {0, 0.5f}, "shift");
    numberKey_ = special(kTagNumberKey, {1, 0.5f}, "123");

    // Keys have to exist before place runs, because placeKeys looks them up by name; place also
    // uses both switch keys without a null check.
    fillPanel(capitalsPanel_, capitals_, false);
    fillPanel(symbolsPanel_, symbols_, true);
    fillPanel(letterPanel_, letters_, false);
    place(visible);
    showPanel(letterPanel_);
}

void PlayKeyboard::place(engine::Rect visible) {
    const float w = visible.size.width;
    const float h = visible.size.height;
    const Vec2 o = visible.origin;
    const float kw = std::min(w, kMaxKeyboardWidth);
    // With a visible height of 1000 the panel is 282 high and a key 282 / 3 - 16 = 78.
    const engine::Size panelSize(kw, h * kPanelHeightShare);
    // Keys overlap their neighbours by kKeyOverlap; a row of ten spans the panel exactly.
    keySize_ = engine::Size(keyPitch(kw) + kKeyOverlap, panelSize.height / 3 - 16);
    const struct {
        engine::NineSliceSprite* panel;
        const std::vector<std::string>& set;
        bool symbols;
    } panels[3] = {
        {letterPanel_, letters_, false}, {capitalsPanel_, capitals_, false}, {symbolsPanel_, symbols_, true}};
    // placeKeys reads the panel's width and keySize_, so both are set before it is called.
    for (const auto& entry : panels) {
        entry.panel->setContentSize(panelSize);
        entry.panel->setPosition(o.x + w * 0.5f, o.y);
        placeKeys(entry.panel, entry.set, entry.symbols);
    }
    // At a panel width of 900 a switch key is 126 wide. Shift then covers 8 to 134 from the
    // panel's left edge, and the seven-key bottom row starts at 133.5, which is why that row is
    // short.
    const engine::Size specialSize(panelSize.width / 10 * 1.4f, keySize_.height);
    // The switch keys hang on the screen, not on a panel, so they stay visible whichever panel is
    // shown and need the centring offset added. On a screen 1200 wide, shift's left edge is at 158
    // and the number key's right edge at 1042.
    for (const auto& [key, x] :
         {std::pair{shiftKey_, (w - kw) * 0.5f + 8}, std::pair{numberKey_, (w + kw) * 0.5f - 8}}) {
        key->setContentSize(specialSize);
        // Same height as the bottom row in keyRows: 20 above the panel's lower edge plus half a
        // key.
        key->setPosition(o.x + x, o.y + 20 + keySize_.height * 0.5f);
        if (engine::Node* label = key->getChildByTag(kKeyLabelTag)) {
            label->setPosition(specialSize.width * 0.5f, specialSize.height * 0.5f);
        }
    }
}

Button* PlayKeyboard::createKey(const std::string& character) {
    Button* key = createButton("key.png", {}, "key.png");
    key->setFocusable(false);
    key->setNineSlice(true);
    // The name is the key's identity: placeKeys and keyForCharacter search by it, and showPreview
    // prints it.
    key->setName(character);
    key->setTouchHandler([this](Button* b, TouchPhase p) {
        if (onKey_) {
            onKey_(b, p);
        }
    });
    engine::Label* label = createLabel(character, 36);
    label->setTag(kKeyLabelTag);
    key->addChild(label);
    return key;
}

namespace {

// The rows of a panel `width` wide from the bottom: how many keys, where the first one sits, the
// row's height and its keys' z-order.
struct KeyRow {
    size_t count;
    // Centre of the first key in the panel's space; key i sits at firstX + i * pitch.
    float firstX;
    float y;
    // Lower rows get a higher z, so the preview standing on top of a pressed key is drawn over the
    // row above it.
    int z;
};
// Each row is centred: n keys span n - 1 pitches between their outer centres. At width 900 the
// first centres are 183 for seven keys, 94 for nine and 49.5 for ten. With keys 78 high the rows
// sit at 59, 147 and 235, leaving 10 between rows and 8 under the panel's top edge.
std::array<KeyRow, 3> keyRows(float width, float keyHeight, bool symbols) {
    const float d = keyPitch(width);
    const float kh = keyHeight;
    return {{
        {7, (width - 6 * d) * 0.5f, kh * 0.5f + 20, 2},
        {symbols ? 10u : 9u, symbols ? (width - 9 * d) * 0.5f : (width - 8 * d) * 0.5f, kh * 1.5f + 30, 1},
        {10, (width - 9 * d) * 0.5f, kh * 2.5f + 40, 0},
    }};
}

} // namespace

void PlayKeyboard::fillPanel(engine::NineSliceSprite* panel, const std::vector<std::string>& set,
                             bool symbols) {
    size_t next = 0;
    // Only the counts and z-orders matter here, so width and height are passed as 0; placeKeys
    // supplies the real ones.
    for (const KeyRow& row : keyRows(0, 0, symbols)) {
        for (size_t i = 0; i < row.count && next < set.size(); ++i, ++next) {
            panel->addChild(createKey(set[next]), row.z);
        }
    }
}

void PlayKeyboard::placeKeys(engine::NineSliceSprite* panel, const std::vector<std::string>& set,
                             bool symbols) {
    const float d = keyPitch(panel->getContentSize().width);
    size_t next = 0;
    for (const KeyRow& row : keyRows(panel->getContentSize().width, keySize_.height, symbols)) {
        // next runs on across the rows and must advance exactly as in fillPanel, or keys would
        // land in another row than the one their z-order was chosen for.
        for (size_t i = 0; i < row.count && next < set.size(); ++i, ++next) {
            engine::Node* key = panel->getChildByName(set[next]);
            if (key == nullptr) {
                continue;
            }
            key->setContentSize(keySize_);
            key->setPosition(row.firstX + static_cast<float>(i) * d, row.y);
            if (engine::Node* label = key->getChildByTag(kKeyLabelTag)) {
                label->setPosition(keySize_.width * 0.5f, keySize_.height * 0.5f);
            }
        }
    }
}

void PlayKeyboard::showPanel(engine::NineSliceSprite* panel) {
    letterPanel_->setVisible(panel == letterPanel_);
    capitalsPanel_->setVisible(panel == capitalsPanel_);
    symbolsPanel_->setVisible(panel == symbolsPanel_);
    // The 123 key reads "abc" exactly while it leads back from the symbols, however the
    // symbols were left (the shift key and a typed symbol leave them too).
    if (numberKey_ != nullptr) {
        if (auto* label = numberKey_->getChildByTag<engine::Label>(kKeyLabelTag)) {
            label->setString(panel == symbolsPanel_ ? "abc" : "123");
        }
    }
}

void PlayKeyboard::showPreview(Button* key) {
    if (key->getName() == " ") {
        return;
    }
    // Drops a preview left from an earlier touch, so that two do not stack on one key.
    key->removeChildByTag(kTagPreview);
    engine::NineSliceSprite* preview = createNineSlice("key.png");
    const engine::Size size = key->getContentSize();
    preview->setContentSize(size);
    preview->setAnchorPoint({0.5f, 0});
    // Anchored by its bottom middle to the key's top edge, in the key's own space.
    preview->setPosition(size.width * 0.5f, size.height);
    engine::Label* label = createLabel(key->getName(), 36);
    label->setPosition(size.width * 0.5f, size.height * 0.5f);
    preview->addChild(label);
    key->addChild(preview, 0, kTagPreview);
}

void PlayKeyboard::keyLifted(Button* key) {
    key->removeChildByTag(kTagPreview);
    // Capitals and symbols last for one character: lifting the key goes back to letters. On the
    // letters panel there is nothing to undo.
    if (capitalsPanel_->isVisible() || symbolsPanel_->isVisible()) {
        showPanel(letterPanel_);
        shiftKey_->setColor(engine::Color3B::white());
        numberKey_->setColor(engine::Color3B::white());
    }
}

// Unlike keyLifted this leaves the panel as it is, since no character was finished.
void PlayKeyboard::keyCancelled(Button* key) {
    key->removeChildByTag(kTagPreview);
}

void PlayKeyboard::onClickSpecialKey(Button* sender, TouchPhase phase) {
    // Without a live_ function the switch keys work at any time.
    if (phase != TouchPhase::Began || (live_ && !live_())) {
        return;
    }
    SoundManager::sharedManager()->playSound("sfx_keyboard_typing.mp3");
    if (sender->getTag() == kTagShiftKey) {
        // Shift leads back to letters from either other panel, and to capitals from letters.
        if (capitalsPanel_->isVisible() || symbolsPanel_->isVisible()) {
            showPanel(letterPanel_);
            shiftKey_->setColor(engine::Color3B::white());
        } else {
            showPanel(capitalsPanel_);
            shiftKey_->setColor(kKeyGray);
        }
    } else if (sender->getTag() == kTagNumberKey) {
        showPanel(symbolsPanel_->isVisible() ? letterPanel_ : symbolsPanel_);
        // The number key may be leaving the capitals, so shift loses its gray here.
        shiftKey_->setColor(engine::Color3B::white());
    }
}

// No character is in two sets, so the order of the panels does not affect the result.
Button* PlayKeyboard::keyForCharacter(const std::string& character) const {
    for (engine::NineSliceSprite* panel : {letterPanel_, capitalsPanel_, symbolsPanel_}) {
        if (panel == nullptr) {
            continue;
        }
        if (auto* key = dynamic_cast<Button*>(panel->getChildByName(character))) {
            return key;
        }
    }
    return nullptr;
}

Button* PlayKeyboard::pressableKeyFor(const std::string& character) const {
    Button* key = keyForCharacter(character);
    if (key == nullptr || !key->isEnabled() || input().isCovered(key)) {
        return nullptr;
    }
    return key;
}

Vec2 PlayKeyboard::touchDownKey(Button* key) {
    assert(key != nullptr && "PlayKeyboard::touchDownKey: pass a key of this keyboard");
    const auto centre = [](const engine::Node* node) {
        const engine::Size size = node->getContentSize();
        return node->convertToWorldSpace({size.width / 2, size.height / 2});
    };
    engine::Node* panel = key->getParent();
    if (panel == capitalsPanel_ && !panel->isVisible()) {
        input().tap(centre(shiftKey_));
    } else if (panel == symbolsPanel_ && !panel->isVisible()) {
        input().tap(centre(numberKey_));
    }
    // The point is in world space, and the caller needs it to end the touch at the same place.
    const Vec2 point = centre(key);
    input().touchBegan(point);
    return point;
}

bool PlayKeyboard::press(const std::string& character) {
    // Checked before release, so a character that cannot be pressed leaves the held key down.
    Button* key = pressableKeyFor(character);
    if (key == nullptr) {
        return false;
    }
    // Lifting the old key can switch the panel through keyLifted, so it has to happen before
    // touchDownKey looks at which panel is visible.
    release();
    heldPoint_ = touchDownKey(key);
    holding_ = true;
    return true;
}

void PlayKeyboard::release() {
    if (!holding_) {
        return;
    }
    // Cleared before the touch ends, so a handler that calls release again finds nothing held.
    holding_ = false;
    // The touch may already have ended some other way, in which case there is nothing left to
    // lift.
    if (input().isTouchActive()) {
        input().touchEnded(heldPoint_);
    }
}

// The panel is anchored at its bottom edge, so its position plus its height is the top. Call it
// after build, as the panel pointer is used unchecked.
float PlayKeyboard::top() const {
    return letterPanel_->getPositionY() + letterPanel_->getContentSize().height;
}

} // namespace vexbolt
