#pragma once

#include <vector>

#include "engine/node.h"
#include "engine/scroll_view.h"

namespace engine {

// A row of a table view. The table positions it; its content is the game's.
class TableViewCell : public Node {
public:
    static TableViewCell* create();
    size_t getIdx() const { return idx_; }
    void setIdx(size_t idx) { idx_ = idx; }

protected:
    TableViewCell() = default;

private:
    size_t idx_ = 0;
};

class TableView;

// Tells the table how many rows it has, how tall each is and what they show.
class TableViewDataSource {
public:
    virtual size_t numberOfCellsInTableView(TableView* table) = 0;
    virtual Size tableCellSizeForIndex(TableView* table, size_t idx) = 0;
    // A cell for row `idx`: `table->dequeueCell()` or a new one (autoreleased).
    virtual TableViewCell* tableCellAtIndex(TableView* table, size_t idx) = 0;

protected:
    ~TableViewDataSource() = default;
};

class TableViewDelegate {
public:
    // A tap (no drag) on a row.
    virtual void tableCellTouched(TableView* table, TableViewCell* cell) = 0;

protected:
    ~TableViewDelegate() = default;
};

// A vertical list filled from the top, scrolled by dragging and clipped to its
// bounds. Only the rows in view exist as cells; rows scrolled out go to a
// reuse queue. Neither the data source nor the delegate is retained.
class TableView : public ScrollView {
public:
    // A touch that moves no further than this is a tap.
    static constexpr float kTapSlop = kTakeOverDistance;

    static TableView* create(TableViewDataSource* dataSource, Size viewSize);
    bool initWithViewSize(Size viewSize);

    void setDataSource(TableViewDataSource* source) { source_ = source; }
    void setDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }
    // Drops every cell, asks the data source again and scrolls back to the top.
    void reloadData();
    // A cell scrolled out of view, ready for reuse, or null.
    TableViewCell* dequeueCell();
    // The cell showing row `idx`, or null when it is not in view.
    TableViewCell* cellAtIndex(size_t idx) const;
    size_t getCellCount() const { return count_; }
    // Scroll distance from the top, 0..maxOffset.
    void setContentOffset(float offset);
    float getContentOffset() const { return offset_; }
    float getMaxOffset() const;
    float getContentHeight() const { return contentHeight_; }

    void setContentSize(Size size) override;
    // Half a view's height down (+1) or up (-1).
    bool scrollForFocus(int direction) override;

protected:
    TableView() : ScrollView(Axis::Vertical) {}

    float minOffset() const override { return 0; }
    float maxOffset() const override { return getMaxOffset(); }
    void dragStarted(bool takenOver) override { moved_ = takenOver; }
    void dragMoved(const Touch& touch) override;
    // Without a move past the tap slop, the end of a touch is a tap on the cell under it.
    void dragEnded(const Touch& touch, bool cancelled) override;

private:
    void updateCells();
    void recycle(TableViewCell* cell);

    TableViewDataSource* source_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    std::vector<float> tops_; // distance of each row's top from the table's top
    std::vector<float> heights_;
    size_t count_ = 0;
    float contentHeight_ = 0;
    std::vector<TableViewCell*> used_; // children of the container
    std::vector<RefPtr<TableViewCell>> free_;
    bool moved_ = false; // the touch went past the tap slop
};

} // namespace engine
