#pragma once

#include <optional>
#include <string>

#include <rapidjson/document.h>

#include "engine/value.h"

namespace vexbolt {

// The nine fields of the player's profile as they are saved: on this device in the profile record
// ("kGameLocalData") and on the game server in the profile it stores. The two forms name and type
// the fields differently; this is the one place either is read or written.
//
//   field            device form                    server form
//   saveTime         "kTime" (decimal text)          "timelife" ("%d" text)
//   life             "kGameLife" (integer)           "life" ("%d" text)
//   videoCounter     "kGameAdsVideo" (integer)       "numbershowads" ("%d" text)
//   lastVideoTime    "kGameLastAdsVideo" (text)      "lastshowads" ("%d" text)
//   gem, gold        "kGameGem", "kGameGold" (int)   "gem", "gold" ("%d" text)
//   dataVersion      "kGameData" ("%f" text)         "dataversion" ("%f" text)
//   currentHero      "kGameCurrentHero"              "currentHero"
//   tutorialDone     "kGameTutorial" (boolean)       "istutorial" (boolean)
struct ProfileRecord {
    int saveTime = 0;
    int life = 0;
    int gold = 0;
    int gem = 0;
    float dataVersion = 0;
    std::string currentHero;
    // Optional in a stored record: read only when present, so a record without them leaves what
    // the profile holds. Written always.
    std::optional<int> videoCounter;
    std::optional<int> lastVideoTime;
    std::optional<bool> tutorialDone;

    // The device form's JSON text, members in the order above.
    std::string toDeviceJson() const;
    // The device form, or nothing when one of the six required members is missing or not of the
    // type it is written with. An optional member is kept only when it has its written type.
    static std::optional<ProfileRecord> fromDeviceJson(const rapidjson::Value& record);

    // The server form's JSON text: "life", "userid", "gem", "gold", "timelife", "lastshowads",
    // "numbershowads", "dataversion", "currentHero", "istutorial", "hero" (`heroes`, or an empty
    // array when null), in that order.
    std::string toServerJson(const std::string& userId, const engine::Array* heroes) const;
    // The server form, or nothing (after one log line naming it) when "dataversion", "life",
    // "gold", "gem", "timelife" or "currentHero" is absent. Numbers may come as integers or
    // decimal text (anything else reads as 0); the data version as text or a number. The
    // tutorial flag counts when it is the boolean true or the text "true".
    static std::optional<ProfileRecord> fromServerJson(const rapidjson::Value& data);
};

} // namespace vexbolt
