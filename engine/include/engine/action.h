#pragma once

#include <functional>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"

namespace engine {

class Node;

// Something a node does over time. Time is exact on a virtual clock: `step`
// consumes at most what the action still needs and returns the rest, so an
// action that ends inside a frame hands the leftover time to the next action of
// a sequence (0.25 s then 0.15 s ends at exactly 0.4 s, whatever the frame).
class Action : public RefCounted {
public:
    static constexpr int kInvalidTag = -1;

    // Binds the action to `target` and resets its clock.
    virtual void startWithTarget(Node* target);
    // Advances by `dt` seconds; returns the part of `dt` not used (0 while running).
    virtual double step(double dt) = 0;
    virtual bool isDone() const = 0;
    // Called when the action is removed from its node before or after it ends.
    virtual void stop() { target_ = nullptr; }
    // Total duration in seconds (0 for instant actions, infinite for forever).
    virtual double duration() const { return 0; }
    // A fresh copy that can run on another node (repeat uses it).
    virtual Action* clone() const = 0;

    Node* getTarget() const { return target_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

protected:
    Node* target_ = nullptr; // not retained: the node owns its actions
    int tag_ = kInvalidTag;
};

// An action with a duration that interpolates t from 0 to 1.
class IntervalAction : public Action {
public:
    void startWithTarget(Node* target) override;
    double step(double dt) override;
    bool isDone() const override { return elapsed_ >= duration_; }
    double duration() const override { return duration_; }
    double elapsed() const { return elapsed_; }

protected:
    explicit IntervalAction(double duration) : duration_(duration < 0 ? 0 : duration) {}
    // Applies progress t in [0, 1].
    virtual void update(float t) = 0;

    double duration_;
    double elapsed_ = 0;
};

// An action that happens at once when reached.
class InstantAction : public Action {
public:
    void startWithTarget(Node* target) override;
    double step(double dt) override;
    bool isDone() const override { return done_; }

protected:
    virtual void execute() = 0;

private:
    bool done_ = false;
};

class MoveTo : public IntervalAction {
public:
    static MoveTo* create(float duration, Vec2 position);
    void startWithTarget(Node* target) override;
    Action* clone() const override;

protected:
    MoveTo(float duration, Vec2 end) : IntervalAction(duration), end_(end) {}
    void update(float t) override;
    Vec2 start_;
    Vec2 end_;
};

class MoveBy : public IntervalAction {
public:
    static MoveBy* create(float duration, Vec2 delta);
    void startWithTarget(Node* target) override;
    Action* clone() const override;

protected:
    MoveBy(float duration, Vec2 delta) : IntervalAction(duration), delta_(delta) {}
    void update(float t) override;
    Vec2 start_;
    Vec2 delta_;
};

class ScaleTo : public IntervalAction {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    Action* clone() const override;

protected:
    ScaleTo(float duration, float sx, float sy) : IntervalAction(duration), endX_(sx), endY_(sy) {}
    void update(float t) override;
    float startX_ = 1, startY_ = 1, endX_, endY_;
};

// Multiplies the scale at start by the factors.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float scale);
    static ScaleBy* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    Action* clone() const override;

private:
    ScaleBy(float duration, float sx, float sy) : ScaleTo(duration, sx, sy), factorX_(sx), factorY_(sy) {}
    float factorX_, factorY_;
};

class RotateTo : public IntervalAction {
public:
    static RotateTo* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    Action* clone() const override;

private:
    RotateTo(float duration, float degrees) : IntervalAction(duration), end_(degrees) {}
    void update(float t) override;
    float start_ = 0, end_;
};

class RotateBy : public IntervalAction {
public:
    static RotateBy* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    Action* clone() const override;

private:
    RotateBy(float duration, float degrees) : IntervalAction(duration), delta_(degrees) {}
    void update(float t) override;
    float start_ = 0, delta_;
};

// Fades the opacity to a value (0..255).
class FadeTo : public IntervalAction {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    Action* clone() const override;

protected:
    FadeTo(float duration, uint8_t opacity) : IntervalAction(duration), end_(opacity) {}
    void update(float t) override;
    uint8_t start_ = 255, end_;
};

class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    Action* clone() const override;

private:
    explicit FadeIn(float duration) : FadeTo(duration, 255) {}
};

