/*
 * Turns a parsed configuration dictionary into a GameConfig. The whole dictionary is checked
 * against the schema first, and then two small readers copy the present values over the field
 * defaults, so a rejected record never yields a half-filled object.
 */
#include "content/GameConfig.h"

#include "content/ContentSchema.h"

namespace vexbolt {

GameConfig* GameConfig::createFromDictionary(const engine::Dictionary* dict) {
    // Absent keys keep their defaults; only a mistyped key rejects the record.
    if (firstFieldProblem(dict, schema::kGameConfig, true).has_value()) {
        return nullptr;
    }
    auto* config = new GameConfig();
    // A failed lookup gives null and leaves the field as the constructor set it: without
    // "bomb_loading", bombLoading_ stays 10. The key text here must match the schema's, or the
    // value is silently skipped.
    auto readInt = [dict](const char* key, int& field) {
        if (auto* box = dict->objectForKey<engine::IntegerBox>(key)) {
            field = static_cast<int>(box->value());
        }
    };
    auto readFloat = [dict](const char* key, float& field) {
        if (auto* box = dict->objectForKey<engine::FloatBox>(key)) {
            field = box->value();
        }
    };
    readInt("game_speed_normal", config->gameSpeedNormal_);
    readInt("game_speed_time", config->gameSpeedTime_);
    readInt("add_gold_normal", config->addGoldNormal_);
    readInt("bomb_loading", config->bombLoading_);
    readInt("show_ads_per_day", config->showAdsPerDay_);
    readFloat("game_speed_rate", config->gameSpeedRate_);
    readFloat("game_speed_rate_boss", config->gameSpeedRateBoss_);
    readFloat("mini_boss_speed_move", config->miniBossSpeedMove_);
    readFloat("time_down_speed", config->timeDownSpeed_);
    readFloat("time_freeze_speed", config->timeFreezeSpeed_);
    return engine::autoreleased(config);
}

} // namespace vexbolt
