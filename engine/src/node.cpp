/*
 * Keeps a tree of reference-counted nodes, places each in its parent's space and passes life-cycle
 * and layout calls down the tree. A parent holds one reference per child, taken in insertChild and
 * given back in detachChild or the destructor, while parent_ is a plain back pointer. Child order
 * is sorted lazily, and changes call markChanged. Actions, timers and input listeners live in the
 * Stage's managers, keyed by node pointer, so cleanup and the destructor must take them out.
 * Because callbacks may edit the tree, walks that call them run over snapshots holding references.
 */
#include "engine/node.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "engine/action.h"
#include "engine/renderer.h"
#include "engine/stage.h"

namespace engine {
namespace {

// Shared by the whole process and never reused, so no two children tie in sortChildren. Adding or
// reordering a child takes the next number.
uint64_t gNextOrderOfArrival = 1;

} // namespace

Node* Node::create() {
    Node* node = new Node();
    return createWithInit(node, node->init());
}

namespace {

// Number of nodes whose keepsBelow_ is set, whether or not they are in a running scene. The setter
// and the destructor keep it in step with the flags.
size_t gKeepingBelow = 0;

// The list is allocated once and never deleted, so a node destroyed during process exit can still
// take itself out of it.
std::vector<Node*>& coveringBelow() {
    static auto* nodes = new std::vector<Node*>();
    return *nodes;
}

} // namespace

// Allocated by the first addLayoutRule, so a node without rules carries just an empty pointer. The
// constructor and destructor are defined below this struct because the owning pointer needs the
// complete type.
struct Node::LayoutRules {
    std::vector<LayoutRule> before;
    std::vector<LayoutRule> after;
};

Node::Node() = default;

Node::~Node() {
    if (keepsBelow_) {
        --gKeepingBelow;
    }
    // The flag and the list change together, so a set flag means the find succeeds; erasing an end
    // iterator would be undefined.
    if (coversBelow_) {
        std::vector<Node*>& nodes = coveringBelow();
        nodes.erase(std::find(nodes.begin(), nodes.end(), this));
    }
    // These managers know the node by its address, which a later node could reuse, so its entries
    // must go before the memory does.
    Stage& stage = Stage::instance();
    stage.getScheduler().unscheduleAll(this);
    stage.getActionManager().removeAllActions(this);
    stage.getInput().removeListenersForNode(this);
    for (Node* child : children_) {
        // Someone else may still hold the child. Its back pointer is cleared before the release so
        // that it never points to a dead parent. Children get neither onExit nor cleanup here.
        child->parent_ = nullptr;
        child->release();
    }
    children_.clear();
}

// --- hierarchy ---

void Node::addChild(Node* child) {
    // Re-adding a node without giving a z order keeps the one it had. Null is passed on so that
    // insertChild deals with it in one place.
    addChild(child, child != nullptr ? child->localZOrder_ : 0);
}

void Node::addChild(Node* child, int localZOrder) {
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    // The tag is written after the insertion, so an onEnter triggered by it still sees the old
    // tag.
    insertChild(child, localZOrder);
    if (child != nullptr) {
        child->tag_ = tag;
    }
}

void Node::addChild(Node* child, int localZOrder, std::string_view name) {
    insertChild(child, localZOrder);
    if (child != nullptr) {
        child->name_ = std::string(name);
    }
}

void Node::insertChild(Node* child, int localZOrder) {
    assert(child != nullptr && "Node::addChild: child must not be null");
    assert(child->parent_ == nullptr && "Node::addChild: child already has a parent; remove it first");
    assert(child != this && "Node::addChild: a node cannot be its own child");
    // Repeats the asserts for builds with NDEBUG, where they vanish: a bad child is then ignored
    // and the tree stays as it was.
    if (child == nullptr || child->parent_ != nullptr || child == this) {
        return;
    }
    child->retain();
    child->parent_ = this;
    child->localZOrder_ = localZOrder;
    child->orderOfArrival_ = gNextOrderOfArrival++;
    children_.push_back(child);
    childrenDirty_ = true;
    markChanged();
    // Comes last because onEnter may run code that looks at the parent or changes the tree, so the
    // links must be complete. If this node is not running yet, its own onEnter will reach the
    // child later.
    if (running_) {
        child->onEnter();
    }
}

void Node::removeChild(Node* child, bool cleanup) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end()) {
        detachChild(static_cast<size_t>(it - children_.begin()), cleanup);
    }
}

