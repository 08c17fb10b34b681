/*
 * Changes node properties over time or in a single instant, driven by the frame time given to
 * ActionManager::tick. Each step uses what time it needs and returns the rest, which composite
 * actions pass on to their next child, so a chain loses no time between its parts. An action has
 * to be started before it is stepped, because starting resets its progress and records the node's
 * current values. A null target_ after a child's step tells a composite that it was stopped from
 * inside that step, and it then touches nothing more.
 */
#include "engine/action.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "engine/node.h"

namespace engine {

// --- base classes ---

void Action::startWithTarget(Node* target) {
    target_ = target;
}

void IntervalAction::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0;
}

// Advances the clock and returns the time left over after the end. With a duration of 1 s, 0.9 s
// elapsed and dt 0.25, remaining is 0.1, so update gets 1 and about 0.15 is returned. A zero
// duration takes the first branch at once, so the division below never sees it.
double IntervalAction::step(double dt) {
    double remaining = duration_ - elapsed_;
    // Frame times arrive as floats: an action within this margin of its end
    // ends now, so 5 x 0.2 s ends on the fifth frame and not the sixth.
    constexpr double kTimeEpsilon = 1e-6;
    if (dt >= remaining - kTimeEpsilon) {
        // Sets the exact end rather than adding dt, so the last update gets exactly 1 with no
        // rounding from the division.
        elapsed_ = duration_;
        update(1.0f);
        // Within the margin dt can be slightly less than remaining; the max keeps that from
        // becoming a negative leftover.
        return std::max(0.0, dt - remaining);
    }
    elapsed_ += dt;
    update(static_cast<float>(elapsed_ / duration_));
    return 0;
}

void InstantAction::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    done_ = false;
}

double InstantAction::step(double dt) {
    if (!done_) {
        // Set before execute, so a step made from within execute does not run it a second time.
        done_ = true;
        execute();
    }
    // An instant action uses no time, so the whole dt goes back to the caller.
    return dt;
}

// --- move, scale, rotate, fade ---

MoveTo* MoveTo::create(float duration, Vec2 position) {
    return autoreleased(new MoveTo(duration, position));
}
void MoveTo::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    // Read at start and not in create, so a move later in a Sequence begins where the earlier ones
    // left the node.
    start_ = target->getPosition();
}
void MoveTo::update(float t) {
    if (target_ != nullptr) {
        target_->setPosition(start_ + (end_ - start_) * t);
    }
}
// The copy carries only the parameters, not the start position or elapsed time, so it has to be
// started itself.
Action* MoveTo::clone() const {
    return create(static_cast<float>(duration_), end_);
}

MoveBy* MoveBy::create(float duration, Vec2 delta) {
    return autoreleased(new MoveBy(duration, delta));
}
void MoveBy::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    start_ = target->getPosition();
}
void MoveBy::update(float t) {
    if (target_ != nullptr) {
        // Computed from the recorded start and not added to the current position, so rounding does
        // not build up over the frames, but other position changes made during the run are
        // overwritten.
        target_->setPosition(start_ + delta_ * t);
    }
}
Action* MoveBy::clone() const {
    return create(static_cast<float>(duration_), delta_);
}

ScaleTo* ScaleTo::create(float duration, float scale) {
    return create(duration, scale, scale);
}
ScaleTo* ScaleTo::create(float duration, float sx, float sy) {
    return autoreleased(new ScaleTo(duration, sx, sy));
}
void ScaleTo::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
}
void ScaleTo::update(float t) {
    if (target_ != nullptr) {
        target_->setScaleX(startX_ + (endX_ - startX_) * t);
        target_->setScaleY(startY_ + (endY_ - startY_) * t);
    }
}
Action* ScaleTo::clone() const {
    return create(static_cast<float>(duration_), endX_, endY_);
}

ScaleBy* ScaleBy::create(float duration, float scale) {
    return create(duration, scale, scale);
}
ScaleBy* ScaleBy::create(float duration, float sx, float sy) {
    return autoreleased(new ScaleBy(duration, sx, sy));
}
// The base call has to come first because it fills startX_ and startY_. From scale 2 with factor
// 1.5 the end is 3, and the update inherited from ScaleTo moves between them. A restart multiplies
// again: repeated with factor 2, a scale of 1 becomes 2, then 4.
void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    endX_ = startX_ * factorX_;
    endY_ = startY_ * factorY_;
}
// Passes the factors and not the end scale, which belongs to the node this action was started on.
Action* ScaleBy::clone() const {
    return create(static_cast<float>(duration_), factorX_, factorY_);
}

