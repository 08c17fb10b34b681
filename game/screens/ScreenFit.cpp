/*
 * Computes the scale and position that keep nodes within the stage's visible area, and registers
 * layout rules that work them out again after a resize. Fitting unites a group's unscaled box with
 * those of its visible descendants, then lets each edge lower a scale that starts at 1. The
 * registered closures capture fractions, offsets and margins but read stage and parent sizes on
 * each run, so repeated resizes do not drift. Where a node may be animating, `keepX`,
 * `spanVisibleWidth` and `keepFitting` go through `placeNowAndWhenStill`, which adds one delayed
 * placement.
 */
#include "screens/ScreenFit.h"

#include <algorithm>
#include <limits>

#include "engine/node.h"
#include "engine/stage.h"

namespace vexbolt {
namespace {

engine::Rect unite(const engine::Rect& a, const engine::Rect& b) {
    const float x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    const float x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

// Adds to `extent` the boxes of `node`'s visible descendants, `toGroup` taking `node`'s space into
// the group's.
void addChildren(const engine::Node* node, const engine::AffineTransform& toGroup, engine::Rect& extent) {
    // The caller has already counted this node's own box, and clipped children cannot show beyond
    // it, so the walk ends here.
    if (node->clipsChildren()) {
        return;
    }
    for (const engine::Node* child : node->getChildren()) {
        if (!child->isVisible()) {
            continue;
        }
        const engine::AffineTransform childToGroup = toGroup.concat(child->nodeToParentTransform());
        const engine::Size size = child->getContentSize();
        // A node without size adds no box, but its children are still walked below.
        if (size.width > 0 || size.height > 0) {
            extent = unite(extent, childToGroup.applyToRect({0, 0, size.width, size.height}));
        }
        addChildren(child, childToGroup, extent);
    }
}

// The largest s <= `scale` with `from + s * reach` inside [low, high]. A group whose anchor stands
// outside the range cannot be brought in by scaling, and is left as it is.
float limit(float from, float reach, float low, float high, float scale) {
    if (from < low || from > high) {
        return scale;
    }
    // With `from` 320, `low` 0 and `reach` -400 the edge would land at -80, so the scale drops to
    // 320 / 400 = 0.8. Testing the sign of `reach` also keeps zero out of the division.
    if (reach < 0 && from + reach < low) {
        scale = std::min(scale, std::max(0.0f, from - low) / -reach);
    } else if (reach > 0 && from + reach > high) {
        scale = std::min(scale, std::max(0.0f, high - from) / reach);
    }
    return scale;
}

// Longer than any pop, drop or lift of a panel.
constexpr float kSettleSeconds = 0.6f;

// Runs `place` now; for a node that actions move or scale, once more when they have ended.
void placeNowAndWhenStill(engine::Node* node, const char* key, const std::function<void()>& place) {
    place();
    // The running actions may overwrite what `place` has just set. The delayed run does nothing if
    // an action is still running and is not repeated, so animations have to end within
    // `kSettleSeconds`: `dropIn` takes 0.4 s, `popIn` 0.25 s plus its `settleSeconds`.
    if (node->getNumberOfRunningActions() > 0 && node->isRunning()) {
        node->scheduleOnce(
            [node, place](float) {
                if (node->getNumberOfRunningActions() == 0) {
                    place();
                }
            },
            kSettleSeconds, key);
    }
}

float parentWidth(const engine::Node* node) {
    const engine::Node* parent = node->getParent();
    return parent != nullptr ? parent->getContentSize().width
                             : engine::Stage::instance().getVisibleSize().width;
}

} // namespace

float fitScale(engine::Size size, engine::Size room) {
    float scale = 1;
    if (size.width > 0) {
        scale = std::min(scale, std::max(0.0f, room.width) / size.width);
    }
    if (size.height > 0) {
        scale = std::min(scale, std::max(0.0f, room.height) / size.height);
    }
    return scale;
}

engine::Rect groupExtent(const engine::Node* group) {
    const engine::Size size = group->getContentSize();
    engine::Rect extent{0, 0, size.width, size.height};
    addChildren(group, engine::AffineTransform::identity(), extent);
    return extent;
}

// Edges are measured from the anchor point, which scaling leaves in place. A group 800 wide,
// anchored at its middle and standing at x 200 in an area from 0 to 640, gets 200 / 400 = 0.5 from
// its left edge, though its right edge fits at 1. The current scale is not read, so fitting twice
// does not compound.
float fitScale(const engine::Node* group, const engine::Rect& area) {
    const engine::Rect extent = groupExtent(group);
    const engine::Size size = group->getContentSize();
    const engine::Vec2 anchor{group->getAnchorPoint().x * size.width,
                              group->getAnchorPoint().y * size.height};
    const engine::Vec2 at = group->getPosition();
    float scale = 1;
    for (float x : {extent.minX(), extent.maxX()}) {
        scale = limit(at.x, x - anchor.x, area.minX(), area.maxX(), scale);
    }
    for (float y : {extent.minY(), extent.maxY()}) {
        scale = limit(at.y, y - anchor.y, area.minY(), area.maxY(), scale);
    }
    return scale;
}

engine::Rect visibleArea(float margin) {
    const engine::Stage& stage = engine::Stage::instance();
    const engine::Size size = stage.getVisibleSize();
    const engine::Vec2 origin = stage.getVisibleOrigin();
    return {origin.x + margin, origin.y + margin, std::max(0.0f, size.width - 2 * margin),
            std::max(0.0f, size.height - 2 * margin)};
}

void fitInto(engine::Node* group, const engine::Rect& area) {
    group->setScale(fitScale(group, area));
}

void coverArea(engine::Node* picture, const engine::Rect& area) {
    const engine::Size size = picture->getContentSize();
    if (size.width > 0 && size.height > 0) {
        // The larger ratio leaves no gap: a 640 x 960 picture over 800 x 960 gets 1.25 and stands
        // 1200 high, 120 over at top and bottom.
        picture->setScale(std::max(area.size.width / size.width, area.size.height / size.height));
    }
    picture->setAnchorPoint({0.5f, 0.5f});
    picture->setPosition(area.midX(), area.midY());
}

engine::Node* keepX(engine::Node* node, float fraction) {
    if (node == nullptr) {
        return node;
    }
    // Taken once, against the parent's width now: x 400 in a parent 640 wide at fraction 0.5 gives
    // 80, and so x 480 when the parent becomes 800 wide.
    const float offset = node->getPositionX() - fraction * parentWidth(node);
    node->addLayoutRule([fraction, offset](engine::Node* self) {
        placeNowAndWhenStill(self, "relayoutX", [self, fraction, offset] {
            self->setPositionX(fraction * parentWidth(self) + offset);
        });
    });
    return node;
}

void keepChildrenCentred(engine::Node* parent, const engine::Node* except) {
    for (engine::Node* child : parent->getChildren()) {
        if (child != except) {
            keepX(child, 0.5f);
        }
    }
}

void spanVisibleWidth(engine::Node* node, float maxWidth) {
    const auto span = [maxWidth](engine::Node* self) {
        const float width = std::min(engine::Stage::instance().getVisibleSize().width, maxWidth);
        // The width changes at once even under a running action; the delayed run repeats just the
        // x.
        self->setContentSize({width, self->getContentSize().height});
        placeNowAndWhenStill(self, "relayoutSpan", [self] { self->setPositionX(0.5f * parentWidth(self)); });
    };
    span(node);
    node->addLayoutRule(span);
}

void keepFitting(engine::Node* group, float margin, bool now) {
    const auto fit = [margin](engine::Node* self) {
        placeNowAndWhenStill(self, "relayoutFit", [self, margin] {
            // A panel settles at its fitting scale; one on its way out is left to its animation.
            if (self->getNumberOfRunningActions() == 0) {
                fitInto(self, visibleArea(margin));
            }
        });
    };
    if (now) {
        fitInto(group, visibleArea(margin));
    }
    // `groupExtent` reads the children's places and sizes, so their own rules have to run first.
    group->addLayoutRule(fit, engine::Node::LayoutPass::AfterChildren);
}

void keepCovering(engine::Node* picture) {
    coverArea(picture, visibleArea());
    picture->addLayoutRule([](engine::Node* self) { coverArea(self, visibleArea()); });
}

void keepLayout(engine::Node* node, std::function<void()> rule, engine::Node::LayoutPass pass) {
    // Has to come before the capture below moves `rule` away. An empty `rule` throws here.
    rule();
    node->addLayoutRule([rule = std::move(rule)](engine::Node*) { rule(); }, pass);
}

} // namespace vexbolt
