#pragma once

#include "engine/value.h"

namespace vexbolt {

// The game's tuning values, read from "GameConfig.json".
class GameConfig : public engine::RefCounted {
public:
    // Each key present sets its field; absent keys keep the defaults below ("show_ads_per_day"
    // falls back to 3). Null, autoreleased otherwise, when a present key has the wrong JSON type.
    static GameConfig* createFromDictionary(const engine::Dictionary* dict);

    virtual int getGameSpeedNormal() const { return gameSpeedNormal_; }
    virtual int getGameSpeedTime() const { return gameSpeedTime_; }
    virtual int getAddGoldNormal() const { return addGoldNormal_; }
    virtual int getBombLoading() const { return bombLoading_; }
    virtual int getShowAdsDay() const { return showAdsPerDay_; }
    virtual float getGameSpeedRate() const { return gameSpeedRate_; }
    virtual float getGameSpeedRateBoss() const { return gameSpeedRateBoss_; }
    virtual float getMiniBossSpeedMove() const { return miniBossSpeedMove_; }
    virtual float getTimeDownSpeed() const { return timeDownSpeed_; }
    virtual float getTimeFreezeSpeed() const { return timeFreezeSpeed_; }

protected:
    GameConfig() = default;
    ~GameConfig() override = default;

private:
    int gameSpeedNormal_ = 60;
    int gameSpeedTime_ = 80;
    int addGoldNormal_ = 1;
    int bombLoading_ = 10;
    int showAdsPerDay_ = 3;
    float gameSpeedRate_ = 0.06f;
    float gameSpeedRateBoss_ = 0.04f;
    float miniBossSpeedMove_ = 40.0f;
    float timeDownSpeed_ = 5.0f;
    float timeFreezeSpeed_ = 3.0f;
};

} // namespace vexbolt
