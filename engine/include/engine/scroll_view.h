#pragma once

#include "engine/input.h"
#include "engine/node.h"

namespace engine {

// The shared half of a view that scrolls its content along one axis by
// dragging (PageView, TableView): the container the content lives in, the
// swallowing touch listener, drag tracking and the clamped scroll offset.
//
// A drag starts on a touch inside the view, or is taken over from a button
// inside it (as its TouchInterceptor) once the finger has moved more than
// kTakeOverDistance along the axis; the button's press is then cancelled.
// Subclasses lay out the container and say what a drag moving and ending does.
class ScrollView : public Node, public TouchInterceptor {
public:
    enum class Axis { Horizontal, Vertical };
    static constexpr float kTakeOverDistance = 10.0f;

    bool isDragging() const { return dragging_; }

    bool clipsChildren() const override { return true; }
    // Keyboard focus: scrolls a step towards the content after (`direction` +1) or before (-1)
    // what is shown; false when it cannot scroll that way.
    virtual bool scrollForFocus(int direction) {
        (void)direction;
        return false;
    }
    void onEnter() override;
    void cleanup() override;

    // TouchInterceptor: drags that start on a button inside the view.
    void childTouchBegan(const Touch& touch) override;
    bool childTouchMoved(const Touch& touch) override;
    void childTouchEnded(const Touch& touch) override;
    void childTouchCancelled(const Touch& touch) override;

protected:
    explicit ScrollView(Axis axis) : axis_(axis) {}

    // Anchors the view at its bottom-left, adds the container and sets the size
    // (through setContentSize, so the subclass lays out). Call from the subclass's init.
    void initScrollView(Size size);
    // The node the content is added to; a child of the view.
    Node* container() const { return container_; }

    // The scroll offset clamped to the subclass's range.
    float clampOffset(float offset) const;
    virtual float minOffset() const = 0;
    virtual float maxOffset() const = 0;
    // The offset when the drag started, and how far the finger has moved along
    // the axis since then (node space).
    float dragStartOffset() const { return dragStartOffset_; }
    float dragDistance(const Touch& touch) const;
    // Stops following the finger: the rest of the touch moves nothing.
    void abandonDrag() { dragging_ = false; }

    // False when a touch should not start a drag at all (nothing to scroll).
    virtual bool canDrag() const { return true; }
    // A drag started: `takenOver` when it was taken over from a button.
    virtual void dragStarted(bool takenOver) = 0;
    virtual void dragMoved(const Touch& touch) = 0;
    // The finger left the screen (`cancelled` when the touch was cancelled instead).
    virtual void dragEnded(const Touch& touch, bool cancelled) = 0;

    // The subclass's scroll position, within [minOffset(), maxOffset()] once clamped.
    float offset_ = 0;

private:
    bool touchBegan(const Touch& touch);
    void touchMoved(const Touch& touch);
    void touchEnded(const Touch& touch, bool cancelled);
    void startDrag(const Touch& touch);
    float along(const Touch& touch) const;

    Axis axis_;
    Node* container_ = nullptr; // child
    RefPtr<TouchListener> listener_;
    bool dragging_ = false;
    bool childDrag_ = false; // the drag was taken over from a button
    float dragStart_ = 0;
    float dragStartOffset_ = 0;
};

} // namespace engine
