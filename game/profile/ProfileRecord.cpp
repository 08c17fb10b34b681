/*
 * Converts a profile record to and from two JSON forms, one for the device and one for the game
 * server. The two use different keys, and each reader must accept the value types its writer
 * produces. A reader returns nothing when a required member is missing, so callers do not get a
 * half-filled profile, while absent optional members stay unset. The writers put 0 or false for
 * unset members, so after one round trip they come back as set.
 */
#include "profile/ProfileRecord.h"

#include <cstdio>
#include <cstdlib>

#include "content/JSONLoad.h"
#include "content/JSONUtils.h"
#include "engine/log.h"

namespace vexbolt {

namespace {

// Always six decimals, so 1.5 becomes "1.500000", which `strtof` reads back. The largest float
// needs 39 digits before the point, so 64 characters are enough.
std::string formatVersion(float version) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(version));
    return text;
}

// Looked up with `FindMember` because `operator[]` may not be used for a key that is absent.
// `object` must already be known to be a JSON object.
const rapidjson::Value* member(const rapidjson::Value& object, const char* key) {
    auto it = object.FindMember(key);
    return it != object.MemberEnd() ? &it->value : nullptr;
}

bool isString(const rapidjson::Value& object, const char* key) {
    const rapidjson::Value* m = member(object, key);
    return m != nullptr && m->IsString();
}

// True only for a whole number that fits an int; 3.0 and 3000000000 both fail.
bool isInt(const rapidjson::Value& object, const char* key) {
    const rapidjson::Value* m = member(object, key);
    return m != nullptr && m->IsInt();
}

engine::StringBox* text(const std::string& value) {
    return engine::StringBox::create(value);
}

// Gives text, not a JSON number: 5 is written as "5". Members that must be real numbers use
// `IntegerBox` instead.
engine::StringBox* number(int value) {
    return engine::StringBox::create(std::to_string(value));
}

} // namespace

std::string ProfileRecord::toDeviceJson() const {
    // Frees the temporary boxes on return. The result is a string of its own, built before that
    // happens.
    engine::AutoreleasePool::Scope pool;
    engine::Dictionary* record = engine::Dictionary::create();
    // Written as text, and `fromDeviceJson` refuses the whole record if it is not a string. The
    // same split between text and numbers holds for the other members, so a type changed here must
    // change there too.
    record->setObject("kTime", number(saveTime));
    record->setObject("kGameLife", engine::IntegerBox::create(life));
    record->setObject("kGameAdsVideo", engine::IntegerBox::create(videoCounter.value_or(0)));
    record->setObject("kGameLastAdsVideo", number(lastVideoTime.value_or(0)));
    record->setObject("kGameGem", engine::IntegerBox::create(gem));
    record->setObject("kGameGold", engine::IntegerBox::create(gold));
    record->setObject("kGameData", text(formatVersion(dataVersion)));
    record->setObject("kGameCurrentHero", text(currentHero));
    record->setObject("kGameTutorial", engine::BoolBox::create(tutorialDone.value_or(false)));
    return JSONUtils::JSONStringFromParamsDictionary(record);
}

std::optional<ProfileRecord> ProfileRecord::fromDeviceJson(const rapidjson::Value& record) {
    // These checks make the unchecked `record[...]` reads below valid. The video and tutorial
    // members are not among them, so a record without them still loads.
    if (!record.IsObject() || !isString(record, "kTime") || !isInt(record, "kGameLife") ||
        !isInt(record, "kGameGem") || !isInt(record, "kGameGold") || !isString(record, "kGameData") ||
        !isString(record, "kGameCurrentHero")) {
        return std::nullopt;
    }
    ProfileRecord r;
    r.saveTime = JSONLoad::parseDecimal(record["kTime"].GetString());
    r.life = record["kGameLife"].GetInt();
    r.gem = record["kGameGem"].GetInt();
    r.gold = record["kGameGold"].GetInt();
    // Text that does not start with a number gives version 0 and does not refuse the record.
    r.dataVersion = std::strtof(record["kGameData"].GetString(), nullptr);
    r.currentHero = record["kGameCurrentHero"].GetString();
    // An optional member of the wrong type is treated like an absent one and leaves the field
    // unset.
    if (isInt(record, "kGameAdsVideo")) {
        r.videoCounter = record["kGameAdsVideo"].GetInt();
    }
    if (isString(record, "kGameLastAdsVideo")) {
        r.lastVideoTime = JSONLoad::parseDecimal(record["kGameLastAdsVideo"].GetString());
    }
    if (const rapidjson::Value* tutorial = member(record, "kGameTutorial"); tutorial && tutorial->IsBool()) {
        r.tutorialDone = tutorial->GetBool();
    }
    return r;
}

