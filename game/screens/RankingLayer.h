#pragma once

#include <cstdint>
#include <string>

#include "engine/button.h"
#include "engine/table_view.h"
#include "engine/value.h"
#include "model/GameMode.h"
#include "profile/CheckNetworkDelegate.h"
#include "profile/DailyChallenge.h"
#include "screens/OverlayLayer.h"
#include "screens/PopupLayerDelegate.h"
#include "screens/ScreenKit.h"

namespace engine {
class Label;
}

namespace vexbolt {

// The leaderboard overlay: three tabs (Normal, Time Attack, typing speed), each of which checks
// that the server is reachable and then asks for its top list, and a DAILY
// tab above them with today's daily challenge board, the player's own place (also beyond the rows)
// and a countdown to the next challenge; the rows (rank, avatar, name,
// score; a rank badge, gold, silver and bronze for the top three, whose rows are green; the
// player's own row tinted blue) come back through "k-notiffy-get-top-ranking". While a list is asked
// for the board says so; an empty list invites the player to be first; a failed or garbled answer
// says the game server is not answering. Offline it says "No internet connection!" and keeps the
// rows it had. Back closes it, share sends a picture of the
// screen to the host. While it exists it is the reachability probe's delegate. Escape closes it;
// Left and Right move to the tab beside the shown one.
class RankingLayer : public OverlayLayer,
                     public engine::MenuKeyHandler,
                     public engine::TableViewDataSource,
                     public engine::TableViewDelegate,
                     public PopupLayerDelegate,
                     public CheckNetworkDelegate {
public:
    static constexpr int kTagNormal = 1;
    static constexpr int kTagTimeAttack = 2;
    static constexpr int kTagSpeed = 3;
    static constexpr int kTagShare = 4;
    static constexpr int kTagBack = 5;
    static constexpr int kTagDaily = 6;
    // Under the list on the DAILY tab: the player's place and the time to the next challenge.
    static constexpr int kTagDailyInfo = 7;
    // Tags inside a row: the background, and on it the avatar, name, score and rank.
    static constexpr int kTagRowBackground = 10;
    static constexpr int kTagRowAvatar = 0;
    static constexpr int kTagRowName = 1;
    static constexpr int kTagRowScore = 2;
    static constexpr int kTagRowRank = 3;
    static constexpr float kRowHeight = 70;
    // Where the screens that open it add it.
    static constexpr int kZOrder = 10;
    // The leaderboard's mode for the typing-speed list (beside KGameMode's 0 and 1).
    static constexpr int kModeSpeed = 2;
    // The day's daily challenge board of the current enemy language.
    static constexpr int kModeDaily = 3;
    static constexpr const char* kNoInternetMessage = "No internet connection!";
    // What the board says in place of rows: while the list is asked for, when it is empty, and when
    // the game server failed or answered something that is not a list.
    static constexpr const char* kLoadingMessage = "Loading scores...";
    static constexpr const char* kEmptyMessage = "No scores yet \u2014 be the first!";
    static constexpr const char* kServerErrorMessage = "The game server is not answering";
    // The board's width at most, so a landscape window shows it as a tablet does.
    static constexpr float kMaxBoardWidth = 900;
    static constexpr const char* kShareFileName = "image_1.png";
    static constexpr const char* kRowFont = kDisplayFont;

    static RankingLayer* create();

    // Shows the list of `mode` (0 Time Attack, 1 Normal, 2 typing speed, 3 daily): probes the
    // server first; the list is asked for when it answers.
    void setGameMode(int mode);
    int getGameMode() const { return gameMode_; }
    void checkInternetDidChecked(bool online) override;
    // Replaces the rows, reloads the list and shows it.
    void setRankingData(engine::Array* rows);
    // The chosen tab is disabled (drawn with its "off" picture); the others enabled.
    void setTabEnable(int tab);
    void captureWithCallback();
    void afterCaptured(bool succeeded, const std::string& path);

    void popupLayerDidExit(PopupLayer* popup) override;
    void popupLayerDidOKClick(PopupLayer* popup) override;

    size_t numberOfCellsInTableView(engine::TableView* table) override;
    engine::Size tableCellSizeForIndex(engine::TableView* table, size_t idx) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, size_t idx) override;
    void tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) override;

    engine::TableView* getTableView() const { return table_; }
    // The board's status line (loading, empty, server error); hidden while rows are shown.
    engine::Label* getStatusLabel() const { return status_; }
    // The board itself (the panel the tabs, rows and buttons stand on).
    engine::Node* getBoard() const { return board_; }
    engine::Array* getRows() const { return rows_.get(); }
    engine::Button* getTab(int tag) const;
    // Shows `board` on the DAILY tab: its rows, the player's place and the countdown to the next
    // challenge (as its answer does).
    void setDailyBoard(const DailyChallenge::Board& board);
    // The line under the daily board; hidden on the other tabs.
    engine::Label* getDailyInfo() const { return dailyInfo_; }
    bool menuKeyPressed(engine::KeyCode key) override;

protected:
    RankingLayer();
    ~RankingLayer() override;
    bool init() override;

private:
    // A tap on a tab, share or back (after the click).
    void onClickItem(engine::Button* sender);
    void onPushNotification(engine::RefCounted* object);
    // Asks for today's daily board; shows its rows and the player's place when it comes.
    void showDaily();
    // The board and all on it, for the visible width as it is now.
    void buildBoard();
    // The board built again for a new width, with the list, tab and texts it showed.
    void rebuildBoard();
    void updateDailyInfo();

    // Shows `message` on the board in place of the rows; empty shows the rows.
    void showStatus(const char* message);

    engine::TableView* table_ = nullptr; // child of the inner panel
    engine::Label* status_ = nullptr;    // child of the inner panel
    engine::Node* board_ = nullptr;      // child
    engine::RefPtr<engine::Array> rows_;
    int gameMode_ = kGameModeNormal;
    engine::Size rowSize_;
    engine::RefPtr<engine::Array> tabs_;
    engine::Label* dailyInfo_ = nullptr; // child of the board
    std::string dailyPlace_;
    int64_t nextDailyAt_ = 0;
    // Counts the daily board requests: only the answer to the latest is shown.
    int dailyRequest_ = 0;
};

} // namespace vexbolt
