#pragma once

#include "engine/input.h"
#include "engine/ref.h"
#include "engine/table_view.h"
#include "engine/value.h"
#include "screens/LanguageDelegate.h"
#include "screens/OverlayLayer.h"

namespace engine {
class NineSliceSprite;
}

namespace vexbolt {

// The enemy-language picker, an overlay on the mode selection: a black backdrop at alpha 150 with
// a list of the catalogue's languages on a panel ("khung_setting.png"). The current language's row
// is green ("green_label.png"), the others plain ("label.png"). Tapping a row tells the delegate
// and closes the picker 0.2 s later; a touch that ends outside the panel closes it at once.
//
// The caller sets itself as delegate (not owned) and adds the picker at z-order 99.
class Language : public OverlayLayer,
                 public engine::TableViewDataSource,
                 public engine::TableViewDelegate,
                 public engine::MenuKeyHandler {
public:
    static constexpr const char* kRemoveLayerKey = "kRemoveLayer";
    static constexpr float kRemoveDelay = 0.2f;
    // Tags inside a row.
    static constexpr int kTagRowBackground = 10;
    static constexpr int kTagRowLabel = 1;
    static constexpr float kRowHeight = 60;

    // Null only when the layer fails; without its panel frame the list stands on an empty panel.
    static Language* create();
    bool init() override;

    LanguageDelegate* getDelegate() const { return delegate_; }
    void setDelegate(LanguageDelegate* delegate) { delegate_ = delegate; }

    size_t numberOfCellsInTableView(engine::TableView* table) override;
    engine::Size tableCellSizeForIndex(engine::TableView* table, size_t idx) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, size_t idx) override;
    void tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) override;

    // Back closes the picker as a tap outside its panel does.
    bool menuKeyPressed(engine::KeyCode key) override;

    engine::Node* getPanel() const { return panel_; }
    engine::TableView* getTableView() const { return table_; }

protected:
    Language() = default;
    // A touch that ends outside the panel closes the picker.
    void onBackdropTouchEnded(const engine::Touch& touch) override;

private:
    LanguageDelegate* delegate_ = nullptr;
    engine::Node* panel_ = nullptr;      // child
    engine::TableView* table_ = nullptr; // child of the panel
    engine::RefPtr<engine::Array> languages_;
    engine::Size rowSize_;
};

} // namespace vexbolt