// The order is onExit, cleanup, unlink, release: the child still has its parent during the first
// two calls. The index is good only until onExit runs, so the position is looked up again
// afterwards. With cleanup false the child keeps its actions, timers and listeners and can be
// added again.
void Node::detachChild(size_t index, bool cleanup) {
    Node* child = children_[index];
    if (child->running_) {
        child->onExit();
    }
    if (cleanup) {
        child->cleanup();
    }
    // The child may have been re-parented or detached by its own onExit.
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) {
        return;
    }
    // Erasing leaves the other children in their order, so childrenDirty_ need not be set.
    children_.erase(it);
    child->parent_ = nullptr;
    markChanged();
    // May destroy the child, so nothing may touch it after this.
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) {
        removeChild(child, cleanup);
    }
}

void Node::removeChildByName(std::string_view name, bool cleanup) {
    if (Node* child = getChildByName(name)) {
        removeChild(child, cleanup);
    }
}

void Node::removeAllChildren(bool cleanup) {
    // Tests for empty each time instead of counting, because an onExit may add or remove siblings.
    // Taking the last child avoids shifting the rest.
    while (!children_.empty()) {
        detachChild(children_.size() - 1, cleanup);
    }
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (parent_ != nullptr) {
        parent_->removeChild(this, cleanup);
    }
}

// Returns the live vector, not a copy: adding, removing or re-sorting children invalidates
// iterators into it. Copy it before calling code that may do so.
const std::vector<Node*>& Node::getChildren() const {
    sortChildren();
    return children_;
}

void Node::sortChildren() const {
    if (!childrenDirty_) {
        return;
    }
    // std::sort is not stable, so the arrival number settles equal z orders. Children with (z,
    // arrival) of (0, 5), (0, 7) and (-1, 9) end up as 9, 5, 7.
    std::sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        if (a->localZOrder_ != b->localZOrder_) {
            return a->localZOrder_ < b->localZOrder_;
        }
        return a->orderOfArrival_ < b->orderOfArrival_;
    });
    childrenDirty_ = false;
}

// With duplicate tags the first in sorted order wins: lowest z order, then earliest arrival.
Node* Node::getChildByTag(int tag) const {
    for (Node* child : getChildren()) {
        if (child->tag_ == tag) {
            return child;
        }
    }
    return nullptr;
}

Node* Node::getChildByName(std::string_view name) const {
    for (Node* child : getChildren()) {
        if (child->name_ == name) {
            return child;
        }
    }
    return nullptr;
}

void Node::reorderChild(Node* child, int localZOrder) {
    if (child == nullptr || child->parent_ != this) {
        return;
    }
    child->localZOrder_ = localZOrder;
    // A fresh number puts the child after its siblings of the same z order, even when z is
    // unchanged. setLocalZOrder returns early in that case and so keeps the place.
    child->orderOfArrival_ = gNextOrderOfArrival++;
    childrenDirty_ = true;
    markChanged();
}

void Node::setLocalZOrder(int z) {
    if (z == localZOrder_) {
        return;
    }
    if (parent_ != nullptr) {
        parent_->reorderChild(this, z);
    } else {
        localZOrder_ = z;
    }
}

bool Node::isDescendantOf(const Node* ancestor) const {
    // Starts at the node itself, so a node counts as its own descendant. A null ancestor gives
    // false.
    for (const Node* n = this; n != nullptr; n = n->parent_) {
        if (n == ancestor) {
            return true;
        }
    }
    return false;
}

