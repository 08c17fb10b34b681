#pragma once

#include <string>

namespace vexbolt {

// Analytics reports to the host. Screens report their name when they are created
// ("HomeLayer", "GameModeLayer", "GameLayer_Normal", "GameLayer_TimeAttack", "GameOverLayer",
// "RankingLayer", "SettingLayer", "HangarLayer"); the reward-video rows report group "ADS",
// action "PlayVideoReward" with the labels "On Click", "On Success" and "On Error".
class Tracking {
public:
    // Sends "trackScreen" with "screenName" = `name`.
    static void trackScreenName(const std::string& name);
    // Sends "trackEvent" with "group", "action" and "label".
    static void trackEvent(const std::string& group, const std::string& action, const std::string& label);
};

} // namespace vexbolt
