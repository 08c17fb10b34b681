/*
 * Checks that a profile record is written to and read from two JSON forms, one for the device and
 * one for the server, and how each reader treats missing or mistyped members. One sample record
 * and two fixed texts describe the same profile. The damage tests cut or replace one member of a
 * fixed text at a time, parse the result and look at what the reader makes of it, so a failure
 * points at a single member.
 */
#include "profile/ProfileRecord.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/ref.h"

namespace vexbolt {
namespace {

// Uses EXPECT because a function that returns a value can't use ASSERT; a bad text is reported and
// the caller goes on. The document keeps its own copies of the strings, so it may outlive the
// text.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    EXPECT_FALSE(doc.HasParseError()) << text;
    return doc;
}

// `text` with the member `key` (and its value, up to the next comma or the end) taken out, or its
// value replaced by `value` when one is given.
std::string edited(std::string text, const std::string& key, const std::string* value = nullptr) {
    // Looks for the quoted key directly followed by a colon, so the text must be written without
    // spaces there. The value then starts after the key, its two quotes and the colon: for "gold"
    // that is 4 + 3 = 7 characters on.
    const size_t at = text.find("\"" + key + "\":");
    EXPECT_NE(at, std::string::npos) << key;
    const size_t valueStart = at + key.size() + 3;
    size_t end = valueStart;
    // A comma or brace inside quotes belongs to the value and doesn't end it. Nested values and
    // escaped quotes aren't followed, so this suits plain numbers, booleans and simple strings.
    for (bool quoted = false; end < text.size(); ++end) {
        if (text[end] == '"') {
            quoted = !quoted;
        } else if (!quoted && (text[end] == ',' || text[end] == '}')) {
            break;
        }
    }
    if (value != nullptr) {
        return text.replace(valueStart, end - valueStart, *value);
    }
    // Exactly one comma must go with the member, or the rest is no longer valid JSON. The last
    // member takes the comma before it, so it needs a neighbour there; any other takes the comma
    // after it.
    const bool last = text[end] == '}';
    return last ? text.erase(at - 1, end - at + 1) : text.erase(at, end - at + 1);
}

// The same profile as in kDeviceText and kServerText; a value changed here must be changed in both
// texts too.
ProfileRecord sample() {
    ProfileRecord r;
    r.saveTime = 1700000123;
    r.life = 3;
    r.gold = 1250;
    r.gem = 7;
    // Exact in binary, so it is written as 1.250000 with no rounding tail.
    r.dataVersion = 1.25f;
    r.currentHero = "2";
    r.videoCounter = 2;
    r.lastVideoTime = 1699990000;
    r.tutorialDone = true;
    return r;
}

// Compares field by field, so one run reports each difference. A field added to the record goes
// unchecked until it gets a line here.
void expectSame(const ProfileRecord& a, const ProfileRecord& b) {
    EXPECT_EQ(a.saveTime, b.saveTime);
    EXPECT_EQ(a.life, b.life);
    EXPECT_EQ(a.gold, b.gold);
    EXPECT_EQ(a.gem, b.gem);
    EXPECT_FLOAT_EQ(a.dataVersion, b.dataVersion);
    EXPECT_EQ(a.currentHero, b.currentHero);
    EXPECT_EQ(a.videoCounter, b.videoCounter);
    EXPECT_EQ(a.lastVideoTime, b.lastVideoTime);
    EXPECT_EQ(a.tutorialDone, b.tutorialDone);
}

// Times and the data version are text in this form, while life, gem, gold and the video count are
// numbers. The text is compared as a whole, so the order of the members counts as well.
constexpr const char* kDeviceText =
    R"({"kTime":"1700000123","kGameLife":3,"kGameAdsVideo":2,"kGameLastAdsVideo":"1699990000",)"
    R"("kGameGem":7,"kGameGold":1250,"kGameData":"1.250000","kGameCurrentHero":"2","kGameTutorial":true})";
// Here the numbers are text too, and only the tutorial flag is a bare boolean. The user id comes
// from the call, and its null second argument goes with the empty hero list.
constexpr const char* kServerText =
    R"({"life":"3","userid":"u1","gem":"7","gold":"1250","timelife":"1700000123","lastshowads":"1699990000",)"
    R"("numbershowads":"2","dataversion":"1.250000","currentHero":"2","istutorial":true,"hero":[]})";

// Both forms are written member for member as stored files and the server already hold them, and
// read back to the same record.
TEST(ProfileRecordTest, BothFormsAreWrittenAsStoredAndReadBackWhole) {
    engine::AutoreleasePool::Scope pool;
    EXPECT_EQ(sample().toDeviceJson(), kDeviceText);
    EXPECT_EQ(sample().toServerJson("u1", nullptr), kServerText);

    // Reads the fixed text, not the one just written, so a fault in writing can't hide one in
    // reading.
    std::optional<ProfileRecord> device = ProfileRecord::fromDeviceJson(parse(kDeviceText));
    ASSERT_TRUE(device);
    expectSame(*device, sample());
    std::optional<ProfileRecord> server = ProfileRecord::fromServerJson(parse(kServerText));
    ASSERT_TRUE(server);
    expectSame(*server, sample());
}

// A damaged device record: a required member missing or mistyped makes it unreadable; an optional
// one missing or mistyped is simply not read, and the rest of the record is.
TEST(ProfileRecordTest, ADeviceRecordNeedsItsSixMembersAndReadsTheOptionalOnesOnlyWhenPresent) {
    for (const char* required :
         {"kTime", "kGameLife", "kGameGem", "kGameGold", "kGameData", "kGameCurrentHero"}) {
        SCOPED_TRACE(required);
        EXPECT_FALSE(ProfileRecord::fromDeviceJson(parse(edited(kDeviceText, required))));
    }
    const std::string number = "5";
    const std::string text = "\"5\"";
    // Each member gets the other type: text members a bare 5, number members a quoted one. The
    // device reader converts neither, so even "5" for the life makes the record unreadable.
    for (const auto& [key, value] : {std::pair{"kTime", &number},
                                     {"kGameLife", &text},
                                     {"kGameGold", &text},
                                     {"kGameData", &number},
                                     {"kGameCurrentHero", &number}}) {
        SCOPED_TRACE(std::string(key) + " mistyped");
        EXPECT_FALSE(ProfileRecord::fromDeviceJson(parse(edited(kDeviceText, key, value))));
    }
    // Valid JSON, but its root is an array and not an object.
    EXPECT_FALSE(ProfileRecord::fromDeviceJson(parse("[1,2]")));

    struct Case {
        std::string text;
        std::optional<int> videoCounter;
        std::optional<int> lastVideoTime;
        std::optional<bool> tutorialDone;
    };
    const std::string textTrue = "\"true\"";
    // Each optional member is first removed, then mistyped. Both leave that one field unset while
    // the other two keep their values.
    const Case cases[] = {
        {edited(kDeviceText, "kGameAdsVideo"), std::nullopt, 1699990000, true},
        {edited(kDeviceText, "kGameLastAdsVideo"), 2, std::nullopt, true},
        {edited(kDeviceText, "kGameTutorial"), 2, 1699990000, std::nullopt},
        {edited(kDeviceText, "kGameAdsVideo", &text), std::nullopt, 1699990000, true},
        {edited(kDeviceText, "kGameLastAdsVideo", &number), 2, std::nullopt, true},
        {edited(kDeviceText, "kGameTutorial", &textTrue), 2, 1699990000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<ProfileRecord> r = ProfileRecord::fromDeviceJson(parse(c.text));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->videoCounter, c.videoCounter);
        EXPECT_EQ(r->lastVideoTime, c.lastVideoTime);
        EXPECT_EQ(r->tutorialDone, c.tutorialDone);
        EXPECT_EQ(r->gold, 1250) << "the rest is read";
    }
}

// The server's profile: the six required members must be there, numbers come as text or
// integers, and the tutorial flag as the boolean the game pushes or the text "true".
TEST(ProfileRecordTest, AServerProfileNeedsItsSixMembersAndTakesNumbersAsTextOrIntegers) {
    for (const char* required : {"dataversion", "life", "gold", "gem", "timelife", "currentHero"}) {
        SCOPED_TRACE(required);
        EXPECT_FALSE(ProfileRecord::fromServerJson(parse(edited(kServerText, required))));
    }
    EXPECT_FALSE(ProfileRecord::fromServerJson(parse("\"profile\"")));

    const std::string integer = "1250";
    const std::string junk = "{}";
    const std::string version = "1.5";
    std::optional<ProfileRecord> r =
        ProfileRecord::fromServerJson(parse(edited(kServerText, "gold", &integer)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->gold, 1250);
    // A member that is there but can't be read as a number counts as 0 and the profile still
    // loads; only a missing one makes it unreadable.
    r = ProfileRecord::fromServerJson(parse(edited(kServerText, "gold", &junk)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->gold, 0);
    r = ProfileRecord::fromServerJson(parse(edited(kServerText, "dataversion", &version)));
    ASSERT_TRUE(r);
    EXPECT_FLOAT_EQ(r->dataVersion, 1.5f);

    struct Flag {
        std::string value; // empty: absent
        std::optional<bool> tutorialDone;
    };
    // Present and neither true nor the text "true" means false, even for 1 or "yes". Only an
    // absent member leaves the field unset, so callers can tell "not done" from "not said".
    for (const Flag& f : {Flag{"true", true}, Flag{"\"true\"", true}, Flag{"false", false},
                          Flag{"\"yes\"", false}, Flag{"1", false}, Flag{"", std::nullopt}}) {
        SCOPED_TRACE(f.value);
        // An absent flag has to be cut out whole: putting an empty value in its place would leave
        // a colon with nothing after it, which doesn't parse.
        const std::string text =
            f.value.empty() ? edited(kServerText, "istutorial") : edited(kServerText, "istutorial", &f.value);
        r = ProfileRecord::fromServerJson(parse(text));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->tutorialDone, f.tutorialDone);
    }
    for (const char* optional : {"lastshowads", "numbershowads"}) {
        SCOPED_TRACE(optional);
        r = ProfileRecord::fromServerJson(parse(edited(kServerText, optional)));
        ASSERT_TRUE(r);
        EXPECT_FALSE(std::string(optional) == "lastshowads" ? r->lastVideoTime.has_value()
                                                            : r->videoCounter.has_value());
    }
}

} // namespace
} // namespace vexbolt