// --- properties ---

void Node::setPosition(Vec2 position) {
    if (position == position_) {
        return;
    }
    position_ = position;
    markChanged();
}

void Node::setAnchorPoint(Vec2 anchor) {
    if (anchor == anchor_) {
        return;
    }
    anchor_ = anchor;
    markChanged();
    onTransformChanged();
}

void Node::setContentSize(Size size) {
    if (size == contentSize_) {
        return;
    }
    contentSize_ = size;
    markChanged();
    onTransformChanged();
}

void Node::setScale(float scale) {
    // Both axes must match: with scales 2 and 1, setScale(2) still has to change the second.
    if (scaleX_ == scale && scaleY_ == scale) {
        return;
    }
    scaleX_ = scaleY_ = scale;
    markChanged();
    onTransformChanged();
}

void Node::setScaleX(float scale) {
    if (scaleX_ == scale) {
        return;
    }
    scaleX_ = scale;
    markChanged();
    onTransformChanged();
}

void Node::setScaleY(float scale) {
    if (scaleY_ == scale) {
        return;
    }
    scaleY_ = scale;
    markChanged();
    onTransformChanged();
}

void Node::setRotation(float degrees) {
    if (rotation_ == degrees) {
        return;
    }
    rotation_ = degrees;
    markChanged();
    onTransformChanged();
}

// --- geometry ---

AffineTransform Node::nodeToParentTransform() const {
    // Translate by -anchor (in points), scale, rotate clockwise, then move to position.
    float radians = -rotation_ * std::numbers::pi_v<float> / 180.0f;
    float cs = std::cos(radians), sn = std::sin(radians);
    float ax = anchor_.x * contentSize_.width, ay = anchor_.y * contentSize_.height;
    AffineTransform t;
    t.a = cs * scaleX_;
    t.b = sn * scaleX_;
    t.c = -sn * scaleY_;
    t.d = cs * scaleY_;
    // Chosen so that the anchor lands on position_. With size 100 x 50, anchor (0.5, 0.5), scale
    // 2, no rotation and position (200, 100), ax is 50 and ay 25, giving tx = 200 - 100 = 100 and
    // ty = 100 - 50 = 50.
    t.tx = position_.x - (t.a * ax + t.c * ay);
    t.ty = position_.y - (t.b * ax + t.d * ay);
    return t;
}

AffineTransform Node::nodeToWorldTransform() const {
    AffineTransform t = nodeToParentTransform();
    // Climbs to the root, whose own transform is included. Nothing is cached, so each call costs a
    // walk over the ancestors; to convert many points, fetch the transform once.
    for (const Node* p = parent_; p != nullptr; p = p->parent_) {
        t = p->nodeToParentTransform().concat(t);
    }
    return t;
}

AffineTransform Node::worldToNodeTransform() const {
    return nodeToWorldTransform().inverted();
}

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const {
    return worldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const {
    return nodeToWorldTransform().apply(nodePoint);
}

// In the parent's coordinates, and from this node's content size alone; children reaching outside
// it are not counted.
Rect Node::getBoundingBox() const {
    return nodeToParentTransform().applyToRect({0, 0, contentSize_.width, contentSize_.height});
}

// --- life in the running scene ---

void Node::onEnter() {
    // Set before the children are visited: a child added by one of their onEnter calls is entered
    // by insertChild, and the running_ test below keeps it from entering twice.
    running_ = true;
    // Snapshot: an onEnter may add or remove siblings.
    std::vector<RefPtr<Node>> snapshot(getChildren().begin(), getChildren().end());
    for (const RefPtr<Node>& child : snapshot) {
        if (child->parent_ == this && !child->running_) {
            child->onEnter();
        }
    }
}

void Node::onExit() {
    std::vector<RefPtr<Node>> snapshot(getChildren().begin(), getChildren().end());
    for (const RefPtr<Node>& child : snapshot) {
        if (child->parent_ == this && child->running_) {
            child->onExit();
        }
    }
    // Cleared after the children have left, the reverse of onEnter.
    running_ = false;
}

// Works on the whole subtree, running or not, and leaves the tree links alone.
void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    Stage::instance().getInput().removeListenersForNode(this);
    std::vector<RefPtr<Node>> snapshot(children_.begin(), children_.end());
    for (const RefPtr<Node>& child : snapshot) {
        child->cleanup();
    }
}

