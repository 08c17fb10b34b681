/*
 * Runs a table of equal rows inside a live scene and checks which rows it asks for, where it puts
 * them and what touches do to it. The data source logs each row requested and each cell newly
 * created, which tells reuse apart from creation. Touches enter through the stage's input
 * dispatcher in world coordinates, so they take the same path to the table or to a button in a
 * cell.
 */
#include "engine/button.h"
#include "engine/table_view.h"

#include <gtest/gtest.h>

#include "draw_fixture.h"

using namespace engine;

namespace {

// Plays both data source and delegate. It never gives a cell its index, so the indices in
// `touched` are those the table assigned.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    size_t count = 100;
    float height = 50;
    std::vector<size_t> requested;
    std::vector<size_t> touched;
    int created = 0;

    size_t numberOfCellsInTableView(TableView*) override { return count; }
    Size tableCellSizeForIndex(TableView*, size_t) override { return {200, height}; }
    TableViewCell* tableCellAtIndex(TableView* table, size_t idx) override {
        requested.push_back(idx);
        // A cell that scrolled out of view comes back here; null means that none is free and one
        // must be made. `created` thus counts the cells in existence, not the rows shown.
        TableViewCell* cell = table->dequeueCell();
        if (cell == nullptr) {
            cell = TableViewCell::create();
            cell->setContentSize({200, height});
            ++created;
        }
        return cell;
    }
    void tableCellTouched(TableView*, TableViewCell* cell) override { touched.push_back(cell->getIdx()); }
};

class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene_ = Scene::create();
        Stage::instance().runWithScene(scene_.get());
        table_ = TableView::create(&rows_, {200, 300});
        table_->setDelegate(&rows_);
        table_->setPosition(50, 100);
        scene_->addChild(table_);
    }

    // Members are destroyed in reverse order, so scene_ gives up its reference while rows_, which
    // the table points to, still exists.
    Rows rows_;
    RefPtr<Scene> scene_;
    TableView* table_ = nullptr;
    InputDispatcher& input_ = Stage::instance().getInput();
};

// The view is 300 high and a row 50, so six rows fit. Row n starts out at y = 300 - 50 * (n + 1):
// 250 for row 0 and 0 for row 5.
TEST_F(TableViewTest, RequestsOnlyTheRowsInViewFilledFromTheTop) {
    EXPECT_EQ(rows_.requested, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
    // Row 0 at the top of the view: its bottom edge 50 below the top.
    EXPECT_FLOAT_EQ(table_->cellAtIndex(0)->getPositionY(), 250);
    EXPECT_FLOAT_EQ(table_->cellAtIndex(5)->getPositionY(), 0);
    EXPECT_FLOAT_EQ(table_->getMaxOffset(), 100 * 50 - 300);

    rows_.requested.clear();
    rows_.count = 3;
    // Three rows are 150 high, less than the view, so there is nothing to scroll and the largest
    // offset is 0 rather than -150.
    table_->reloadData();
    EXPECT_EQ(rows_.requested, (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(rows_.created, 6); // reused the old cells
    EXPECT_EQ(table_->cellAtIndex(3), nullptr);
    EXPECT_FLOAT_EQ(table_->getMaxOffset(), 0);

    rows_.requested.clear();
    rows_.count = 0;
    table_->reloadData();
    EXPECT_TRUE(rows_.requested.empty());
}

TEST_F(TableViewTest, DraggingScrollsReusesCellsAndIsNotATap) {
    rows_.requested.clear();
    // Drag up by 120: rows 2..8 come into view.
    input_.touchBegan({100, 200});
    // Offset 120 shows content from 120 to 420, which is row 2 (100 to 150) to row 8 (400 to 450).
    // Rows 0 and 1 give up their cells while 6, 7 and 8 need one, so a single new cell is made: 6
    // + 1 = 7.
    input_.touchMoved({100, 260});
    input_.touchMoved({100, 320});
    input_.touchEnded({100, 320});
    EXPECT_FLOAT_EQ(table_->getContentOffset(), 120);
    EXPECT_EQ(rows_.requested, (std::vector<size_t>{6, 7, 8}));
    EXPECT_EQ(table_->cellAtIndex(1), nullptr);
    EXPECT_NE(table_->cellAtIndex(8), nullptr);
    EXPECT_EQ(rows_.created, 7);
    EXPECT_TRUE(rows_.touched.empty());

    // Scrolling stops at the ends.
    table_->setContentOffset(-50);
    EXPECT_FLOAT_EQ(table_->getContentOffset(), 0);
    table_->setContentOffset(1e6f);
    EXPECT_FLOAT_EQ(table_->getContentOffset(), table_->getMaxOffset());
    EXPECT_NE(table_->cellAtIndex(99), nullptr);
}

TEST_F(TableViewTest, ATapReportsTheTouchedCell) {
    // World y 380 is 20 below the table's top (100 + 300): row 0. y 260: 140 below: row 2.
    input_.tap({100, 380});
    input_.tap({100, 260});
    input_.tap({300, 260}); // outside the table
    EXPECT_EQ(rows_.touched, (std::vector<size_t>{0, 2}));
    EXPECT_TRUE(table_->clipsChildren());
}

TEST_F(TableViewTest, ADragThatStartsOnAButtonInACellScrollsAndIsNotATap) {
    vexbolt::test::loadDrawAtlas();
    Button* button = Button::create("button normal.png");
    button->setPosition(100, 25);
    std::vector<TouchPhase> phases;
    button->setTouchHandler([&](Button*, TouchPhase phase) { phases.push_back(phase); });
    table_->cellAtIndex(0)->addChild(button);
    // Row 0 spans world y 350..400; the button sits at (150, 375).
    input_.touchBegan({150, 375});
    input_.touchMoved({150, 380}); // within the slop: still the button's
    EXPECT_FLOAT_EQ(table_->getContentOffset(), 0);
    // The move from 375 to 455 takes the touch from the button, which gets Cancelled instead of
    // Ended. The table scrolls by the whole 80, counted from where the touch began and not from
    // where the slop ran out.
    input_.touchMoved({150, 455});
    input_.touchEnded({150, 455});
    EXPECT_FLOAT_EQ(table_->getContentOffset(), 80);
    EXPECT_EQ(phases, (std::vector{TouchPhase::Began, TouchPhase::Moved, TouchPhase::Cancelled}));
    EXPECT_TRUE(rows_.touched.empty());
    EXPECT_FALSE(table_->isDragging());

    // A touch of the table's own that is cancelled is no tap either.
    input_.touchBegan({100, 380});
    input_.touchCancelled();
    EXPECT_TRUE(rows_.touched.empty());
}

} // namespace
