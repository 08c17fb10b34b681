/*
 * Builds the language list on a dimmed panel, supplies its rows on request and turns one tap into
 * one delegate call. init takes the language array and the row size before it loads the table,
 * because the table's callbacks answer from both. A row's button and the table's own touch
 * callback both end in tableCellTouched, which enters the closing state, reports the choice and
 * schedules the removal. A touch outside the panel and the Back key go through close instead, and
 * no choice is reported.
 */
#include "screens/Language.h"

#include "content/LanguageModel.h"
#include "engine/input.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/nine_slice.h"
#include "engine/stage.h"
#include "profile/UserManager.h"
#include "screens/ScreenFit.h"
#include "screens/ScreenKit.h"

namespace vexbolt {
namespace {

constexpr engine::Color4B kBackdrop{0, 0, 0, 150};
// Panel size when its frame is missing, so the list still has room.
constexpr engine::Size kFallbackPanel{520, 560};

} // namespace

Language* Language::create() {
    auto* layer = new Language();
    return engine::createWithInit(layer, layer->init());
}

bool Language::init() {
    engine::Stage& stage = engine::Stage::instance();
    const engine::Size visible = stage.getVisibleSize();
    const engine::Vec2 origin = stage.getVisibleOrigin();
    if (!initOverlay(kBackdrop)) {
        return false;
    }
    languages_ = UserManager::getInstance()->getAllLanguageModel();

    engine::NineSliceSprite* panel = createNineSlice("khung_setting.png");
    // The sprite frame is read only when the art exists; otherwise the panel takes the fallback
    // size.
    panel->setContentSize(hasArt("khung_setting.png") ? panel->getSpriteFrame()->getOriginalSize()
                                                      : kFallbackPanel);
    panel->setAnchorPoint({0.5f, 0.5f});
    panel->setPosition(origin.x + 0.5f * visible.width, origin.y + 0.5f * visible.height);
    addChild(panel);
    panel_ = panel;
    const engine::Size size = panel->getContentSize();

    // Must be set before reloadData, since the size callback and the row builder return or use it.
    // On the 520 x 560 fallback panel a row is 470 x 60 and the table 510 x 476.
    rowSize_ = {size.width - 50, kRowHeight};
    table_ = engine::TableView::create(this, {size.width - 10, 0.85f * size.height});
    table_->setDelegate(this);
    table_->setPosition(25, 25);
    panel->addChild(table_, 2);
    table_->reloadData();
    keepX(panel, 0.5f);
    return true;
}

size_t Language::numberOfCellsInTableView(engine::TableView* table) {
    (void)table;
    return languages_ ? languages_->count() : 0;
}

engine::Size Language::tableCellSizeForIndex(engine::TableView* table, size_t idx) {
    (void)table;
    (void)idx;
    return rowSize_;
}

engine::TableViewCell* Language::tableCellAtIndex(engine::TableView* table, size_t idx) {
    (void)table;
    // Rows are few: each request builds a fresh row, so its colour always follows the current language.
    engine::TableViewCell* cell = engine::TableViewCell::create();
    cell->setTag(static_cast<int>(idx));
    cell->setContentSize(rowSize_);
    // A null array or entry gives an empty cell of the normal row size, so the list keeps its
    // layout.
    auto* language = languages_ ? languages_->objectAt<LanguageModel>(idx) : nullptr;
    if (language == nullptr) {
        return cell;
    }
    LanguageModel* current = UserManager::getInstance()->getCurrentLanguageModel();
    // Languages are matched by ID, not by pointer, so two objects for the same language still
    // count as equal. With no current language every row is plain.
    const bool chosen = current != nullptr && current->getID() == language->getID();
    // The row is a button, so the keyboard's focus reaches it; a tap on it is the table's tap.
    engine::Node* holder = nullptr;
    if (engine::Button* row = createButton(chosen ? "green_label.png" : "label.png")) {
        row->setNineSlice(true);
        // The handler acts on Ended only and passes its own cell, from which tableCellTouched
        // reads the index.
        row->setTouchHandler([this, cell](engine::Button*, engine::TouchPhase phase) {
            if (phase == engine::TouchPhase::Ended) {
                tableCellTouched(table_, cell);
            }
        });
        holder = row;
    } else {
        // Without a button the row is a plain picture under the same size, position and tag, and
        // the tap has to come through the table.
        holder = createNineSlice(chosen ? "green_label.png" : "label.png");
    }
    holder->setContentSize(rowSize_);
    holder->setAnchorPoint({0.5f, 0.5f});
    holder->setPosition(0.5f * rowSize_.width, 0.5f * rowSize_.height);
    holder->setTag(kTagRowBackground);
    cell->addChild(holder);
    if (engine::Label* name = createLabel(language->getName(), 30, engine::TextAlign::Center)) {
        name->setTextColor({0, 0, 0, 255});
        name->setAnchorPoint({0.5f, 0.5f});
        name->setPosition(0.5f * rowSize_.width, 0.5f * rowSize_.height);
        name->setTag(kTagRowLabel);
        holder->addChild(name);
    }
    return cell;
}

void Language::tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) {
    (void)table;
    // Without a delegate a tap neither reports nor closes anything.
    if (delegate_ == nullptr || cell == nullptr || isClosing()) {
        return;
    }
    auto* language = languages_ ? languages_->objectAt<LanguageModel>(cell->getIdx()) : nullptr;
    if (language == nullptr) {
        return;
    }
    // One choice per picker: a second row tapped before it goes is not reported.
    startClosing();
    // The closing state is already set here, so a tap or a close made from inside this callback is
    // ignored.
    delegate_->languageLayerDidChoseLanguage(this, language);
    // close would return false now that closing has started, so the removal is scheduled directly.
    scheduleOnce([this](float) { removeFromParent(); }, kRemoveDelay, kRemoveLayerKey);
}

void Language::onBackdropTouchEnded(const engine::Touch& touch) {
    // The touch is tested in the panel's own coordinates, edges included: on a 520 wide panel x =
    // 520 is inside and x = 521 closes the picker.
    const engine::Vec2 local = panel_->convertToNodeSpace(touch.location);
    const engine::Size size = panel_->getContentSize();
    const bool inside = local.x >= 0 && local.y >= 0 && local.x <= size.width && local.y <= size.height;
    if (!inside) {
        close();
    }
}

bool Language::menuKeyPressed(engine::KeyCode key) {
    if (key != engine::KeyCode::Back) {
        return false;
    }
    // The result is ignored: Back counts as handled even when the picker is already closing.
    close();
    return true;
}

} // namespace vexbolt