std::string ProfileRecord::toServerJson(const std::string& userId, const engine::Array* heroes) const {
    engine::AutoreleasePool::Scope pool;
    engine::Dictionary* record = engine::Dictionary::create();
    record->setObject("life", number(life));
    record->setObject("userid", text(userId));
    record->setObject("gem", number(gem));
    record->setObject("gold", number(gold));
    // "timelife" holds the save time, and `fromServerJson` reads it back into the same field.
    record->setObject("timelife", number(saveTime));
    record->setObject("lastshowads", number(lastVideoTime.value_or(0)));
    record->setObject("numbershowads", number(videoCounter.value_or(0)));
    record->setObject("dataversion", text(formatVersion(dataVersion)));
    record->setObject("currentHero", text(currentHero));
    record->setObject("istutorial", engine::BoolBox::create(tutorialDone.value_or(false)));
    // The list is written even when `heroes` is null, so "hero" is then an empty array and not a
    // missing member.
    engine::Array* list = engine::Array::create();
    if (heroes != nullptr) {
        for (const auto& hero : *heroes) {
            list->add(hero.get());
        }
    }
    record->setObject("hero", list);
    return JSONUtils::JSONStringFromParamsDictionary(record);
}

std::optional<ProfileRecord> ProfileRecord::fromServerJson(const rapidjson::Value& data) {
    if (!data.IsObject()) {
        engine::logWarning("profile: the server's profile is not an object; answer ignored");
        return std::nullopt;
    }
    // Only presence is checked: a member that is null or of another type passes and is left to the
    // loading calls below. The first missing name is logged and ends the reading.
    for (const char* required : {"dataversion", "life", "gold", "gem", "timelife", "currentHero"}) {
        if (member(data, required) == nullptr) {
            engine::logWarning(std::string("profile: the server's profile has no \"") + required +
                               "\"; answer ignored");
            return std::nullopt;
        }
    }
    ProfileRecord r;
    const rapidjson::Value& version = data["dataversion"];
    // Accepts both forms, so "1.5" and 1.5 give the same version; any other type gives 0.
    r.dataVersion = version.IsString()   ? std::strtof(version.GetString(), nullptr)
                    : version.IsNumber() ? static_cast<float>(version.GetDouble())
                                         : 0.0f;
    r.life = JSONLoad::loadInt(data, "life");
    r.gold = JSONLoad::loadInt(data, "gold");
    r.gem = JSONLoad::loadInt(data, "gem");
    r.currentHero = JSONLoad::loadString(data, "currentHero");
    r.saveTime = JSONLoad::loadInt(data, "timelife");
    // Left unset when absent, so a caller can tell "not sent" from a sent 0.
    if (member(data, "lastshowads") != nullptr) {
        r.lastVideoTime = JSONLoad::loadInt(data, "lastshowads");
    }
    if (const rapidjson::Value* tutorial = member(data, "istutorial")) {
        // Accepts the JSON value true and the text "true". Once the member is present the field is
        // set, with anything else read as false.
        r.tutorialDone = tutorial->IsTrue() || JSONLoad::loadString(data, "istutorial") == "true";
    }
    if (member(data, "numbershowads") != nullptr) {
        r.videoCounter = JSONLoad::loadInt(data, "numbershowads");
    }
    return r;
}

} // namespace vexbolt
