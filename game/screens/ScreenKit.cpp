#include "screens/ScreenKit.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/action.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/stage.h"
#include "engine/texture.h"
#include "screens/PopupLayer.h"
#include "screens/ScreenFit.h"
#include "services/SoundManager.h"

namespace vexbolt {

namespace {

// Names already reported missing, so each is logged once.
std::set<std::string, std::less<>>& reportedMissing() {
    static std::set<std::string, std::less<>> names;
    return names;
}

void reportOnce(std::string_view key, const std::string& line) {
    // `second` is true just when the key is new to the set, so a repeated miss stays silent.
    if (reportedMissing().insert(std::string(key)).second) {
        engine::logWarning(line);
    }
}

engine::Label* labelIn(std::string_view text, std::string_view font, float size, float wrapWidth,
                       engine::TextAlign align) {
    if (!engine::Files::instance().exists(font)) {
        return nullptr;
    }
    return engine::Label::createWithTTF(text, font, size, wrapWidth, align);
}

} // namespace

engine::Label* createLabel(std::string_view text, float size, engine::TextAlign align, float wrapWidth,
                           std::string_view font) {
    const std::string_view fonts[] = {font, kScreenFont};
    for (std::string_view name : fonts) {
        if (engine::Label* label = labelIn(text, name, size, wrapWidth, align)) {
            return label;
        }
        // The prefix keeps font names apart from frame names, which are stored in the same set.
        reportOnce("font:" + std::string(name),
                   "art: no font \"" + std::string(name) + "\"; its text is drawn in a fallback font");
        // With the default font both entries hold the same name, so a second, identical try is
        // skipped.
        if (name == kScreenFont) {
            break;
        }
    }
    engine::Label* label = engine::Label::createWithSystemFont(text, size);
    if (label != nullptr) {
        // The system font maker is given neither wrap width nor alignment, so they are set here to
        // match the other fonts' labels.
        label->setWrapWidth(wrapWidth);
        label->setAlignment(align);
    }
    return label;
}

bool hasArt(std::string_view name) {
    return engine::Atlases::instance().findFrame(name) != nullptr;
}

engine::SpriteFrame* artFrame(std::string_view name) {
    if (engine::SpriteFrame* frame = engine::Atlases::instance().findFrame(name)) {
        return frame;
    }
    reportOnce(name, "art: no sprite frame \"" + std::string(name) + "\"; drawn empty");
    constexpr int kSide = 32;
    return engine::SpriteFrame::createWithTexture(
        engine::Texture::create(kSide, kSide, std::vector<uint8_t>(kSide * kSide * 4, 0)));
}

engine::Sprite* createSprite(std::string_view frame) {
    return engine::Sprite::createWithFrame(artFrame(frame));
}

engine::NineSliceSprite* createNineSlice(std::string_view frame) {
    return engine::NineSliceSprite::createWithFrame(artFrame(frame));
}

engine::Button* createButton(std::string_view normal, std::string_view pressed, std::string_view disabled) {
    // An empty name becomes null here; `artFrame` would look it up as a frame name and could
    // report it missing.
    return engine::Button::createWithFrames(artFrame(normal), pressed.empty() ? nullptr : artFrame(pressed),
                                            disabled.empty() ? nullptr : artFrame(disabled));
}

void resetMissingArtForTesting() {
    reportedMissing().clear();
}

engine::Sprite* addSprite(engine::Node* parent, const char* frame, engine::Vec2 anchor, engine::Vec2 position,
                          int z) {
    engine::Sprite* sprite = createSprite(frame);
    if (sprite != nullptr) {
        sprite->setAnchorPoint(anchor);
        sprite->setPosition(position);
        parent->addChild(sprite, z);
    }
    return sprite;
}

engine::Button* addButton(engine::Node* parent, const char* frame, int tag,
                          engine::Button::TouchHandler handler, int z) {
    engine::Button* button = createButton(frame, {}, frame);
    if (button != nullptr) {
        button->setTag(tag);
        button->setTouchHandler(std::move(handler));
        parent->addChild(button, z);
    }
    return button;
}

engine::Button::TouchHandler clickHandler(std::function<void(engine::Button*)> action) {
    return [action = std::move(action)](engine::Button* sender, engine::TouchPhase phase) {
        if (phase != engine::TouchPhase::Ended) {
            return;
        }
        // The sound is asked for first, so it does not depend on what `action` does to the button
        // or its screen.
        SoundManager::sharedManager()->playSound("click.mp3");
        action(sender);
    };
}

PopupLayer* showDialog(engine::Node* parent, PopupLayerDelegate* delegate, const std::string& message,
                       int tag, bool okOnly) {
    PopupLayer* popup = PopupLayer::createWithMessage(message, 1, okOnly);
    if (popup != nullptr) {
        // Tag and delegate are in place before the dialog joins the tree, so it is never shown
        // without them.
        popup->setTag(tag);
        popup->setDelegate(delegate);
        parent->addChild(popup, PopupLayer::kZOrder);
    }
    return popup;
}

void popIn(engine::Node* panel, float settleSeconds, std::function<void()> then) {
    // The fit depends on the panel's position and anchor, so the panel has to be placed before
    // this call; its current scale does not matter. If it fits at 0.8, it grows to 0.88 and
    // settles at 0.8.
    const float rest = fitScale(panel, visibleArea());
    std::vector<engine::Action*> steps{
        engine::ScaleTo::create(0.25f, 1.1f * rest),
        engine::ScaleTo::create(settleSeconds, rest),
    };
    // Calling an empty `std::function` throws, so the last step is added just for one that is set.
    if (then) {
        steps.push_back(engine::CallFunc::create(std::move(then)));
    }
    panel->stopAllActions();
    panel->runAction(engine::Sequence::create(steps));
}

void popOut(engine::Node* panel, std::function<void()> then) {
    // Unlike in `popIn`, `then` is used without a test, so callers pass one that is set.
    const float rest = fitScale(panel, visibleArea());
    panel->stopAllActions();
    panel->runAction(engine::Sequence::create({
        engine::ScaleTo::create(0.15f, 1.1f * rest),
        engine::ScaleTo::create(0.25f, 0.1f),
        engine::CallFunc::create(std::move(then)),
    }));
}

namespace {

// Where a dropping panel moves: the visible area's centre line, and heights in it.
struct DropPath {
    float x;
    float offTop;    // the panel just above the top edge
    float overshoot; // 0.4 of the visible height
    float centre;
};

DropPath dropPath(const engine::Node* panel) {
    engine::Stage& stage = engine::Stage::instance();
    const engine::Size visible = stage.getVisibleSize();
    const engine::Vec2 origin = stage.getVisibleOrigin();
    // These are stage coordinates, so the panel's parent has to share them. With the origin at 0,
    // a visible height of 960 and a panel 400 high, the path runs from 960 + 200 = 1160 down to
    // 384 and back up to 480.
    return {origin.x + 0.5f * visible.width,
            origin.y + visible.height + 0.5f * panel->getContentSize().height,
            origin.y + 0.4f * visible.height, origin.y + 0.5f * visible.height};
}

} // namespace

void dropIn(engine::Node* panel) {
    const DropPath path = dropPath(panel);
    panel->setPosition(path.x, path.offTop);
    panel->runAction(engine::Sequence::create({
        engine::MoveTo::create(0.25f, {path.x, path.overshoot}),
        engine::MoveTo::create(0.15f, {path.x, path.centre}),
    }));
}

void liftOut(engine::Node* panel, std::function<void()> then) {
    const DropPath path = dropPath(panel);
    // A drop still under way would set the position against the lift. Once it is stopped, the lift
    // starts from wherever the panel stands.
    panel->stopAllActions();
    panel->runAction(engine::Sequence::create({
        engine::MoveTo::create(0.15f, {path.x, path.overshoot}),
        engine::MoveTo::create(0.25f, {path.x, path.offTop}),
        engine::CallFunc::create(std::move(then)),
    }));
}

} // namespace vexbolt