RotateTo* RotateTo::create(float duration, float degrees) {
    return autoreleased(new RotateTo(duration, degrees));
}
void RotateTo::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    start_ = target->getRotation();
}
void RotateTo::update(float t) {
    if (target_ != nullptr) {
        // Interpolates the plain numbers without looking for the shorter way round: from 350 to 10
        // the halfway value is 180.
        target_->setRotation(start_ + (end_ - start_) * t);
    }
}
Action* RotateTo::clone() const {
    return create(static_cast<float>(duration_), end_);
}

RotateBy* RotateBy::create(float duration, float degrees) {
    return autoreleased(new RotateBy(duration, degrees));
}
void RotateBy::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    start_ = target->getRotation();
}
void RotateBy::update(float t) {
    if (target_ != nullptr) {
        target_->setRotation(start_ + delta_ * t);
    }
}
Action* RotateBy::clone() const {
    return create(static_cast<float>(duration_), delta_);
}

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    return autoreleased(new FadeTo(duration, opacity));
}
void FadeTo::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    start_ = target->getOpacity();
}
void FadeTo::update(float t) {
    if (target_ != nullptr) {
        // Calculated in float because the difference is negative when fading down, and an unsigned
        // byte cannot hold that.
        float value =
            static_cast<float>(start_) + (static_cast<float>(end_) - static_cast<float>(start_)) * t;
        // The cast truncates, so adding 0.5 rounds to nearest: 255 to 0 at half time gives 127.5,
        // stored as 128. The clamp comes before the cast because converting an out-of-range float
        // to a byte is undefined; a full 255 becomes 255.5 here.
        target_->setOpacity(static_cast<uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f)));
    }
}
Action* FadeTo::clone() const {
    return create(static_cast<float>(duration_), end_);
}

FadeIn* FadeIn::create(float duration) {
    return autoreleased(new FadeIn(duration));
}
Action* FadeIn::clone() const {
    return create(static_cast<float>(duration_));
}
FadeOut* FadeOut::create(float duration) {
    return autoreleased(new FadeOut(duration));
}
Action* FadeOut::clone() const {
    return create(static_cast<float>(duration_));
}

DelayTime* DelayTime::create(float duration) {
    return autoreleased(new DelayTime(duration));
}
Action* DelayTime::clone() const {
    return create(static_cast<float>(duration_));
}

// --- composition ---

Sequence* Sequence::create(std::initializer_list<Action*> actions) {
    return create(std::vector<Action*>(actions));
}

// A null entry asserts in debug builds and is left out when asserts are off. An empty list is
// valid: step then returns its whole dt.
Sequence* Sequence::create(const std::vector<Action*>& actions) {
    auto* sequence = new Sequence();
    for (Action* action : actions) {
        assert(action != nullptr && "Sequence::create: actions must not be null");
        if (action != nullptr) {
            sequence->actions_.emplace_back(action);
        }
    }
    return autoreleased(sequence);
}

// Starts only the first child. The others start when their turn comes, so they read the node's
// values at that moment.
void Sequence::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    index_ = 0;
    if (!actions_.empty()) {
        actions_[0]->startWithTarget(target);
    }
}

// Feeds the leftover of each finished child to the next within the same frame. With children of
// 0.2 s and 0.3 s and dt 0.25, the first uses 0.2 and the second starts and advances by 0.05.
// Instant children return all their time, so several can run in one frame.
double Sequence::step(double dt) {
    // The step of the last running action may stop this sequence (e.g. a call
    // that stops all actions of the node): keep ourselves alive meanwhile.
    RefPtr<Action> keep(this);
    while (index_ < actions_.size()) {
        Action* current = actions_[index_];
        dt = current->step(dt);
        if (target_ == nullptr) {
            return 0; // stopped from inside
        }
        if (!current->isDone()) {
            return 0;
        }
        ++index_;
        if (index_ < actions_.size()) {
            actions_[index_]->startWithTarget(target_);
        }
    }
    return dt;
}

// Only the child at index_ has been started and not finished; past the end there is none to stop.
void Sequence::stop() {
    if (index_ < actions_.size()) {
        actions_[index_]->stop();
    }
    Action::stop();
}

double Sequence::duration() const {
    double total = 0;
    for (const auto& action : actions_) {
        total += action->duration();
    }
    return total;
}

// Copies the children too, since each holds its own progress and target and cannot be shared by
// two running sequences.
Action* Sequence::clone() const {
    std::vector<Action*> copies;
    for (const auto& action : actions_) {
        copies.push_back(action->clone());
    }
    return create(copies);
}

Spawn* Spawn::create(std::initializer_list<Action*> actions) {
    return create(std::vector<Action*>(actions));
}

Spawn* Spawn::create(const std::vector<Action*>& actions) {
    auto* spawn = new Spawn();
    for (Action* action : actions) {
        assert(action != nullptr && "Spawn::create: actions must not be null");
        if (action != nullptr) {
            spawn->actions_.emplace_back(action);
        }
    }
    return autoreleased(spawn);
}

