#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"

namespace engine {

class Action;
class Renderer;

// Raises the stage's redraw flag: something that is drawn changed. Every setter that changes how a
// node looks calls it; so do input, actions, transitions and scene changes (see Stage::needsRedraw).
void markFrameDirty();

// What a node needs to draw itself: its node-to-world transform and the
// opacity and colour it shows, already combined with its ancestors'.
struct DrawState {
    AffineTransform transform;
    float opacity = 1.0f; // 0..1
    Color3B color = Color3B::white();
};

// A node of the scene graph. Children are kept ordered by z-order, then by
// insertion (stable); a parent retains its children. Positions are in the
// parent's space with y up; the anchor point is a fraction of the content size
// (0,0 = bottom left); rotation is clockwise in degrees. Actions and timers of a
// node run only while it is part of the running scene (`isRunning`) and are
// removed when it is cleaned up (`removeFromParent`, destruction).
class Node : public RefCounted {
public:
    static constexpr int kInvalidTag = -1;

    static Node* create();
    virtual bool init() { return true; }

    // --- hierarchy ---
    void addChild(Node* child);
    void addChild(Node* child, int localZOrder);
    void addChild(Node* child, int localZOrder, int tag);
    void addChild(Node* child, int localZOrder, std::string_view name);
    // Detaches `child`; with `cleanup` its actions, timers and touch listeners go too.
    void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(std::string_view name, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    Node* getParent() const { return parent_; }
    // Children in drawing order (z-order, then insertion).
    const std::vector<Node*>& getChildren() const;
    size_t getChildrenCount() const { return children_.size(); }
    // First child with the tag or name; null when none.
    Node* getChildByTag(int tag) const;
    Node* getChildByName(std::string_view name) const;
    template <typename T> T* getChildByTag(int tag) const { return dynamic_cast<T*>(getChildByTag(tag)); }
    void reorderChild(Node* child, int localZOrder);
    void setLocalZOrder(int z);
    int getLocalZOrder() const { return localZOrder_; }
    // True when `ancestor` is this node or one of its ancestors.
    bool isDescendantOf(const Node* ancestor) const;

    // --- properties ---
    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& getName() const { return name_; }
    void setPosition(Vec2 position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    Vec2 getPosition() const { return position_; }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(x, position_.y); }
    void setPositionY(float y) { setPosition(position_.x, y); }
    void setAnchorPoint(Vec2 anchor);
    Vec2 getAnchorPoint() const { return anchor_; }
    virtual void setContentSize(Size size);
    Size getContentSize() const { return contentSize_; }
    void setScale(float scale);
    void setScaleX(float scale);
    void setScaleY(float scale);
    // The x scale (the uniform scale when both are equal).
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    void setRotation(float degrees);
    float getRotation() const { return rotation_; }
    void setVisible(bool visible) {
        if (visible != visible_) {
            visible_ = visible;
            markChanged();
        }
    }
    bool isVisible() const { return visible_; }
    // Opacity 0..255, multiplied into the children's.
    virtual void setOpacity(uint8_t opacity) {
        if (opacity != opacity_) {
            opacity_ = opacity;
            markChanged();
        }
    }
    uint8_t getOpacity() const { return opacity_; }
    virtual void setColor(Color3B color) {
        if (!(color == color_)) {
            color_ = color;
            markChanged();
        }
    }
    Color3B getColor() const { return color_; }
    // An arbitrary retained object for the game's own use.
    void setUserObject(RefCounted* object) { userObject_ = object; }
    RefCounted* getUserObject() const { return userObject_.get(); }

    // --- geometry ---
    // Content rectangle (0,0,w,h) transformed into the parent's space.
    Rect getBoundingBox() const;
    AffineTransform nodeToParentTransform() const;
    AffineTransform nodeToWorldTransform() const;
    AffineTransform worldToNodeTransform() const;
    Vec2 convertToNodeSpace(Vec2 worldPoint) const;
    Vec2 convertToWorldSpace(Vec2 nodePoint) const;

    // --- life in the running scene ---
    bool isRunning() const { return running_; }
    // Called when the node joins the running scene (after its parent), and when it leaves.
    virtual void onEnter();
    virtual void onExit();
    // Stops actions and timers of this node and its whole subtree.
    virtual void cleanup();
    // A paused node's actions, timers and per-frame update stand still (they gather no time) until
    // `resume`, then go on from where they stood. Children are not affected; timers marked with
    // `setTimerIgnoresPause` keep running.
    void pause() { paused_ = true; }
    void resume() { paused_ = false; }
    bool isPaused() const { return paused_; }
    // True when this node and every ancestor is visible.
    bool isVisibleInTree() const;

    // --- actions ---
    // Starts `action` on this node; returns it.
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // --- timers ---
    using TimerCallback = std::function<void(float dt)>;
    static constexpr unsigned kRepeatForever = 0xffffffffu;
    // Calls `update(dt)` every frame while running.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float dt) { (void)dt; }
    // A timer under `key`: first call after `delay`, then `repeat` more calls every
    // `interval` seconds (kRepeatForever: until cancelled; interval 0: every frame).
    // Arming a key that is already armed replaces it.
    void schedule(TimerCallback callback, float interval, unsigned repeat, float delay, std::string key);
    void schedule(TimerCallback callback, float interval, std::string key);
    void scheduleOnce(TimerCallback callback, float delay, std::string key);
    void unschedule(std::string_view key);
    void unscheduleAllCallbacks();
    bool isScheduled(std::string_view key) const;
    // The timer under `key` (armed already) keeps running while this node is paused.
    void setTimerIgnoresPause(std::string_view key, bool ignores);

    // --- drawing ---
    // Draws this node only (not its children). The default draws nothing.
    virtual void draw(Renderer& renderer, const DrawState& state) {
        (void)renderer;
        (void)state;
    }
    // True when the children must be clipped to this node's content rectangle.
    virtual bool clipsChildren() const { return false; }
    // Bumped by every change of how this node itself draws (its properties, its picture or text,
    // its list of children; not its children's own changes). A drawing of a part of the tree kept
    // from an earlier frame is good while the versions of every node in it stay the same.
    uint64_t getDrawVersion() const { return drawVersion_; }
    // Everything drawn before this node's children on the screen (the nodes under it, then its
    // own drawing, e.g. a backdrop) is kept in a texture and the frames draw it from there while
    // none of it changes; this node's children, and what comes after, are drawn as usual. For a
    // screen over a frozen one. Renderers that cannot draw offscreen draw everything each frame.
    void setKeepsDrawingBelow(bool keeps);
    bool keepsDrawingBelow() const { return keepsBelow_; }
    // Nodes alive that keep the drawing below them (the frames look for one only then).
    static size_t countKeepingDrawingBelow();

    // --- following the visible area ---
    // When a rule of a node runs in a walk of its subtree: before its children's rules (it sees its
    // parent laid out already) or after them (it sees its children laid out: a group fitted to its
    // content).
    enum class LayoutPass { BeforeChildren, AfterChildren };
    using LayoutRule = std::function<void(Node* node)>;
    // Adds a rule that places this node for the visible area as it is then. It does not run now; it
    // runs at every `relayout` of a subtree holding the node (the stage relayouts the running and
    // the pending scene when the window is resized). Rules of one pass run in the order added.
    void addLayoutRule(LayoutRule rule, LayoutPass pass = LayoutPass::BeforeChildren);
    // Lays out this subtree again for the visible area: a scene and a full-screen layer take the
    // visible size, then each node runs its before-children rules, its children's walk and its
    // after-children rules. A rule may add or remove children of its node.
    void relayout();

    // This node and its subtree are drawn from a texture kept from an earlier frame while none of
    // them changes (their draw versions, the node's place on the output, the output's size), for a
    // layer that stands still while the rest of the screen moves (a keyboard's back and keys). The
    // texture holds the bounding boxes of the subtree's nodes: drawing outside them is cut off.
    // Renderers that cannot draw offscreen draw the subtree every frame.
    void setCachesDrawing(bool caches);
    bool cachesDrawing() const { return cachesDrawing_; }
    // What the frames keep for a node that caches its drawing (owned by the node, made by them).
    RefCounted* drawCache() const { return drawCache_.get(); }
    void setDrawCache(RefCounted* cache) { drawCache_ = cache; }

    // The part of the content rectangle (node space) that this node's own drawing covers with fully
    // opaque pixels, or an empty rectangle. Nodes that know their pixels say so.
    virtual Rect opaqueRect() const { return {}; }
    // True when this node's own drawing never leaves its content rectangle.
    virtual bool drawsInsideContent() const { return false; }
    // The frames leave out what is drawn before this node and lies wholly under its opaque part
    // (`opaqueRect`, shown upright at full opacity), and cut what it covers off the side of a
    // larger picture (a backdrop behind a keyboard).
    void setCoversBelow(bool covers);
    bool coversBelow() const { return coversBelow_; }
    // Nodes alive that cover what is below them.
    static const std::vector<Node*>& nodesCoveringBelow();

protected:
    Node();
    ~Node() override;

    // How this node draws changed: bumps its draw version and raises the stage's redraw flag.
    void markChanged() {
        ++drawVersion_;
        markFrameDirty();
    }

    // Hook for subclasses: content size, anchor, scale or rotation changed.
    virtual void onTransformChanged() {}
    // Hook for subclasses: the first step of `relayout`, before the node's own rules.
    virtual void followVisibleArea() {}

private:
    void sortChildren() const;
    void insertChild(Node* child, int localZOrder);
    void detachChild(size_t index, bool cleanup);

    Node* parent_ = nullptr;
    mutable std::vector<Node*> children_; // retained
    mutable bool childrenDirty_ = false;
    uint64_t orderOfArrival_ = 0;
    int localZOrder_ = 0;
    int tag_ = kInvalidTag;
    std::string name_;
    Vec2 position_;
    Vec2 anchor_;
    Size contentSize_;
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    float rotation_ = 0.0f;
    bool visible_ = true;
    bool paused_ = false;
    bool running_ = false;
    uint8_t opacity_ = 255;
    bool keepsBelow_ = false;
    bool cachesDrawing_ = false;
    bool coversBelow_ = false;
    RefPtr<RefCounted> drawCache_;
    Color3B color_ = Color3B::white();
    uint64_t drawVersion_ = 0;
    RefPtr<RefCounted> userObject_;
    struct LayoutRules;
    std::unique_ptr<LayoutRules> layoutRules_;
};

// The root of a screen: content size is the visible size.
class Scene : public Node {
public:
    static Scene* create();
    bool init() override;

protected:
    void followVisibleArea() override;
};

// A full-screen container node (content size = visible size, anchor 0,0).
class Layer : public Node {
public:
    static Layer* create();
    bool init() override;
    // Whether a relayout gives the layer the visible size again: true for a layer made by `init` or
    // `ColorLayer::create(color)`, false for a colour layer of a size of its own.
    void setFillsVisibleArea(bool fills) { fillsVisibleArea_ = fills; }
    bool fillsVisibleArea() const { return fillsVisibleArea_; }

protected:
    void followVisibleArea() override;

private:
    bool fillsVisibleArea_ = false;
};

// A layer filled with one colour (alpha in the colour's a, times opacity).
class ColorLayer : public Layer {
public:
    static ColorLayer* create(Color4B color);
    static ColorLayer* create(Color4B color, float width, float height);
    bool initWithColor(Color4B color, float width, float height);
    Color4B getFillColor() const { return fill_; }
    void setFillColor(Color4B color) {
        fill_ = color;
        markChanged();
    }
    void draw(Renderer& renderer, const DrawState& state) override;
    Rect opaqueRect() const override;
    bool drawsInsideContent() const override { return true; }

private:
    Color4B fill_;
};

} // namespace engine
