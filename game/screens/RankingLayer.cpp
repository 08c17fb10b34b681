/*
 * Draws the leaderboard overlay and fills it with one of several score lists. A tap or arrow key
 * on a tab leads to setGameMode, which stores the mode and starts a network check; the check's
 * answer in checkInternetDidChecked then sends the request. Top lists come back through the
 * notification bus and the daily board through a callback, and both end in setRankingData, which
 * replaces rows_ and reloads the table. The table then asks this class for its rows. Lists, mode
 * and texts live in the layer rather than in the board, so the board can be torn down and rebuilt
 * for a new width.
 */
#include "screens/RankingLayer.h"

#include <algorithm>
#include <cmath>

#include "Notifications.h"
#include "codec/PayloadCodec.h"
#include "content/GameUtils.h"
#include "content/JSONUtils.h"
#include "content/LanguageModel.h"
#include "engine/files.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/nine_slice.h"
#include "engine/notification.h"
#include "engine/renderer.h"
#include "engine/stage.h"
#include "profile/CheckNetwork.h"
#include "profile/DailyChallenge.h"
#include "profile/ImageHelper.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"
#include "screens/PopupLayer.h"
#include "screens/ScreenFit.h"
#include "screens/ScreenKit.h"
#include "screens/ScreenRouter.h"
#include "services/NativeBridge.h"
#include "services/Tracking.h"