class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    Action* clone() const override;

private:
    explicit FadeOut(float duration) : FadeTo(duration, 0) {}
};

class DelayTime : public IntervalAction {
public:
    static DelayTime* create(float duration);
    Action* clone() const override;

private:
    explicit DelayTime(float duration) : IntervalAction(duration) {}
    void update(float) override {}
};

// Runs actions one after another, passing leftover time along.
class Sequence : public Action {
public:
    static Sequence* create(std::initializer_list<Action*> actions);
    static Sequence* create(const std::vector<Action*>& actions);
    void startWithTarget(Node* target) override;
    double step(double dt) override;
    bool isDone() const override { return index_ >= actions_.size(); }
    void stop() override;
    double duration() const override;
    Action* clone() const override;

private:
    Sequence() = default;
    std::vector<RefPtr<Action>> actions_;
    size_t index_ = 0;
};

// Runs actions together; ends with the longest.
class Spawn : public Action {
public:
    static Spawn* create(std::initializer_list<Action*> actions);
    static Spawn* create(const std::vector<Action*>& actions);
    void startWithTarget(Node* target) override;
    double step(double dt) override;
    bool isDone() const override;
    void stop() override;
    double duration() const override;
    Action* clone() const override;

private:
    Spawn() = default;
    std::vector<RefPtr<Action>> actions_;
};

// Runs an action `times` times in a row (restarting it each time).
class Repeat : public Action {
public:
    static Repeat* create(Action* action, unsigned times);
    void startWithTarget(Node* target) override;
    double step(double dt) override;
    bool isDone() const override { return count_ >= times_; }
    void stop() override;
    double duration() const override;
    Action* clone() const override;

private:
    Repeat(Action* action, unsigned times) : inner_(action), times_(times) {}
    RefPtr<Action> inner_;
    unsigned times_;
    unsigned count_ = 0;
};

// Restarts an action for ever. An inner action of zero duration runs once a frame.
class RepeatForever : public Action {
public:
    static RepeatForever* create(Action* action);
    void startWithTarget(Node* target) override;
    double step(double dt) override;
    bool isDone() const override { return false; }
    void stop() override;
    double duration() const override;
    Action* clone() const override;

private:
    explicit RepeatForever(Action* action) : inner_(action) {}
    RefPtr<Action> inner_;
};

class CallFunc : public InstantAction {
public:
    static CallFunc* create(std::function<void()> function);
    Action* clone() const override;

private:
    explicit CallFunc(std::function<void()> f) : function_(std::move(f)) {}
    void execute() override;
    std::function<void()> function_;
};

class Show : public InstantAction {
public:
    static Show* create();
    Action* clone() const override { return create(); }

private:
    void execute() override;
};

class Hide : public InstantAction {
public:
    static Hide* create();
    Action* clone() const override { return create(); }

private:
    void execute() override;
};

// Removes the node from its parent (with cleanup).
class RemoveSelf : public InstantAction {
public:
    static RemoveSelf* create();
    Action* clone() const override { return create(); }

private:
    void execute() override;
};

// Runs the actions of every node. Nodes removed or destroyed mid-frame are
// safe: the manager works on a snapshot and retains each node while stepping it.
class ActionManager {
public:
    ActionManager() = default;
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    void addAction(Action* action, Node* target);
    void removeAction(Action* action);
    void removeAllActions(const Node* target);
    void removeActionByTag(int tag, const Node* target);
    void removeAllActionsByTag(int tag, const Node* target);
    // Test-only: forgets every action of every node.
    void resetForTesting();
    Action* getActionByTag(int tag, const Node* target) const;
    size_t runningActionCount(const Node* target) const;
    // Steps the actions of every running node by `dt`.
    void tick(float dt);

private:
    struct Entry {
        std::vector<RefPtr<Action>> actions;
    };
    std::unordered_map<const Node*, Entry> entries_;
    std::vector<Node*> order_;
};

} // namespace engine
