/*
 * Turns the nodes a tap could press into an ordered list and moves a highlight through it. collect
 * walks the tree under a scope and sorts what it finds by screen position; refresh and move call
 * it afresh each time, because scrolling or disabling nodes changes the answer. Their choice goes
 * to focus, which has setRing move the highlight and stores the target under its scope so that
 * refresh can return to it. A Button shows its own highlight, while another kind of node gets a
 * FocusRing in the running scene.
 */
#include "engine/focus.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/menu.h"
#include "engine/renderer.h"
#include "engine/scroll_view.h"
#include "engine/stage.h"
#include "engine/table_view.h"

namespace engine {
namespace {

struct Candidate {
    Node* button;
    Vec2 centre;
    float height;
};

// World-space box of `node`'s content.
Rect worldBox(const Node* node) {
    const Size size = node->getContentSize();
    const Vec2 a = node->convertToWorldSpace({0, 0});
    const Vec2 b = node->convertToWorldSpace({size.width, size.height});
    // A mirrored node swaps the two corners, so the minimum and the absolute difference keep the
    // size from going negative.
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

bool contains(const Rect& r, Vec2 p) {
    return p.x >= r.origin.x && p.y >= r.origin.y && p.x <= r.origin.x + r.size.width &&
           p.y <= r.origin.y + r.size.height;
}

bool pressableItself(Node* node) {
    if (auto* button = dynamic_cast<Button*>(node)) {
        return button->isFocusable() && button->isEnabled();
    }
    if (auto* item = dynamic_cast<MenuItem*>(node)) {
        auto* menu = dynamic_cast<Menu*>(item->getParent());
        return item->isEnabled() && menu != nullptr && menu->isEnabled();
    }
    return false;
}

// Appends what a tap could press under `node`; `clips` are the world boxes of the clipping
// ancestors on the way down.
void gather(Node* node, std::vector<Rect>& clips, std::vector<Candidate>& out) {
    for (Node* child : node->getChildren()) {
        if (!child->isVisible() || !child->isRunning()) {
            continue;
        }
        auto add = [&](Node* target) {
            const Rect box = worldBox(target);
            const Vec2 centre{box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2};
            // The centre decides: a half-covered node still counts while its centre lies within
            // every clip box, edges included.
            if (std::all_of(clips.begin(), clips.end(),
                            [&](const Rect& clip) { return contains(clip, centre); })) {
                out.push_back({target, centre, box.size.height});
            }
        };
        if (pressableItself(child)) {
            add(child);
        }
        const bool clip = child->clipsChildren();
        if (clip) {
            // Pushed after the node itself was tested, so a clipping node limits its descendants
            // but not itself.
            clips.push_back(worldBox(child));
        }
        const size_t before = out.size();
        gather(child, clips, out);
        if (clip) {
            clips.pop_back();
        }
        // A table's row is pressed as a whole unless it holds buttons of its own.
        if (dynamic_cast<TableViewCell*>(child) != nullptr && out.size() == before) {
            add(child);
        }
    }
}

// A rounded ring over the scene round another node's box.
class FocusRing : public Node {
public:
    static FocusRing* create() { return autoreleased(new FocusRing()); }
    RefPtr<Node> target;

    void draw(Renderer& renderer, const DrawState& state) override {
        if (!target || !target->isRunning()) {
            return;
        }
        const Rect world = worldBox(target.get());
        const Vec2 a = convertToNodeSpace(world.origin);
        const Vec2 b =
            convertToNodeSpace({world.origin.x + world.size.width, world.origin.y + world.size.height});
        drawFocusRingAround(renderer, state, Rect(a.x, a.y, b.x - a.x, b.y - a.y));
    }
};

// The nearest scroll view holding `node`, or null.
ScrollView* scrollViewOf(const Node* node) {
    for (Node* up = node != nullptr ? node->getParent() : nullptr; up != nullptr; up = up->getParent()) {
        if (auto* view = dynamic_cast<ScrollView*>(up)) {
            return view;
        }
    }
    return nullptr;
}

long indexOf(const std::vector<Node*>& chain, const Node* button) {
    auto it = std::find(chain.begin(), chain.end(), button);
    return it == chain.end() ? -1 : static_cast<long>(it - chain.begin());
}

} // namespace

FocusChain::FocusChain() = default;

FocusChain::~FocusChain() {
    clear();
}

std::vector<Node*> FocusChain::collect(Node* scope) {
    std::vector<Candidate> found;
    if (scope == nullptr || !scope->isRunning() || !scope->isVisibleInTree()) {
        return {};
    }
    const Stage& stage = Stage::instance();
    std::vector<Rect> clips{Rect(stage.getVisibleOrigin(), stage.getVisibleSize())};
    gather(scope, clips, found);
    // Rows from the top down, then left to right within a row.
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b) { return a.centre.y > b.centre.y; });
    std::vector<Node*> chain;
    chain.reserve(found.size());
    for (size_t start = 0; start < found.size();) {
        size_t end = start + 1;
        // A row is measured from its topmost centre, within half the smaller height. With heights
        // of 40 the limit is 20: centres at 300 and 285 share a row, while 270 is 30 below the
        // first and starts the next. Measuring from the first keeps a slanting line of buttons
        // from merging into one row.
        while (end < found.size() && found[start].centre.y - found[end].centre.y <
                                         0.5f * std::min(found[start].height, found[end].height)) {
            ++end;
        }
        std::stable_sort(found.begin() + static_cast<long>(start), found.begin() + static_cast<long>(end),
                         [](const Candidate& a, const Candidate& b) { return a.centre.x < b.centre.x; });
        for (size_t i = start; i < end; ++i) {
            chain.push_back(found[i].button);
        }
        start = end;
    }
    return chain;
}