bool Node::isVisibleInTree() const {
    for (const Node* n = this; n != nullptr; n = n->parent_) {
        if (!n->visible_) {
            return false;
        }
    }
    return true;
}

// --- actions ---

Action* Node::runAction(Action* action) {
    assert(action != nullptr && "Node::runAction: action must not be null");
    Stage::instance().getActionManager().addAction(action, this);
    return action;
}

void Node::stopAllActions() {
    Stage::instance().getActionManager().removeAllActions(this);
}

void Node::stopAction(Action* action) {
    // The action alone is passed on, not this node, unlike the calls by tag.
    Stage::instance().getActionManager().removeAction(action);
}

void Node::stopActionByTag(int tag) {
    Stage::instance().getActionManager().removeActionByTag(tag, this);
}

void Node::stopAllActionsByTag(int tag) {
    Stage::instance().getActionManager().removeAllActionsByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    return Stage::instance().getActionManager().getActionByTag(tag, this);
}

size_t Node::getNumberOfRunningActions() const {
    return Stage::instance().getActionManager().runningActionCount(this);
}

// --- timers ---

void Node::scheduleUpdate() {
    Stage::instance().getScheduler().scheduleUpdate(this);
}

void Node::unscheduleUpdate() {
    Stage::instance().getScheduler().unscheduleUpdate(this);
}

void Node::schedule(TimerCallback callback, float interval, unsigned repeat, float delay, std::string key) {
    Stage::instance().getScheduler().schedule(this, std::move(key), std::move(callback), interval, repeat,
                                              delay);
}

void Node::schedule(TimerCallback callback, float interval, std::string key) {
    // The interval is also passed as the delay before the first call.
    schedule(std::move(callback), interval, kRepeatForever, interval, std::move(key));
}

void Node::scheduleOnce(TimerCallback callback, float delay, std::string key) {
    // Interval 0 and repeat 0 leave the delay as the only timing.
    schedule(std::move(callback), 0, 0, delay, std::move(key));
}

void Node::unschedule(std::string_view key) {
    Stage::instance().getScheduler().unschedule(this, key);
}

void Node::unscheduleAllCallbacks() {
    Stage::instance().getScheduler().unscheduleAll(this);
}

bool Node::isScheduled(std::string_view key) const {
    return Stage::instance().getScheduler().isScheduled(this, key);
}

void Node::setTimerIgnoresPause(std::string_view key, bool ignores) {
    Stage::instance().getScheduler().setIgnoresPause(this, key, ignores);
}

// --- Scene, Layer, ColorLayer ---

Scene* Scene::create() {
    Scene* scene = new Scene();
    return createWithInit(scene, scene->init());
}

bool Scene::init() {
    setAnchorPoint({0, 0});
    setContentSize(Stage::instance().getVisibleSize());
    return true;
}

void Scene::followVisibleArea() {
    setContentSize(Stage::instance().getVisibleSize());
}

Layer* Layer::create() {
    Layer* layer = new Layer();
    return createWithInit(layer, layer->init());
}

bool Layer::init() {
    setAnchorPoint({0, 0});
    setContentSize(Stage::instance().getVisibleSize());
    fillsVisibleArea_ = true;
    return true;
}

void Layer::followVisibleArea() {
    if (fillsVisibleArea_) {
        setContentSize(Stage::instance().getVisibleSize());
    }
}

