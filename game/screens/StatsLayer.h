#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/button.h"
#include "gameplay/TypingRecord.h"
#include "profile/TypingHistory.h"
#include "screens/OverlayLayer.h"

namespace vexbolt {

// How the player typed in the game just finished, for a look at a glance: accuracy, speed in
// words and in letters a minute, a chart of the speed over the game (one point per 5 s), a
// keyboard with the missed keys shaded by how often they were missed, the slowest words, and a
// button that starts a practice game of the missed and slow words. An overlay on the game over
// screen: a backdrop that swallows every touch and a panel that pops in, scaled down to fit a
// narrow screen.
class StatsLayer : public OverlayLayer {
public:
    static constexpr int kTagPractise = 1;
    static constexpr int kTagClose = 2;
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
    // The chart's points.
    const std::vector<double>& getChartValues() const { return chart_; }

protected:
    StatsLayer() = default;
    bool initWithRecord(const TypingRecord& record);

private:
    void onClickItem(engine::Button* sender);

    engine::Node* panel_ = nullptr;
    std::vector<std::string> practiceWords_;
    std::function<void(const std::vector<std::string>&)> onPractise_;
    std::string accuracyText_;
    std::string speedText_;
    std::vector<double> chart_;
};

// The trend of the player's last games: speed in words a minute and accuracy, one point per game,
// oldest on the left, with the first and the latest figure. An overlay opened from the settings.
class ProgressLayer : public OverlayLayer {
public:
    static constexpr int kTagClose = 2;
    static constexpr int kZOrder = 20;

    static ProgressLayer* create(const std::vector<TypingHistory::Game>& games);

    engine::Node* getPanel() const { return panel_; }
    const std::vector<double>& getSpeedValues() const { return speed_; }
    const std::vector<double>& getAccuracyValues() const { return accuracy_; }

protected:
    ProgressLayer() = default;
    bool initWithGames(const std::vector<TypingHistory::Game>& games);

private:
    engine::Node* panel_ = nullptr;
    std::vector<double> speed_;
    std::vector<double> accuracy_;
};

} // namespace vexbolt