void Spawn::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    for (auto& action : actions_) {
        action->startWithTarget(target);
    }
}

double Spawn::step(double dt) {
    RefPtr<Action> keep(this);
    double leftover = dt;
    for (auto& action : actions_) {
        if (!action->isDone()) {
            leftover = std::min(leftover, action->step(dt));
            if (target_ == nullptr) {
                return 0;
            }
        }
    }
    return isDone() ? leftover : 0;
}

bool Spawn::isDone() const {
    // True for an empty list, so an empty Spawn counts as done and hands back its whole dt.
    return std::all_of(actions_.begin(), actions_.end(), [](const RefPtr<Action>& a) { return a->isDone(); });
}

void Spawn::stop() {
    for (auto& action : actions_) {
        if (!action->isDone()) {
            action->stop();
        }
    }
    Action::stop();
}

double Spawn::duration() const {
    double longest = 0;
    for (const auto& action : actions_) {
        longest = std::max(longest, action->duration());
    }
    return longest;
}

Action* Spawn::clone() const {
    std::vector<Action*> copies;
    for (const auto& action : actions_) {
        copies.push_back(action->clone());
    }
    return create(copies);
}

Repeat* Repeat::create(Action* action, unsigned times) {
    assert(action != nullptr && "Repeat::create: action must not be null");
    return autoreleased(new Repeat(action, times));
}

// With zero repetitions the inner action is not started, and step and stop leave it alone through
// the same count_ test.
void Repeat::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    count_ = 0;
    if (times_ > 0) {
        inner_->startWithTarget(target);
    }
}

// Runs as many rounds as dt covers. With a 0.2 s inner action, three repetitions and dt 0.5, two
// rounds finish with about 0.1 left, and the third starts and advances by that.
double Repeat::step(double dt) {
    RefPtr<Action> keep(this);
    while (count_ < times_) {
        dt = inner_->step(dt);
        if (target_ == nullptr) {
            return 0;
        }
        if (!inner_->isDone()) {
            return 0;
        }
        // Counted before the restart, so after the last round count_ equals times_ and stop does
        // not touch the finished inner action.
        ++count_;
        if (count_ < times_) {
            inner_->startWithTarget(target_);
            // An instant inner action repeats within the frame; a timed one needs time left.
            if (dt <= 0 && inner_->duration() > 0) {
                return 0;
            }
        }
    }
    return dt;
}

void Repeat::stop() {
    if (count_ < times_) {
        inner_->stop();
    }
    Action::stop();
}

double Repeat::duration() const {
    return inner_->duration() * times_;
}

Action* Repeat::clone() const {
    return create(inner_->clone(), times_);
}

RepeatForever* RepeatForever::create(Action* action) {
    assert(action != nullptr && "RepeatForever::create: action must not be null");
    return autoreleased(new RepeatForever(action));
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    inner_->startWithTarget(target);
}

// Returns 0 on each path, since an endless action has no time to pass on. With a 0.2 s inner
// action and dt 0.5 it completes two rounds and goes about 0.1 s into the third.
double RepeatForever::step(double dt) {
    RefPtr<Action> keep(this);
    bool zeroLength = inner_->duration() <= 0;
    while (true) {
        dt = inner_->step(dt);
        if (target_ == nullptr || !inner_->isDone()) {
            return 0;
        }
        // Restarted before the time check, so the inner action is ready for the next frame and has
        // read the node's values as this round left them.
        inner_->startWithTarget(target_);
        // A zero-length inner action hands back all of dt, so without this test the loop would
        // never end; it runs once per frame instead.
        if (zeroLength || dt <= 0) {
            return 0;
        }
    }
}

void RepeatForever::stop() {
    inner_->stop();
    Action::stop();
}

double RepeatForever::duration() const {
    // Infinity carries through the sum in Sequence and the maximum in Spawn, so a composite
    // holding this action also reports an endless duration.
    return std::numeric_limits<double>::infinity();
}

Action* RepeatForever::clone() const {
    return create(inner_->clone());
}

// --- instant actions ---

CallFunc* CallFunc::create(std::function<void()> function) {
    return autoreleased(new CallFunc(std::move(function)));
}
void CallFunc::execute() {
    // Calling an empty std::function throws, so an empty one is treated as nothing to do.
    if (function_) {
        function_();
    }
}
Action* CallFunc::clone() const {
    // Copies the function with its captures: values are duplicated, while captured pointers and
    // references lead to the same objects.
    return create(function_);
}

Show* Show::create() {
    return autoreleased(new Show());
}
void Show::execute() {
    if (target_ != nullptr) {
        target_->setVisible(true);
    }
}

Hide* Hide::create() {
    return autoreleased(new Hide());
}
void Hide::execute() {
    if (target_ != nullptr) {
        target_->setVisible(false);
    }
}