namespace vexbolt {

namespace {

constexpr engine::Color4B kBackdrop{0, 0, 0, 150};
// Counted in characters after percent-decoding, so the limit applies to what the player reads and
// cannot cut an escape such as %20 in half.
constexpr size_t kMaxNameLength = 24;
// Row texts: dark navy, at least 7.8:1 on the green rows and 12:1 on the cream ones.
constexpr engine::Color4B kRowText{29, 37, 71, 255};
// The player's own row: its plate tinted blue.
constexpr engine::Color3B kOwnRowTint{150, 200, 255};

// A round badge behind the rank: gold, silver and bronze for the top three, navy below.
class RankBadge : public engine::Node {
public:
    // The rank counts from zero: 0 is gold, 1 silver, 2 bronze, and 3 and above navy. The content
    // size is the full circle, which lets callers anchor the badge like a picture.
    static RankBadge* create(size_t rank, float diameter) {
        auto* badge = engine::autoreleased(new RankBadge());
        badge->setContentSize({diameter, diameter});
        badge->fill_ = rank == 0   ? engine::Color4B{255, 196, 40, 255}
                       : rank == 1 ? engine::Color4B{205, 210, 222, 255}
                       : rank == 2 ? engine::Color4B{214, 138, 66, 255}
                                   : engine::Color4B{29, 37, 71, 255};
        return badge;
    }
    // Tells navy from the medals by its blue part: navy has 71, gold 40, silver 222 and bronze 66.
    // A new fill colour must keep 71 for navy alone, since the colour of the rank number depends
    // on this answer.
    bool isMedal() const { return fill_.b != 71; }
    // Draws the disc as a fan of 28 triangles around vertex 0, the centre, with the rim in
    // vertices 1 to 28. There is no texture, so the texture coordinates stay zero and the fill
    // colour alone shows.
    void draw(engine::Renderer& renderer, const engine::DrawState& state) override {
        constexpr int kSides = 28;
        const float r = getContentSize().width * 0.5f;
        engine::Vertex vertices[kSides + 1];
        uint16_t indices[kSides * 3];
        vertices[0] = {{r, r}, {0, 0}, fill_};
        for (int i = 0; i < kSides; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / kSides;
            vertices[i + 1] = {{r + r * std::cos(a), r + r * std::sin(a)}, {0, 0}, fill_};
            indices[3 * i] = 0;
            indices[3 * i + 1] = static_cast<uint16_t>(i + 1);
            // The last triangle closes the circle by returning to the first rim vertex: for i = 27
            // the indices are 0, 28, 1. Without the wrap it would read index 29, one past the
            // vertices.
            indices[3 * i + 2] = static_cast<uint16_t>(i + 1 == kSides ? 1 : i + 2);
        }
        renderer.drawTriangles(nullptr, vertices, kSides + 1, indices, kSides * 3, state);
    }

private:
    engine::Color4B fill_;
};

// A nine-slice panel of `frame` sized `size`.
engine::Node* panelOf(const char* frame, engine::Size size) {
    engine::Node* panel = createNineSlice(frame);
    panel->setContentSize(size);
    return panel;
}

} // namespace

RankingLayer* RankingLayer::create() {
    auto* layer = new RankingLayer();
    return engine::createWithInit(layer, layer->init());
}

// Both arrays exist before init runs, so the table's row count and the loops over the tabs need no
// null check. The observer is registered under this object, the key by which the destructor
// removes it.
RankingLayer::RankingLayer() : rows_(engine::Array::create()), tabs_(engine::Array::create()) {
    engine::NotificationBus::instance().addObserver(
        this, notify::kGetTopRanking, [this](engine::RefCounted* object) { onPushNotification(object); });
    CheckNetwork::getInstance()->setDelegate(this);
}

// The bus and the network check both hold plain pointers to this layer, so both must let go of it
// here. The delegate is cleared only while it is still this layer; a leaderboard opened later may
// have taken the place already.
RankingLayer::~RankingLayer() {
    engine::NotificationBus::instance().removeAllObservers(this);
    CheckNetwork* network = CheckNetwork::getInstance();
    if (network->getDelegate() == this) {
        network->setDelegate(nullptr);
    }
}

// The board is built before the layout rule is added because the rule reads board_. The rule
// computes the width with the same formula as buildBoard, so an unchanged screen width compares
// exactly equal and does not start a rebuild.
bool RankingLayer::init() {
    if (!initOverlay(kBackdrop)) {
        return false;
    }
    Tracking::trackScreenName("RankingLayer");
    buildBoard();
    // The board takes the screen's width up to its widest: a resize that changes its width builds it
    // again for the new one, showing what it showed.
    addLayoutRule([this](engine::Node*) {
        if (std::min(engine::Stage::instance().getVisibleSize().width, kMaxBoardWidth) !=
            board_->getContentSize().width) {
            rebuildBoard();
        }
    });
    return true;
}

// Works in three steps: copy what the old board shows, replace the board, put the copies back. The
// copies come first because the table, labels and tabs hang below board_ and may be gone once it
// is removed. The rows need no copy: rows_ belongs to the layer, and reloadData reads them again.
void RankingLayer::rebuildBoard() {
    const bool tableShown = table_->isVisible();
    const std::string status = status_->getString();
    const bool dailyShown = dailyInfo_ != nullptr && dailyInfo_->isVisible();
    const std::string daily = dailyInfo_ != nullptr ? dailyInfo_->getString() : std::string();
    // The shown tab is recognised by being disabled, as setTabEnable leaves it. -1 means no tab
    // has been chosen yet, and then the new tabs all stay enabled.
    int selected = -1;
    for (const auto& object : *tabs_) {
        if (auto* tab = static_cast<engine::Button*>(object.get()); !tab->isEnabled()) {
            selected = tab->getTag();
        }
    }
    board_->removeFromParent();
    // Emptied before building, since buildBoard appends to this array and getTab would otherwise
    // find the old buttons first.
    tabs_->clear();
    buildBoard();
    table_->reloadData();
    table_->setVisible(tableShown);
    showStatus(status.c_str());
    if (dailyInfo_ != nullptr) {
        dailyInfo_->setString(daily);
        dailyInfo_->setVisible(dailyShown);
    }
    if (selected >= 0) {
        setTabEnable(selected);
    }
}

// Lays everything out in fractions of the board, so the parts keep their proportions at different
// sizes. It overwrites table_, status_, dailyInfo_ and rowSize_ and appends to tabs_, which must
// be empty on entry. A button whose picture is unavailable is skipped and the rest is still
// placed.
void RankingLayer::buildBoard() {
    engine::Stage& stage = engine::Stage::instance();
    const engine::Size visible = stage.getVisibleSize();
    const engine::Vec2 origin = stage.getVisibleOrigin();
    engine::Node* board = panelOf("bg_board.png", {std::min(visible.width, kMaxBoardWidth), visible.height});
    board_ = board;
    board->setAnchorPoint({0.5f, 0.5f});
    board->setPosition(origin.x + 0.5f * visible.width, origin.y + 0.5f * visible.height);
    addChild(board);
    const engine::Size boardSize = board->getContentSize();
    addSprite(board, "HIGH SCORE.png", {0.5f, 1}, {0.5f * boardSize.width, 0.99f * boardSize.height});

    // With its top edge at 0.85 and a height of 0.7, the inner panel ends at 0.15 of the board's
    // height. On a board 1000 high it covers 150 to 850, leaving the top for the title and DAILY
    // and the bottom for the buttons and the daily line.
    const engine::Size innerSize{0.87f * boardSize.width, 0.7f * boardSize.height};
    engine::Node* inner = panelOf("bg_highscore.png", innerSize);
    inner->setAnchorPoint({0.5f, 1});
    inner->setPosition(0.5f * boardSize.width, 0.85f * boardSize.height);
    board->addChild(inner);

    auto handler = tapHandler([this](engine::Button* sender) { onClickItem(sender); });
    auto makeTab = [&](const char* on, const char* off, int tag) {
        // The tab shown is drawn bright (its "on" picture, as the held look), the others dim.
        engine::Button* tab = createButton(off, on, on);
        if (tab == nullptr) {
            return tab;
        }
        tab->setTag(tag);
        tab->setTouchHandler(handler);
        inner->addChild(tab);
        tabs_->add(tab);
        return tab;
    };
    engine::Button* timeAttack = makeTab("bt_timeattack_on.png", "bt_timeattack_off.png", kTagTimeAttack);
    const float tabY = 0.962f * innerSize.height;
    // Half the middle tab's width is the distance from the centre to each neighbour's near edge,
    // so the three touch without overlapping. If the middle tab is absent it is 0 and the other
    // two meet at the centre.
    float halfTab = timeAttack != nullptr ? 0.5f * timeAttack->getContentSize().width : 0;
    if (timeAttack != nullptr) {
        timeAttack->setAnchorPoint({0.5f, 1});
        timeAttack->setPosition(0.5f * innerSize.width, tabY);
    }
    if (engine::Button* normal = makeTab("bt_normal_on.png", "bt_normal_off.png", kTagNormal)) {
        normal->setAnchorPoint({1, 1});
        normal->setPosition(0.5f * innerSize.width - halfTab, tabY);
    }
    if (engine::Button* speed = makeTab("typingspeed_on.png", "typingspeed_off.png", kTagSpeed)) {
        speed->setAnchorPoint({0, 1});
        speed->setPosition(0.5f * innerSize.width + halfTab, tabY);
    }
    // The three tabs stay inside the panel: on a narrow board they are drawn smaller, still abreast.
    float tabsWidth = 0;
    for (const auto& object : *tabs_) {
        tabsWidth += static_cast<engine::Button*>(object.get())->getContentSize().width;
    }
    // Example: three tabs of 200 on a panel 522 wide need 600 but have 498, so the scale is 0.83
    // and halfTab drops from 100 to 83. The side tabs are placed again because their first
    // positions used the unscaled width.
    float tabScale = 1;
    if (const float room = innerSize.width - 24; tabsWidth > room && tabsWidth > 0) {
        const float scale = room / tabsWidth;
        tabScale = scale;
        halfTab *= scale;
        // DAILY is not in tabs_ yet at this point, so it neither counts towards the width nor gets
        // moved into this row. Adding it earlier would do both.
        for (const auto& object : *tabs_) {
            auto* tab = static_cast<engine::Button*>(object.get());
            tab->setScale(scale);
            const float x = tab->getTag() == kTagNormal  ? 0.5f * innerSize.width - halfTab
                            : tab->getTag() == kTagSpeed ? 0.5f * innerSize.width + halfTab
                                                         : 0.5f * innerSize.width;
            tab->setPosition(x, tabY);
        }
    }

    // Set before the table is created, because tableCellSizeForIndex hands this size to the table.
    // Rows are a little narrower than the table, and tableCellAtIndex centres them in it.
    rowSize_ = {0.9f * (innerSize.width - 5), kRowHeight};
    table_ = engine::TableView::create(this, {innerSize.width - 10, 0.82f * innerSize.height});
    table_->setDelegate(this);
    table_->setPosition(5, 28);
    inner->addChild(table_, 2);
    status_ = createLabel("", 32, engine::TextAlign::Center, 0.8f * innerSize.width);
    status_->setPosition(0.5f * innerSize.width, 0.5f * innerSize.height);
    status_->setVisible(false);
    inner->addChild(status_, 3);

    // DAILY stands above the other tabs, between the title and the list.
    if (engine::Button* daily = createButton("bt_daily_off.png", "bt_daily_on.png", "bt_daily_on.png")) {
        // This button is a child of the board, not of the inner panel, so it is positioned in
        // board coordinates just above the panel's top edge.
        daily->setTag(kTagDaily);
        daily->setTouchHandler(handler);
        daily->setAnchorPoint({0.5f, 0});
        daily->setPosition(inner->getPositionX(), 0.85f * boardSize.height + 4);
        daily->setScale(tabScale); // drawn as small as the tabs under it
        board->addChild(daily);
        // Being in the array lets getTab and setTabEnable treat it like the other three, and lets
        // rebuildBoard restore it as the chosen tab.
        tabs_->add(daily);
    }

    engine::Button* backButton = nullptr;
    // Back ends 10 left of the centre and share starts 10 right of it, a gap of 20 whatever their
    // widths. Neither goes into tabs_, so setTabEnable leaves them enabled.
    if (engine::Button* back = addButton(board, "bt_back.png", kTagBack, handler)) {
        backButton = back;
        back->setAnchorPoint({1, 0});
        back->setPosition(0.5f * boardSize.width - 10, 0.05f * boardSize.height);
        back->setKeyRole(engine::Button::KeyRole::Cancel);
    }
    if (engine::Button* share = addButton(board, "bt_share2.png", kTagShare, handler)) {
        share->setAnchorPoint({0, 0});
        share->setPosition(0.5f * boardSize.width + 10, 0.05f * boardSize.height);
    }
    // The daily board's line stands between the list and the buttons.
    dailyInfo_ = createLabel("", 26, engine::TextAlign::Center);
    if (dailyInfo_ != nullptr) {
        // The line is centred in the gap between the top of the buttons and the bottom of the
        // inner panel. On a board 1000 high with a back button 60 high, that is halfway between
        // 110 and 150, at 130.
        const float buttonsTop =
            0.05f * boardSize.height + (backButton != nullptr ? backButton->getContentSize().height : 0);
        dailyInfo_->setTag(kTagDailyInfo);
        dailyInfo_->setAnchorPoint({0.5f, 0.5f});
        dailyInfo_->setPosition(0.5f * boardSize.width, 0.5f * (buttonsTop + 0.15f * boardSize.height));
        dailyInfo_->setVisible(false);
        board->addChild(dailyInfo_);
    }
    // The board's art cannot be narrower than its frame: on a narrower screen it is shown smaller.
    keepX(board, 0.5f);
    keepFitting(board);
}

// Searches the tabs alone, so the tags of share and back give null, as does a tab that could not
// be built.
engine::Button* RankingLayer::getTab(int tag) const {
    for (const auto& object : *tabs_) {
        auto* tab = static_cast<engine::Button*>(object.get());
        if (tab->getTag() == tag) {
            return tab;
        }
    }
    return nullptr;
}

// Returns true for both arrow keys even when there is no tab on that side, so the key counts as
// handled. From Normal, Left looks for tag 0 and finds nothing; from typing speed, Right looks for
// tag 4, which is share and not a tab.
bool RankingLayer::menuKeyPressed(engine::KeyCode key) {
    if (key != engine::KeyCode::Left && key != engine::KeyCode::Right) {
        return false;
    }
    // The tabs stand Normal, Time Attack, typing speed from left to right, as their tags count.
    const int shown = gameMode_ == kGameModeNormal       ? kTagNormal
                      : gameMode_ == kGameModeTimeAttack ? kTagTimeAttack
                                                         : kTagSpeed;
    if (engine::Button* next = getTab(shown + (key == engine::KeyCode::Left ? -1 : 1))) {
        // Goes through the same handler as a finger tap, so a key press and a tap run the same
        // steps.
        tapHandler([this](engine::Button* sender) { onClickItem(sender); })(next, engine::TouchPhase::Ended);
    }
    return true;
}

// The mode must be stored before the check starts, because checkInternetDidChecked reads it to
// decide which list to ask for. The delegate is set again in case another object took it since the
// constructor ran.
void RankingLayer::setGameMode(int mode) {
    gameMode_ = mode;
    CheckNetwork* network = CheckNetwork::getInstance();
    network->setDelegate(this);
    network->checkInternet();
}

// Asks CheckNetwork for its state instead of using the argument. When offline it returns before
// touching the table, the tabs or the countdown, so what was on the board stays there behind the
// dialog.
void RankingLayer::checkInternetDidChecked(bool online) {
    (void)online;
    if (!CheckNetwork::getInstance()->getisNetAvailable()) {
        showDialog(this, this, kNoInternetMessage, 0, true);
        return;
    }
    table_->setVisible(false);
    showStatus(kLoadingMessage);
    // Counted up for each list asked for, not just the daily one, so that a daily answer still
    // under way no longer matches after a switch to another tab. The countdown stops here too, or
    // its next tick would show the daily line again.
    ++dailyRequest_;
    unschedule("daily-countdown");
    if (dailyInfo_ != nullptr) {
        dailyInfo_->setVisible(false);
    }
    if (gameMode_ == kModeDaily) {
        showDaily();
        return;
    }
    // Typing speed is the fallback: a mode that is neither daily, Normal nor Time Attack ends up
    // with this list and tab.
    kTypeRanking type = kTypeRankingSpeed;
    int tab = kTagSpeed;
    if (gameMode_ == kGameModeNormal) {
        type = kTypeRankingSurvey;
        tab = kTagNormal;
    } else if (gameMode_ == kGameModeTimeAttack) {
        type = kTypeRankingTimeAttack;
        tab = kTagTimeAttack;
    }
    // The rows are not returned here; they arrive later in onPushNotification.
    UserManager::getInstance()->getTopRanking(type);
    setTabEnable(tab);
}

void RankingLayer::showDaily() {
    setTabEnable(kTagDaily);
    LanguageModel* current = UserManager::getInstance()->getCurrentLanguageModel();
    const std::string language = current != nullptr ? current->getID() : "en";
    // The callback holds a reference, so the layer stays alive until the answer comes even if the
    // player closes it first. The parent check below then recognises the closed layer and leaves
    // it alone.
    engine::RefPtr<RankingLayer> self(this);
    const int request = dailyRequest_;
    DailyChallenge::shared().fetch(language,
                                   [self, request](const std::optional<DailyChallenge::Board>& board) {
                                       if (request != self->dailyRequest_ || self->getParent() == nullptr) {
                                           return; // another tab was chosen meanwhile, or the board closed
                                       }
                                       if (!board) {
                                           // Not reached, or an answer that is not the server's: as for the
                                           // other lists.
                                           self->rows_ = engine::Array::create();
                                           self->table_->reloadData();
                                           self->table_->setVisible(false);
                                           self->showStatus(kServerErrorMessage);
                                           return;
                                       }
                                       self->setDailyBoard(*board);
                                   });
}

// Sets the mode and the tab itself, so it also works when called without a request before it. The
// mode matters beyond the tab: it makes onPushNotification ignore a late top list that would
// replace these rows.
void RankingLayer::setDailyBoard(const DailyChallenge::Board& board) {
    gameMode_ = kModeDaily;
    setTabEnable(kTagDaily);
    engine::Array* rows = engine::Array::create();
    for (const DailyChallenge::Row& row : board.rows) {
        engine::Dictionary* entry = engine::Dictionary::create();
        // The keys must match those read in tableCellAtIndex. No rank is stored, because a row's
        // position in the list gives the number on its badge.
        entry->setObject("score", engine::IntegerBox::create(row.point));
        entry->setObject("name", engine::StringBox::create(row.name));
        entry->setObject("image", engine::StringBox::create(row.image));
        rows->add(entry);
    }
    setRankingData(rows);
    // Rank 57 of 1200 gives "You: #57 of 1200"; a rank of 0 or less means the player has no place,
    // and the line reads "1200 played today". This half is fixed until the next board, while
    // updateDailyInfo renews the countdown behind it.
    dailyPlace_ = board.ownRank > 0
                      ? "You: #" + std::to_string(board.ownRank) + " of " + std::to_string(board.total)
                      : std::to_string(board.total) + " played today";
    nextDailyAt_ = board.challenge.nextAt;
    updateDailyInfo();
    // Ticks once a second under the name that checkInternetDidChecked uses to stop it. The call
    // just before it fills the line at once instead of after the first second.
    schedule([this](float) { updateDailyInfo(); }, 1.0f, "daily-countdown");
}

void RankingLayer::updateDailyInfo() {
    if (dailyInfo_ == nullptr) {
        return;
    }
    // The remaining time is worked out afresh from the stored end time at each tick, so late or
    // missed ticks add no error to the countdown.
    dailyInfo_->setString(dailyPlace_ + "  \u00b7  next in " +
                          DailyChallenge::countdownText(nextDailyAt_ - ProfileEnvironment::now()));
    dailyInfo_->setVisible(true);
}

// Copies the entries into a new array and drops those that are not dictionaries, so the caller's
// array stays as it was and each row can be read by key. Null counts as an empty list and shows
// the invitation to play, unlike a failed request, which onPushNotification handles before coming
// here.
void RankingLayer::setRankingData(engine::Array* rows) {
    rows_ = engine::Array::create();
    if (rows != nullptr) {
        for (const auto& row : *rows) {
            if (dynamic_cast<engine::Dictionary*>(row.get()) != nullptr) {
                rows_->add(row.get());
            }
        }
    }
    table_->reloadData();
    table_->setVisible(true);
    showStatus(rows_->count() == 0 ? kEmptyMessage : "");
}

// Changes the label alone; hiding or showing the table is left to the caller. The message must not
// be null, since its first character decides whether the label is visible.
void RankingLayer::showStatus(const char* message) {
    status_->setString(message);
    status_->setVisible(message[0] != '\0');
}

void RankingLayer::onPushNotification(engine::RefCounted* object) {
    if (gameMode_ == kModeDaily) {
        return; // a top list asked for before DAILY was chosen
    }
    // No list at all: the server failed or its answer was not a list.
    auto* rows = dynamic_cast<engine::Array*>(object);
    // The cast gives null both for a missing object and for one of another type, so both end as a
    // server error. The old rows are dropped so that a later rebuild cannot bring them back.
    if (rows == nullptr) {
        rows_ = engine::Array::create();
        table_->reloadData();
        table_->setVisible(false);
        showStatus(kServerErrorMessage);
        return;
    }
    setRankingData(rows);
}

// Disabling the chosen tab keeps it from being tapped again and also serves as the record of the
// choice that rebuildBoard reads. A tag without a tab leaves them all enabled.
void RankingLayer::setTabEnable(int tab) {
    for (const auto& object : *tabs_) {
        auto* button = static_cast<engine::Button*>(object.get());
        const bool other = button->getTag() != tab;
        button->setEnabled(other);
        button->setBright(other);
    }
}

// Tags and modes are numbered separately (typing speed is tag 3 but mode 2, DAILY tag 6 but mode
// 3), so a tag must be translated here and not passed on as a mode.
void RankingLayer::onClickItem(engine::Button* sender) {
    switch (sender->getTag()) {
    case kTagNormal:
        setGameMode(kGameModeNormal);
        break;
    case kTagTimeAttack:
        setGameMode(kGameModeTimeAttack);
        break;
    case kTagSpeed:
        setGameMode(kModeSpeed);
        break;
    case kTagDaily:
        setGameMode(kModeDaily);
        break;
    case kTagShare:
        captureWithCallback();
        break;
    case kTagBack:
        close();
        break;
    default:
        break;
    }
}

// Each capture uses the same path in the writable folder, so pictures do not pile up there.
void RankingLayer::captureWithCallback() {
    const std::string path = engine::Files::instance().writablePath() + kShareFileName;
    afterCaptured(ScreenRouter::current().captureScreen(path), path);
}

// Without a picture nothing is sent to the host, so a failed capture ends quietly. On success the
// host gets the file's path, not the image itself.
void RankingLayer::afterCaptured(bool succeeded, const std::string& path) {
    if (!succeeded) {
        return;
    }
    engine::Variant params;
    params.set("img_to_share", path);
    NativeBridge::getInstance().sendMessageWithParams("ShareImageFBSelector", params);
}

// Nothing to do on closing: the dialog removes itself, and the board behind it was left unchanged.
// The methods exist because the layer passes itself as the delegate of the offline dialog.
void RankingLayer::popupLayerDidExit(PopupLayer* popup) {
    (void)popup;
}

void RankingLayer::popupLayerDidOKClick(PopupLayer* popup) {
    (void)popup;
}

size_t RankingLayer::numberOfCellsInTableView(engine::TableView* table) {
    (void)table;
    return rows_->count();
}

// All rows share one size, so the index plays no part.
engine::Size RankingLayer::tableCellSizeForIndex(engine::TableView* table, size_t idx) {
    (void)table;
    (void)idx;
    return rowSize_;
}

// Builds a new cell at each call and lays it out from left to right: badge, avatar, name, with the
// score set from the right edge. For a row 70 high the badge spans 12 to 62.4, the avatar is
// centred at 103.9 and the name starts at 145.4. A missing row gives a blank cell of the right
// size.
engine::TableViewCell* RankingLayer::tableCellAtIndex(engine::TableView* table, size_t idx) {
    (void)table;
    engine::TableViewCell* cell = engine::TableViewCell::create();
    cell->setTag(static_cast<int>(idx));
    cell->setContentSize(rowSize_);
    auto* row = rows_->objectAt<engine::Dictionary>(idx);
    if (row == nullptr) {
        return cell;
    }
    engine::Node* background = panelOf(idx < 3 ? "green_label.png" : "label.png", rowSize_);
    background->setTag(kTagRowBackground);
    background->setAnchorPoint({0.5f, 0.5f});
    background->setPosition(0.5f * table_->getContentSize().width, 0.5f * rowSize_.height);
    cell->addChild(background);
    const float h = background->getContentSize().height;
    auto* image = row->objectForKey<engine::StringBox>("image");
    auto* name = row->objectForKey<engine::StringBox>("name");
    const std::string imageUrl = image != nullptr ? image->value() : std::string();
    const std::string raw = name != nullptr ? name->value() : std::string();
    // The player's own row: their avatar (one per player), or their name where rows carry none.
    UserManager* user = UserManager::getInstance();
    // The name decides only when the row has no image, and it is compared as it arrived, before
    // decoding. The check for an empty name keeps a row without image and name from matching a
    // user whose own name is empty.
    const bool own = user->getIsLogin() && (imageUrl.empty() ? !raw.empty() && raw == user->getUserName()
                                                             : imageUrl == user->getUserImage());
    if (own) {
        background->setColor(kOwnRowTint);
    }

    // The rank on a round badge at the row's left, clear of the avatar.
    const float badge = 0.72f * h;
    RankBadge* medal = RankBadge::create(idx, badge);
    medal->setAnchorPoint({0, 0.5f});
    medal->setPosition(12, 0.5f * h);
    background->addChild(medal);
    if (engine::Label* rank =
            createLabel(std::to_string(idx + 1), 30, engine::TextAlign::Center, 0, kRowFont)) {
        rank->setTag(kTagRowRank);
        rank->setTextColor(medal->isMedal() ? kRowText : engine::Color4B{255, 255, 255, 255});
        rank->setAnchorPoint({0.5f, 0.5f});
        rank->setPosition(12 + 0.5f * badge, 0.5f * h);
        // Three digits still fit the badge.
        rank->setScale(fitScale(rank->getContentSize(), {badge - 8, badge}));
        background->addChild(rank, 1);
    }
    ImageHelper* avatar = ImageHelper::create();
    avatar->setTag(kTagRowAvatar);
    // Set before the address, so the target size is already known whenever the picture arrives.
    avatar->setScaleAfterLoad(0.9f * h, true);
    avatar->setImageUrl(imageUrl);
    const float avatarX = 12 + badge + 10 + 0.45f * h;
    avatar->setAnchorPoint({0.5f, 0.5f});
    avatar->setPosition(avatarX, 0.5f * h);
    background->addChild(avatar);

    // Names travel percent-encoded (the login encodes them); the player reads them decoded.
    const std::string shown =
        JSONUtils::truncateStringByLength(PayloadCodec::percentDecode(raw).value_or(raw), kMaxNameLength);
    if (engine::Label* label = createLabel(shown, 34, engine::TextAlign::Left, 0, kRowFont)) {
        label->setTag(kTagRowName);
        label->setTextColor(kRowText);
        label->setAnchorPoint({0, 0.5f});
        label->setPosition(avatarX + 0.45f * h + 10, 0.5f * h);
        background->addChild(label);
    }
    auto* score = row->objectForKey<engine::IntegerBox>("score");
    // Starts as the score's right edge and, once the label has been placed, becomes its left edge,
    // the limit for the name. A missing score is shown as 0.
    float scoreLeft = background->getContentSize().width - 10;
    if (engine::Label* label = createLabel(
            GameUtils::formatThousandSeparator(score != nullptr ? static_cast<int>(score->value()) : 0), 34,
            engine::TextAlign::Right, 0, kRowFont)) {
        label->setTag(kTagRowScore);
        label->setTextColor(kRowText);
        label->setAnchorPoint({1, 0.5f});
        label->setPosition(scoreLeft, 0.5f * h);
        background->addChild(label);
        scoreLeft -= label->getContentSize().width;
    }
    // A long name is drawn smaller rather than over the score, but not below a readable size:
    // past that it loses its last characters.
    if (auto* label = background->getChildByTag<engine::Label>(kTagRowName)) {
        constexpr float kSmallestScale = 0.65f;
        // Example: a row 465 wide with a score of 110 leaves the name about 188. A name 300 wide
        // would need 195 even at the smallest scale, so it loses characters until it is about 285
        // wide, and is then scaled to about 0.66.
        const float room = scoreLeft - 12 - label->getPositionX();
        const std::string decoded = label->getString();
        for (size_t keep = JSONUtils::StringUTF8Length(decoded);
             keep > 3 && label->getContentSize().width * kSmallestScale > room; --keep) {
            // Each pass cuts the full decoded name again, not the label's current text, so the
            // count refers to the same string throughout. The loop leaves at least three
            // characters even if they do not fit.
            label->setString(JSONUtils::truncateStringByLength(decoded, keep - 1));
        }
        label->setScale(std::max(kSmallestScale, fitScale(label->getContentSize(), {room, h})));
    }
    return cell;
}

// Rows do not react to taps; the method is here because the table's delegate interface asks for
// it.
void RankingLayer::tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) {
    (void)table;
    (void)cell;
}

} // namespace vexbolt
