/*
 * Covers the visible area, takes the touches that reach its guard and lets an overlay close only
 * once. The guard lives from onEnter to onExit. Handlers made by tapHandler and both closing
 * methods share one flag, closing_, which is set once and not reset.
 */
#include "screens/OverlayLayer.h"

#include <utility>

#include "engine/stage.h"
#include "screens/ScreenKit.h"

namespace vexbolt {

OverlayLayer* OverlayLayer::create(engine::Color4B color) {
    auto* layer = new OverlayLayer();
    return engine::createWithInit(layer, layer->initOverlay(color));
}

bool OverlayLayer::initOverlay(engine::Color4B color) {
    const engine::Size visible = engine::Stage::instance().getVisibleSize();
    if (!initWithColor(color, visible.width, visible.height)) {
        return false;
    }
    setFillsVisibleArea(true);
    return true;
}

void OverlayLayer::onEnter() {
    engine::ColorLayer::onEnter();
    engine::TouchListener* guard = engine::TouchListener::create();
    guard->swallowTouches = true;
    guard->modal = true;
    // Returning true claims the touch, which is what brings its end to onBackdropTouchEnded.
    guard->onTouchBegan = [](const engine::Touch&) { return true; };
    guard->onTouchEnded = [this](const engine::Touch& touch) { onBackdropTouchEnded(touch); };
    engine::Stage::instance().getInput().addTouchListener(guard, this);
}

void OverlayLayer::onExit() {
    // Drops the guard, whose callback holds a raw pointer to this overlay; onEnter binds a new one
    // if the overlay is shown again.
    engine::Stage::instance().getInput().removeListenersForNode(this);
    engine::ColorLayer::onExit();
}

void OverlayLayer::draw(engine::Renderer& renderer, const engine::DrawState& state) {
    if (getFillColor().a != 0) {
        engine::ColorLayer::draw(renderer, state);
    }
}

engine::Button::TouchHandler OverlayLayer::tapHandler(std::function<void(engine::Button*)> action) {
    // The flag is read at each tap, not when the handler is made, so buttons wired in init go dead
    // as soon as closing starts.
    return [this, click = clickHandler(std::move(action))](engine::Button* sender, engine::TouchPhase phase) {
        if (!closing_) {
            click(sender, phase);
        }
    };
}

bool OverlayLayer::startClosing() {
    if (closing_) {
        return false;
    }
    closing_ = true;
    return true;
}

bool OverlayLayer::close(engine::Node* panel, Leave leave, std::function<void()> beforeRemove) {
    if (!startClosing()) {
        return false;
    }
    auto remove = [this, beforeRemove = std::move(beforeRemove)] {
        engine::RefPtr<OverlayLayer> keep(this);
        if (beforeRemove) {
            beforeRemove();
        }
        removeFromParent();
    };
    // Both arguments are needed for an animated exit. Otherwise the removal runs before close
    // returns.
    if (panel != nullptr && leave != nullptr) {
        leave(panel, std::move(remove));
    } else {
        remove();
    }
    return true;
}

} // namespace vexbolt
