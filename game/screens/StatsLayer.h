#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/button.h"
#include "engine/label.h"
#include "model/TypingRecord.h"
#include "profile/TypingHistory.h"
#include "screens/OverlayLayer.h"

namespace vexbolt {

// How the player typed in the game just finished, for a look at a glance: accuracy, net speed in
// words and in letters a minute, raw speed and consistency, a chart of the speed over the game
// (one point per 5 s of typing time), a keyboard with the keys that should have been pressed on a
// miss shaded by how often (a tap shows the keys pressed by mistake instead), hits and misses per
// finger, the slowest words, and a button that starts a practice game of the landed, missed and
// slow words. An overlay on the game over
// screen: a backdrop that swallows every touch and a panel that pops in, scaled down to fit a
// narrow screen.
class StatsLayer : public OverlayLayer {
public:
    static constexpr int kTagPractise = 1;
    static constexpr int kTagClose = 2;
    // Switches the keyboard between the keys that should have been pressed and those pressed.
    static constexpr int kTagKeyView = 3;
    static constexpr int kZOrder = 20;
    static constexpr double kChartInterval = 5.0;

    // `onPractise` is called with the words to practise when that button is tapped (it is left
    // out when there is nothing to practise).
    static StatsLayer* create(const TypingRecord& record,
                              std::function<void(const std::vector<std::string>&)> onPractise);

    engine::Node* getPanel() const { return panel_; }
    // The texts shown, for tests: "93%", "42 WPM", "180 letters a minute".
    const std::string& getAccuracyText() const { return accuracyText_; }
    const std::string& getSpeedText() const { return speedText_; }
    // "raw 45 WPM   consistency 87%".
    const std::string& getDetailText() const { return detailText_; }
    // True while the keyboard shades the keys pressed by mistake rather than the keys missed.
    bool isShowingWrongKeys() const { return showingWrongKeys_; }
    // The chart's points.
    const std::vector<double>& getChartValues() const { return chart_; }

protected:
    StatsLayer() = default;
    bool initWithRecord(const TypingRecord& record);

private:
    void onClickItem(engine::Button* sender);
    void showKeyView(bool wrongKeys);

    engine::Node* panel_ = nullptr;
    engine::Node* keyboard_ = nullptr;
    engine::Label* keyViewLabel_ = nullptr;
    std::vector<std::pair<std::string, int>> missedKeys_;
    std::vector<std::pair<std::string, int>> wrongKeys_;
    bool showingWrongKeys_ = false;
    float keyboardY_ = 0;
    float keyboardWidth_ = 0;
    std::string detailText_;
    std::vector<std::string> practiceWords_;
    std::function<void(const std::vector<std::string>&)> onPractise_;
    std::string accuracyText_;
    std::string speedText_;
    std::vector<double> chart_;
};

// The trend of the player's last games: speed in words a minute and accuracy, one point per game
// with key presses, oldest on the left, with the first and the latest figure; and the daily goal
// (games a day) with today's count and the streak of days that met it; a tap on it walks the goal
// through 1, 3, 5 and 10 games. An overlay opened from the settings.
class ProgressLayer : public OverlayLayer {
public:
    static constexpr int kTagClose = 2;
    static constexpr int kTagGoal = 3;
    static constexpr int kZOrder = 20;

    static ProgressLayer* create(const std::vector<TypingHistory::Game>& games);

    engine::Node* getPanel() const { return panel_; }
    const std::vector<double>& getSpeedValues() const { return speed_; }
    const std::vector<double>& getAccuracyValues() const { return accuracy_; }
    const TypingHistory::DailyGoal& getDailyGoal() const { return goal_; }
    // "today 2 of 3 games   streak 4 days".
    const std::string& getGoalText() const { return goalText_; }

protected:
    ProgressLayer() = default;
    bool initWithGames(const std::vector<TypingHistory::Game>& games);

private:
    void nextGoal();
    void showGoal();

    engine::Node* panel_ = nullptr;
    engine::Label* goalLabel_ = nullptr;
    std::vector<TypingHistory::Game> history_;
    TypingHistory::DailyGoal goal_;
    std::string goalText_;
    std::vector<double> speed_;
    std::vector<double> accuracy_;
};

} // namespace vexbolt
