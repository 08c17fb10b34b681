#include "screens/ScreenKit.h"

#include <utility>
#include <vector>

#include "engine/action.h"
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

void popIn(engine::Node* panel, float settleSeconds, std::function<void()> then) {
    std::vector<engine::Action*> steps{
        engine::ScaleTo::create(0.25f, 1.1f),
        engine::ScaleTo::create(settleSeconds, 1.0f),
    };
    if (then) {
        steps.push_back(engine::CallFunc::create(std::move(then)));
    }
    panel->stopAllActions();
    panel->runAction(engine::Sequence::create(steps));
}

void popOut(engine::Node* panel, std::function<void()> then) {
    panel->stopAllActions();
    panel->runAction(engine::Sequence::create({
        engine::ScaleTo::create(0.15f, 1.1f),
        engine::ScaleTo::create(0.25f, 0.1f),
        engine::CallFunc::create(std::move(then)),
    }));
}

} // namespace vexbolt
