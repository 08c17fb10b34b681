#pragma once

#include <deque>

#include "engine/button.h"
#include "engine/node.h"

// Finding a screen's parts the way a player sees them, for the end-to-end tests.

namespace vexbolt::desktop {

// The first node of type T under `root`, depth first; null when none (or `root` is null).
template <typename T> T* findNode(engine::Node* root) {
    if (root == nullptr) {
        return nullptr;
    }
    for (engine::Node* child : root->getChildren()) {
        if (auto* hit = dynamic_cast<T*>(child)) {
            return hit;
        }
        if (T* hit = findNode<T>(child)) {
            return hit;
        }
    }
    return nullptr;
}

// The visible button with `tag` nearest to `root`, breadth first (so a panel's own button wins
// over a same-tagged one in a status bar on it); null when none.
inline engine::Button* findButton(engine::Node* root, int tag) {
    std::deque<engine::Node*> queue{root};
    while (!queue.empty()) {
        engine::Node* node = queue.front();
        queue.pop_front();
        for (engine::Node* child : node->getChildren()) {
            if (!child->isVisible()) {
                continue;
            }
            if (auto* button = dynamic_cast<engine::Button*>(child);
                button != nullptr && child->getTag() == tag) {
                return button;
            }
            queue.push_back(child);
        }
    }
    return nullptr;
}

} // namespace vexbolt::desktop
