/*
 * Scrolls a vertical list of rows while keeping cells only for the rows in view. reloadData asks
 * the source for the row count and heights and turns them into row tops, and updateCells uses
 * these to find the visible rows. Scrolling, resizing and reloading all lead to updateCells, which
 * recycles cells that left the window and asks the source for missing ones. The source can get
 * recycled cells back through dequeueCell.
 */
#include "engine/table_view.h"

#include <algorithm>
#include <cmath>

#include "engine/stage.h"

namespace engine {

TableViewCell* TableViewCell::create() {
    TableViewCell* cell = new TableViewCell();
    return createWithInit(cell, cell->init());
}

TableView* TableView::create(TableViewDataSource* dataSource, Size viewSize) {
    TableView* table = new TableView();
    if (!table->initWithViewSize(viewSize)) {
        table->release();
        return nullptr;
    }
    table->setDataSource(dataSource);
    table->reloadData();
    return autoreleased(table);
}

bool TableView::initWithViewSize(Size viewSize) {
    initScrollView(viewSize);
    return true;
}

void TableView::setContentSize(Size size) {
    Node::setContentSize(size);
    // The size can be set before the container exists. Afterwards the offset is applied again,
    // since a new height changes both its limit and the visible rows.
    if (container() != nullptr) {
        setContentOffset(offset_);
    }
}

float TableView::getMaxOffset() const {
    return std::max(0.0f, contentHeight_ - getContentSize().height);
}

void TableView::recycle(TableViewCell* cell) {
    // Stored before the removal, so the cell is still held when its parent lets go of it.
    free_.emplace_back(cell);
    cell->removeFromParentAndCleanup(false);
}

// Row heights are read only here, so a changed height needs a reload. The list also returns to its
// top.
void TableView::reloadData() {
    for (TableViewCell* cell : used_) {
        recycle(cell);
    }
    used_.clear();
    tops_.clear();
    heights_.clear();
    count_ = source_ != nullptr ? source_->numberOfCellsInTableView(this) : 0;
    float top = 0;
    for (size_t i = 0; i < count_; ++i) {
        // Negative heights count as 0, which keeps tops_ ascending for the binary search in
        // updateCells. Heights 50, 30 and 40 give tops 0, 50 and 80 and a content height of 120.
        float h = std::max(0.0f, source_->tableCellSizeForIndex(this, i).height);
        tops_.push_back(top);
        heights_.push_back(h);
        top += h;
    }
    contentHeight_ = top;
    offset_ = 0;
    updateCells();
}

TableViewCell* TableView::dequeueCell() {
    if (free_.empty()) {
        return nullptr;
    }
    TableViewCell* cell = free_.back().get();
    // Keeps the cell alive past pop_back, until the pool drains, so the caller has time to add it
    // to the table.
    cell->retain();
    cell->autorelease();
    free_.pop_back();
    return cell;
}

TableViewCell* TableView::cellAtIndex(size_t idx) const {
    for (TableViewCell* cell : used_) {
        if (cell->getIdx() == idx) {
            return cell;
        }
    }
    return nullptr;
}

void TableView::setContentOffset(float offset) {
    markChanged();
    offset_ = clampOffset(offset);
    updateCells();
}

// Moves by half a view per direction step. Returns false when the offset was already at its limit.
bool TableView::scrollForFocus(int direction) {
    const float before = offset_;
    setContentOffset(offset_ + static_cast<float>(direction) * getContentSize().height * 0.5f);
    return offset_ != before;
}

void TableView::updateCells() {
    float viewHeight = getContentSize().height;
    // Rows whose span [top, top + h) meets the window [offset, offset + viewHeight).
    size_t first = static_cast<size_t>(std::upper_bound(tops_.begin(), tops_.end(), offset_) - tops_.begin());
    first = first == 0 ? 0 : first - 1;
    size_t last = first;
    while (last < count_ && tops_[last] < offset_ + viewHeight) {
        ++last;
    }
    // Cells that left the window go to the reuse queue.
    for (size_t i = 0; i < used_.size();) {
        size_t idx = used_[i]->getIdx();
        if (idx < first || idx >= last || tops_[idx] + heights_[idx] <= offset_) {
            recycle(used_[i]);
            // i stays put, since the next cell has moved into this place.
            used_.erase(used_.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    for (size_t idx = first; idx < last && source_ != nullptr; ++idx) {
        if (tops_[idx] + heights_[idx] <= offset_ || heights_[idx] <= 0) {
            continue;
        }
        if (cellAtIndex(idx) == nullptr) {
            TableViewCell* cell = source_->tableCellAtIndex(this, idx);
            if (cell == nullptr) {
                continue;
            }
            cell->setIdx(idx);
            cell->setAnchorPoint({0, 0});
            container()->addChild(cell);
            used_.push_back(cell);
        }
    }
    for (TableViewCell* cell : used_) {
        size_t idx = cell->getIdx();
        // The y axis points up, so rows are placed down from the view's top. With view height 100
        // and offset 60, a row at top 50 and 30 high gets y 80 and reaches 110, its first 10 units
        // out of view.
        cell->setPosition(0, viewHeight + offset_ - tops_[idx] - heights_[idx]);
    }
}

void TableView::dragMoved(const Touch& touch) {
    float dy = dragDistance(touch);
    // Small movements still count as a tap. Once moved_ is set, the list follows the finger even
    // back within the slop.
    if (std::fabs(dy) > kTapSlop) {
        moved_ = true;
    }
    if (moved_) {
        // Dragging up shows rows further down.
        setContentOffset(dragStartOffset() + dy);
    }
}

void TableView::dragEnded(const Touch& touch, bool cancelled) {
    if (cancelled || moved_ || delegate_ == nullptr) {
        return;
    }
    Vec2 local = container()->convertToNodeSpace(touch.location);
    for (TableViewCell* cell : used_) {
        if (cell->getBoundingBox().containsPoint(local)) {
            // The delegate may drop its last reference to the table or reload it, so the table is
            // held and the loop ends right after the call.
            RefPtr<TableView> keep(this);
            delegate_->tableCellTouched(this, cell);
            return;
        }
    }
}

} // namespace engine
