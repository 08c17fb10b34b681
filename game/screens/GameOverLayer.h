#pragma once

#include <string>
#include <vector>

#include "engine/button.h"
#include "model/GameMode.h"
#include "screens/OverlayLayer.h"
#include "screens/PopupLayerDelegate.h"

namespace engine {
class Label;
}

namespace vexbolt {

// The game over screen, an overlay over the play screen (z-order 5) when a game ends: a black backdrop at
// alpha 200 that swallows every touch and a board ("bg_over.png") that pops in with the score counting up,
// the mode's best score, the gold earned and four buttons: play again (tag 1), home (2), ranking (3) and
// share (4). It only shows the result, which the profile booked when the game ended
// (`bookGameResult`), so a board that cannot be built loses nothing. Building it counts the game over for the
// full-screen ad and, when a reward video may be shown, offers the free-gem bonus.
//
// The shell's router builds it when the play screen reports the end of a game (`create()`, then
// `setGameInfo(mode, score, speed, gold)`) and adds it to the play screen. Play again, home and
// share go through the router too.
class GameOverLayer : public OverlayLayer, public PopupLayerDelegate {
public:
    static constexpr int kTagPlayAgain = 1;
    static constexpr int kTagHome = 2;
    static constexpr int kTagRanking = 3;
    static constexpr int kTagShare = 4;
    // Under the board: the typing statistics of the game.
    static constexpr int kTagStats = 5;
    // Tag of the not-enough-energy dialog.
    static constexpr int kTagEnergyDialog = 1;
    // On the play screen: above its status strip (z 50), so the board and the overlays it opens
    // (the leaderboard, the statistics, the hangar) cover the strip, as the pause overlay does.
    static constexpr int kZOrder = 99;
    static constexpr float kSceneFadeSeconds = 0.5f;
    // Longest wait between two steps of the count-up; scores above 100 take about 2 seconds.
    static constexpr float kCountStepSeconds = 0.02f;
    static constexpr const char* kShareFileName = "image_1.png";

    // Null only when the layer fails; missing pictures are drawn empty (see ScreenKit.h).
    static GameOverLayer* create();
    bool init() override;

    // Shows the finished game: mode, score, typing speed in letters per minute, gold earned, and the
    // mode's best score as booked. Call once, right after `create()`.
    void setGameInfo(KGameMode mode, int score, float speed, int gold);
    // An adaptive Normal game shows the adaptive board's best. Call before `setGameInfo`.
    void setDifficulty(Difficulty difficulty) { difficulty_ = difficulty; }
    // How the player typed in the game: when anything was typed, shown by the Stats button under
    // the board. Call once, after `setGameInfo`.
    void setTypingRecord(const TypingRecord& record);
    // Opens the typing statistics over the board.
    void openStats();
    // Starts a practice game of `words` as play again starts a game (one energy).
    void practise(const std::vector<std::string>& words);

    // A login completed: opens the leaderboard of the finished game's mode.
    void onPushNotification();
    // Captures the screen into "image_1.png" in the writable folder, then `afterCaptured`.
    void captureWithCallback();
    // A successful capture asks the host to share the picture ("ShareImageFBSelector" with
    // "img_to_share" = its full path); a failed one does nothing.
    void afterCaptured(bool succeeded, const std::string& path);

    void popupLayerDidExit(PopupLayer* popup) override;
    // The not-enough-energy dialog (tag 1): OK opens the energy tab of the shop.
    void popupLayerDidOKClick(PopupLayer* popup) override;

    // Shown: plays the fanfare.
    void onEnter() override;

    engine::Node* getPanel() const { return panel_; }
    engine::Label* getScoreLabel() const { return scoreLabel_; }
    engine::Label* getBestLabel() const { return bestLabel_; }
    engine::Label* getGoldLabel() const { return goldLabel_; }
    // The daily game's place on the day's board; null after another game.
    engine::Label* getDailyLabel() const { return dailyLabel_; }
    // The number the score label shows during the count-up.
    int getCountValue() const { return countValue_; }
    KGameMode getGameMode() const { return mode_; }

protected:
    GameOverLayer();
    ~GameOverLayer() override;

private:
    // A tap on one of the buttons (after the click); nothing once the screen is being left.
    void onClickItem(engine::Button* sender);
    void playAgain();
    // Replaces the scene with `scene` for one energy, or offers the shop when there is none.
    void startGame(engine::Scene* scene);
    void openRanking();
    void showBonus();
    void showNewBest();
    // A daily challenge game: shows the place its score (sent when the game was booked) got on
    // the day's board under the gold ("#12 of 340 today"), or that the game was practice.
    void showDailyPlace(float top);
    // Once the board is in: pauses the play screen under it and keeps its drawing (see
    // Node::setKeepsDrawingBelow).
    void freezeScreenBelow();

    engine::Node* panel_ = nullptr; // child
    engine::Size visibleSize_;
    engine::Vec2 visibleOrigin_;
    int countValue_ = 0;
    engine::Label* scoreLabel_ = nullptr; // children of the panel
    engine::Label* bestLabel_ = nullptr;
    engine::Label* goldLabel_ = nullptr;
    engine::Label* dailyLabel_ = nullptr;
    KGameMode mode_ = kGameModeNormal;
    Difficulty difficulty_ = Difficulty::Standard;
    TypingRecord typing_;
    bool infoSet_ = false;
    int playLetters_ = 0;
    float playSeconds_ = 0;
};

} // namespace vexbolt
