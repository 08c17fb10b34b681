#pragma once

#include <vector>

#include "engine/button.h"
#include "engine/node.h"
#include "engine/ref.h"

namespace engine {

// The things a keyboard moves between and the one holding the focus ring. Nothing registers:
// the chain is read from the tree each time, so every button a screen adds takes part.
//
// A scope's chain holds what under it a tap at its centre would press now: focusable, enabled
// buttons, enabled items of an enabled menu, and the rows of a table that hold no such button,
// running and visible, with their centre inside the visible area and inside every ancestor that
// clips its children (a scroll view's hidden rows and pages stay out). Reading order: rows from the
// top down (things whose centres lie within half the smaller one's height share a row), left to
// right in a row. A button draws its own ring; anything else gets a rounded ring drawn over the
// scene round its box.
class FocusChain {
public:
    FocusChain();
    ~FocusChain();
    FocusChain(const FocusChain&) = delete;
    FocusChain& operator=(const FocusChain&) = delete;

    static std::vector<Node*> collect(Node* scope);

    // Keeps the ring on a button of `scope`'s chain. When the focused button left it, the button
    // last focused in this scope gets it back (an overlay closed), else `preferred` when it is in
    // the chain, else the first one. An empty chain or a null scope clears the ring.
    void refresh(Node* scope, Node* preferred);
    // Moves the ring `step` buttons on (+1 next, -1 previous), wrapping round. Past the last
    // button shown in a scroll view that can scroll further, the view scrolls first and the ring
    // goes on to the rows it brought in.
    void move(Node* scope, int step);
    void clear();
    // Whether the ring is drawn (true at first). Hidden, the focus still moves and Enter still
    // presses the focused button; only the ring is not shown.
    void setRingShown(bool shown);
    bool isRingShown() const { return shown_; }
    Node* focused() const { return focused_.get(); }
    // The focused thing when it is a button, else null.
    Button* focusedButton() const { return dynamic_cast<Button*>(focused_.get()); }

private:
    void focus(Node* scope, Node* target);
    void setRing(Node* target);

    struct Remembered {
        RefPtr<Node> scope;
        RefPtr<Node> target;
    };
    RefPtr<Node> focused_;
    RefPtr<Node> ring_; // drawn over the scene for what is not a button
    bool shown_ = true;
    std::vector<Remembered> remembered_;
};

} // namespace engine