void FocusChain::setRing(Node* target) {
    // focused_ still names the previous target here, so its highlight goes off before the
    // assignment below.
    if (auto* old = dynamic_cast<Button*>(focused_.get())) {
        old->setFocused(false);
    }
    focused_ = target;
    auto* button = dynamic_cast<Button*>(target);
    if (button != nullptr) {
        button->setFocused(shown_);
    }
    Scene* scene = Stage::instance().getRunningScene();
    if (target == nullptr || button != nullptr || scene == nullptr) {
        if (ring_) {
            ring_->removeFromParent();
            ring_ = nullptr;
        }
        return;
    }
    // A ring left in another scene would not be drawn with the running one, so a new one is made.
    if (!ring_ || ring_->getParent() != scene) {
        if (ring_) {
            ring_->removeFromParent();
        }
        ring_ = FocusRing::create();
        scene->addChild(ring_.get(), std::numeric_limits<int>::max());
    }
    static_cast<FocusRing*>(ring_.get())->target = target;
    ring_->setVisible(shown_);
    markFrameDirty();
}

void FocusChain::setRingShown(bool shown) {
    if (shown == shown_) {
        return;
    }
    shown_ = shown;
    if (auto* button = dynamic_cast<Button*>(focused_.get())) {
        button->setFocused(shown);
    }
    if (ring_) {
        ring_->setVisible(shown);
    }
}

void FocusChain::focus(Node* scope, Node* target) {
    // The same target is skipped unless the ring has lost its parent, when setRing has to attach a
    // new one.
    if (target != focused_.get() || (ring_ && ring_->getParent() == nullptr)) {
        setRing(target);
    }
    // Leaves at most one entry per scope and lets go of scopes that stopped running. With a null
    // target the scope is simply forgotten.
    std::erase_if(remembered_,
                  [&](const Remembered& r) { return !r.scope->isRunning() || r.scope == scope; });
    if (scope != nullptr && target != nullptr) {
        remembered_.push_back({RefPtr<Node>(scope), RefPtr<Node>(target)});
    }
}

void FocusChain::clear() {
    setRing(nullptr);
    remembered_.clear();
}

void FocusChain::refresh(Node* scope, Node* preferred) {
    const std::vector<Node*> chain = collect(scope);
    if (chain.empty()) {
        setRing(nullptr);
        return;
    }
    // The current target wins while it is in the chain, then the one remembered for this scope,
    // then `preferred`, then the first.
    if (indexOf(chain, focused_.get()) >= 0) {
        return;
    }
    for (const Remembered& r : remembered_) {
        if (r.scope == scope && indexOf(chain, r.target.get()) >= 0) {
            // focus erases this very entry from remembered_, so `r` is invalid afterwards and the
            // loop must end here.
            focus(scope, r.target.get());
            return;
        }
    }
    focus(scope, indexOf(chain, preferred) >= 0 ? preferred : chain.front());
}

void FocusChain::move(Node* scope, int step) {
    std::vector<Node*> chain = collect(scope);
    if (chain.empty() || step == 0) {
        refresh(scope, nullptr);
        return;
    }
    long at = indexOf(chain, focused_.get());
    if (at < 0) {
        focus(scope, chain.front());
        return;
    }
    const int direction = step > 0 ? 1 : -1;
    // One stop at a time, because each may scroll a view and rebuild the chain.
    for (int i = 0; i != step; i += direction) {
        Node* current = chain[static_cast<size_t>(at)];
        ScrollView* view = scrollViewOf(current);
        const long next = at + direction;
        const bool leavesView = next < 0 || next >= static_cast<long>(chain.size()) ||
                                scrollViewOf(chain[static_cast<size_t>(next)]) != view;
        // Leaving a scroll view that has more to show: scroll it, and take its next button.
        if (view != nullptr && leavesView && view->scrollForFocus(direction)) {
            RefPtr<Node> keep(current);
            chain = collect(scope);
            at = indexOf(chain, current);
            std::vector<long> inView;
            for (size_t j = 0; j < chain.size(); ++j) {
                if (scrollViewOf(chain[j]) == view) {
                    inView.push_back(static_cast<long>(j));
                }
            }
            if (!inView.empty()) {
                // If the current button is no longer in the chain, the view's first button is
                // taken going forward, its last going back.
                long pick = at >= 0 ? at : (direction > 0 ? inView.front() : inView.back());
                for (long j : inView) {
                    // inView ascends, so forward stops at the first index past `at`, while
                    // backward runs on to the last one before it. With 2, 3, 4, 5 and `at` 4,
                    // forward picks 5 and backward 3.
                    if (at >= 0 && (direction > 0 ? j > at : j < at)) {
                        pick = j;
                        if (direction > 0) {
                            break;
                        }
                    }
                }
                at = pick;
                continue;
            }
            if (at < 0) {
                at = 0;
                continue;
            }
        }
        const long size = static_cast<long>(chain.size());
        // Wraps at both ends. With five stops, 4 + 1 gives 0; going back from 0, -1 % 5 stays -1
        // in C++, so adding 5 before the second remainder gives 4.
        at = ((next % size) + size) % size;
    }
    focus(scope, chain[static_cast<size_t>(at)]);
}

} // namespace engine