RemoveSelf* RemoveSelf::create() {
    return autoreleased(new RemoveSelf());
}
void RemoveSelf::execute() {
    if (target_ != nullptr) {
        // This may drop the parent's reference to the node; when run from ActionManager::tick, the
        // reference held there keeps the node alive until its actions are through.
        target_->removeFromParent();
    }
}

// --- manager ---

void ActionManager::addAction(Action* action, Node* target) {
    // entries_ maps a node to its actions and order_ lists the nodes in the order they are ticked.
    // A node enters order_ only together with a new entry, so it is listed once.
    auto [it, inserted] = entries_.try_emplace(target);
    if (inserted) {
        order_.push_back(target);
    }
    // Stored before it is started, so the list already holds a reference while startWithTarget
    // runs.
    it->second.actions.emplace_back(action);
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action) {
    if (action == nullptr) {
        return;
    }
    // The list is found through the action's own target, so this lookup has to come before stop.
    auto it = entries_.find(action->getTarget());
    if (it == entries_.end()) {
        return;
    }
    auto& list = it->second.actions;
    auto found = std::find(list.begin(), list.end(), action);
    if (found != list.end()) {
        // The list may hold the last reference; this one keeps the action alive for the stop call
        // after the erase.
        RefPtr<Action> keep(action);
        list.erase(found);
        action->stop();
    }
}

void ActionManager::removeAllActions(const Node* target) {
    auto it = entries_.find(target);
    if (it == entries_.end()) {
        return;
    }
    // Takes the list out before stopping anything, so calls back into the manager from stop do not
    // disturb this loop. The empty entry stays until the end of a tick.
    std::vector<RefPtr<Action>> removed = std::move(it->second.actions);
    it->second.actions.clear();
    for (auto& action : removed) {
        action->stop();
    }
}

void ActionManager::removeActionByTag(int tag, const Node* target) {
    if (Action* action = getActionByTag(tag, target)) {
        removeAction(action);
    }
}

void ActionManager::resetForTesting() {
    // Drops the actions without calling stop on them.
    entries_.clear();
    order_.clear();
}

void ActionManager::removeAllActionsByTag(int tag, const Node* target) {
    // Searches from the start each time, because a removal changes the list.
    while (Action* action = getActionByTag(tag, target)) {
        removeAction(action);
    }
}

// Returns the earliest added match, without retaining it for the caller.
Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    auto it = entries_.find(target);
    if (it == entries_.end()) {
        return nullptr;
    }
    for (const auto& action : it->second.actions) {
        if (action->getTag() == tag) {
            return action.get();
        }
    }
    return nullptr;
}

size_t ActionManager::runningActionCount(const Node* target) const {
    auto it = entries_.find(target);
    // Counts the actions added directly: a Sequence is one, whatever it contains.
    return it == entries_.end() ? 0 : it->second.actions.size();
}

void ActionManager::tick(float dt) {
    // Snapshot of the nodes; actions added this frame start counting next frame.
    std::vector<Node*> nodes = order_;
    std::vector<RefPtr<Action>> actions;
    for (Node* node : nodes) {
        auto it = entries_.find(node);
        // The order of the tests matters: order_ holds plain pointers, so the node is only
        // dereferenced once its list is known to hold actions.
        if (it == entries_.end() || it->second.actions.empty() || !node->isRunning() || node->isPaused()) {
            continue;
        }
        RefPtr<Node> keep(node);
        // The copy holds references, so actions may add or remove others, or themselves, while the
        // loop runs.
        actions.assign(it->second.actions.begin(), it->second.actions.end());
        for (RefPtr<Action>& action : actions) {
            // Skip actions removed by an earlier action of this frame.
            auto entry = entries_.find(node);
            if (entry == entries_.end()) {
                break;
            }
            auto& list = entry->second.actions;
            if (std::find(list.begin(), list.end(), action) == list.end()) {
                continue;
            }
            action->step(dt);
            if (action->isDone()) {
                // Looked up again because the step can run callbacks that change entries_ and the
                // list, which may invalidate what was found before it.
                auto again = entries_.find(node);
                if (again != entries_.end()) {
                    auto& current = again->second.actions;
                    auto found = std::find(current.begin(), current.end(), action);
                    if (found != current.end()) {
                        current.erase(found);
                        action->stop();
                    }
                }
            }
        }
    }
    // Forget nodes without actions.
    std::erase_if(order_, [this](Node* node) {
        auto it = entries_.find(node);
        if (it == entries_.end()) {
            return true;
        }
        // The entry and its place in order_ go together. If the entry stayed alone, addAction
        // would find it, not list the node again, and its actions would not be ticked.
        if (it->second.actions.empty()) {
            entries_.erase(it);
            return true;
        }
        return false;
    });
}

} // namespace engine