ColorLayer* ColorLayer::create(Color4B color) {
    Size size = Stage::instance().getVisibleSize();
    ColorLayer* layer = create(color, size.width, size.height);
    if (layer != nullptr) {
        // This path runs initWithColor, not Layer::init, so the flag that makes relayout follow
        // the visible area is set here. A layer created with an explicit size does not get it.
        layer->setFillsVisibleArea(true);
    }
    return layer;
}

ColorLayer* ColorLayer::create(Color4B color, float width, float height) {
    ColorLayer* layer = new ColorLayer();
    return createWithInit(layer, layer->initWithColor(color, width, height));
}

bool ColorLayer::initWithColor(Color4B color, float width, float height) {
    setAnchorPoint({0, 0});
    setContentSize({width, height});
    fill_ = color;
    return true;
}

void ColorLayer::draw(Renderer& renderer, const DrawState& state) {
    Size size = getContentSize();
    renderer.fillRect({0, 0, size.width, size.height}, state, fill_);
}

void Node::setKeepsDrawingBelow(bool keeps) {
    if (keeps != keepsBelow_) {
        keepsBelow_ = keeps;
        // For false, -1 converts to the largest size_t and the unsigned sum wraps round to one
        // less.
        gKeepingBelow += keeps ? 1 : -1;
        markChanged();
    }
}

void Node::addLayoutRule(LayoutRule rule, LayoutPass pass) {
    if (!rule) {
        return;
    }
    if (!layoutRules_) {
        layoutRules_ = std::make_unique<LayoutRules>();
    }
    (pass == LayoutPass::BeforeChildren ? layoutRules_->before : layoutRules_->after)
        .push_back(std::move(rule));
}

// Goes from the top down and back: own size, the before rules, the children, then the after rules,
// which can therefore rely on finished children. The child snapshot is taken after the before
// rules, so children they add are laid out in this pass.
void Node::relayout() {
    RefPtr<Node> keep(this); // a rule may remove this node from its parent
    followVisibleArea();
    if (layoutRules_) {
        // Copied: a rule may add rules to its own node.
        const std::vector<LayoutRule> rules = layoutRules_->before;
        for (const LayoutRule& rule : rules) {
            rule(this);
        }
    }
    sortChildren();
    std::vector<RefPtr<Node>> children(children_.begin(), children_.end());
    for (const RefPtr<Node>& child : children) {
        if (child->getParent() == this) {
            child->relayout();
        }
    }
    if (layoutRules_) {
        // Read only now, so an after rule added earlier in this pass still runs; one added by
        // these rules waits for the next pass.
        const std::vector<LayoutRule> rules = layoutRules_->after;
        for (const LayoutRule& rule : rules) {
            rule(this);
        }
    }
}

size_t Node::countKeepingDrawingBelow() {
    return gKeepingBelow;
}

void Node::setCachesDrawing(bool caches) {
    if (caches != cachesDrawing_) {
        cachesDrawing_ = caches;
        // Dropped on both changes, so switching caching on again never starts from an old drawing.
        drawCache_ = nullptr;
        markChanged();
    }
}

void Node::setCoversBelow(bool covers) {
    if (covers == coversBelow_) {
        return;
    }
    coversBelow_ = covers;
    std::vector<Node*>& nodes = coveringBelow();
    if (covers) {
        nodes.push_back(this);
    } else {
        nodes.erase(std::find(nodes.begin(), nodes.end(), this));
    }
    markChanged();
}

// The live list, in the order the flags were set rather than drawing order. It may hold nodes that
// are hidden or outside the running scene.
const std::vector<Node*>& Node::nodesCoveringBelow() {
    return coveringBelow();
}

Rect ColorLayer::opaqueRect() const {
    const Size size = getContentSize();
    // Even alpha 254 lets something through, so anything below 255 reports an empty rectangle.
    return fill_.a == 255 ? Rect(0, 0, size.width, size.height) : Rect();
}

} // namespace engine
