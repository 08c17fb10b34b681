#include "screens/ScreenKit.h"

#include "engine/stage.h"

namespace vexbolt {

engine::Label* createLabel(std::string_view text, float size, engine::TextAlign align) {
    engine::Label* label = engine::Label::createWithTTF(text, kScreenFont, size, 0, align);
    if (label == nullptr) {
        label = engine::Label::createWithSystemFont(text, size);
    }
    return label;
}

engine::Sprite* addSprite(engine::Node* parent, const char* frame, engine::Vec2 anchor, engine::Vec2 position,
                          int z) {
    engine::Sprite* sprite = engine::Sprite::createWithFrameName(frame);
    if (sprite != nullptr) {
        sprite->setAnchorPoint(anchor);
        sprite->setPosition(position);
        parent->addChild(sprite, z);
    }
    return sprite;
}

engine::TouchListener* swallowTouches(engine::Node* owner) {
    engine::TouchListener* listener = engine::TouchListener::create();
    listener->swallowTouches = true;
    listener->onTouchBegan = [](const engine::Touch&) { return true; };
    engine::Stage::instance().getInput().addTouchListener(listener, owner);
    return listener;
}

} // namespace vexbolt
