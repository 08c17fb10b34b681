#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/button.h"
#include "engine/geometry.h"
#include "engine/nine_slice.h"

namespace vexbolt {

// The play screen's on-screen keyboard: three panels of keys (letters, capitals, symbols) along
// the bottom of the screen, one shown at a time, the shift and 123 keys that switch between them,
// the preview over a pressed key, and a held press for hosts that type from a keyboard of their
// own. What a typed character does is the screen's business: every touch of a character key goes
// to the handler given to build().
class PlayKeyboard {
public:
    using KeyHandler = std::function<void(engine::Button*, engine::TouchPhase)>;

    static constexpr int kTagShiftKey = 1201;
    static constexpr int kTagNumberKey = 1202;
    static constexpr int kTagPreview = 11; // the preview over a pressed key
    // Panel height as a share of the visible height.
    static constexpr float kPanelHeightShare = 0.282f;

    // Fills the three character sets; nothing is built yet.
    PlayKeyboard();

    // Builds the panels and the switch keys on `screen`, along the bottom of `visible` (in the
    // screen's space), letters shown. Character keys pass every touch to `onKey`; the switch keys
    // work on touch began while `live` says so.
    void build(engine::Node* screen, engine::Rect visible, KeyHandler onKey, std::function<bool()> live);
    // Sizes and places the panels, their keys and the switch keys for `visible` (in the screen's
    // space): as wide as it up to a tablet's width, centred, along its bottom. build() places them
    // once; a screen whose visible area changed calls it again.
    void place(engine::Rect visible);

    // A character key was touched down: shows its preview (not for the space key).
    void showPreview(engine::Button* key);
    // A character key was lifted: its preview goes, and a capital or symbol panel returns to
    // letters with both switch keys painted white again.
    void keyLifted(engine::Button* key);
    // A touch of a character key was cancelled: its preview goes.
    void keyCancelled(engine::Button* key);

    // The key of a character on the panel that holds it; null for a character the keyboard lacks
    // (or before build).
    engine::Button* keyForCharacter(const std::string& character) const;
    // The key of `character` when a finger could press it now (enabled, nothing covering it).
    engine::Button* pressableKeyFor(const std::string& character) const;
    // Touches `key` down through the stage's input, tapping shift or 123 first when its panel is
    // hidden. Returns the point touched; the caller ends the touch there.
    engine::Vec2 touchDownKey(engine::Button* key);

    // Presses the key of `character` and holds it (lifting a key still held first); false, with
    // nothing touched, when no key of it can be pressed now.
    bool press(const std::string& character);
    // Lifts the held key where it was touched; nothing when none is held.
    void release();
    bool isHolding() const { return holding_; }

    // The top edge of the keyboard, in the screen's space: the hero stands on it, enemies land on it.
    float top() const;

    engine::NineSliceSprite* getLetterPanel() const { return letterPanel_; }
    engine::NineSliceSprite* getCapitalsPanel() const { return capitalsPanel_; }
    engine::NineSliceSprite* getSymbolsPanel() const { return symbolsPanel_; }
    engine::Button* getShiftKey() const { return shiftKey_; }
    engine::Button* getNumberKey() const { return numberKey_; }
    const std::vector<std::string>& getLetters() const { return letters_; }
    const std::vector<std::string>& getCapitals() const { return capitals_; }
    const std::vector<std::string>& getSymbols() const { return symbols_; }

private:
    engine::Button* createKey(const std::string& character);
    // Adds the keys of `set` to `panel` in their rows' z-order; placeKeys sizes them and sets them
    // in their rows for the panel's width.
    void fillPanel(engine::NineSliceSprite* panel, const std::vector<std::string>& set, bool symbols);
    void placeKeys(engine::NineSliceSprite* panel, const std::vector<std::string>& set, bool symbols);
    void showPanel(engine::NineSliceSprite* panel);
    void onClickSpecialKey(engine::Button* sender, engine::TouchPhase phase);

    // Node pointers are owned by the screen's tree; null until build.
    engine::NineSliceSprite* letterPanel_ = nullptr;
    engine::NineSliceSprite* capitalsPanel_ = nullptr;
    engine::NineSliceSprite* symbolsPanel_ = nullptr;
    engine::Button* shiftKey_ = nullptr;
    engine::Button* numberKey_ = nullptr;
    engine::Size keySize_;
    std::vector<std::string> letters_;
    std::vector<std::string> capitals_;
    std::vector<std::string> symbols_;
    KeyHandler onKey_;
    std::function<bool()> live_;
    bool holding_ = false;
    engine::Vec2 heldPoint_;
};

} // namespace vexbolt
