#pragma once

#include <functional>

#include "engine/node.h"
#include "engine/scroll_view.h"

namespace engine {

// Horizontal pages the size of the view, dragged with a finger and clipped to
// the view. Releasing after a drag longer than the threshold (a fraction of the
// width) turns to the neighbouring page, otherwise the view springs back. The
// page-turned callback runs after every scroll comes to rest, programmatic
// ones included.
class PageView : public ScrollView {
public:
    using PageTurnedCallback = std::function<void(PageView* sender)>;
    static constexpr float kScrollSeconds = 0.3f;

    static PageView* create(Size size);
    bool initWithSize(Size size);

    // The page is sized to the view and placed after the others.
    void addPage(Node* page);
    void removeAllPages();
    size_t getPageCount() const { return pages_.size(); }
    Node* getPage(size_t index) const { return index < pages_.size() ? pages_[index] : nullptr; }
    size_t getCurrentPageIndex() const { return current_; }

    // Fraction of the width a drag must pass to turn the page (default 0.5).
    void setDragThreshold(float fraction) { threshold_ = fraction; }
    float getDragThreshold() const { return threshold_; }
    // Scrolls to `index` (clamped); without animation the callback runs at once.
    void scrollToPage(size_t index, bool animated = true);
    bool isScrolling() const { return scrolling_; }
    void setPageTurnedCallback(PageTurnedCallback callback) { onTurned_ = std::move(callback); }

    void cleanup() override;
    void setContentSize(Size size) override;

protected:
    PageView() : ScrollView(Axis::Horizontal) {}

    // The offset is the container's x: 0 on the first page, minus the width per page.
    float minOffset() const override;
    float maxOffset() const override { return 0; }
    bool canDrag() const override { return !pages_.empty(); }
    void dragStarted(bool takenOver) override;
    void dragMoved(const Touch& touch) override;
    void dragEnded(const Touch& touch, bool cancelled) override;

private:
    void layoutPages();
    void placeContainer(float offset);
    void startScroll(size_t index);
    void scrollStep(float dt);
    void finishScroll();

    std::vector<Node*> pages_; // children of the container
    PageTurnedCallback onTurned_;
    float threshold_ = 0.5f;
    size_t current_ = 0;
    bool scrolling_ = false;
    float scrollFrom_ = 0;
    float scrollTo_ = 0;
    float scrollElapsed_ = 0;
};

} // namespace engine
