/*
 * Checks how parsed JSON is turned into boxed engine containers and how single values are read
 * with a fallback. Containers are converted recursively, and a box type is chosen for each value.
 * The getters return a default when a value is missing or of an unsuitable kind, so callers need
 * no checks of their own.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "content/JSONLoad.h"

using vexbolt::JSONLoad;

class JSONLoadTest : public ::testing::Test {
protected:
    // The returned reference is to the one document of the fixture, so the next parse replaces the
    // values behind an earlier reference.
    const rapidjson::Document& parse(const char* json) {
        doc_.Parse(json);
        EXPECT_FALSE(doc_.HasParseError()) << json;
        return doc_;
    }
    // Containers made during a test live in this pool and stay valid until the fixture is
    // destroyed.
    engine::AutoreleasePool::Scope pool_;
    rapidjson::Document doc_;
};

TEST_F(JSONLoadTest, ToDictionaryBoxesByJsonKindAndDropsNulls) {
    const auto& v = parse(R"({"n": null, "x": 2, "f": 1.0, "big": 3000000000, "s": "t", "b": false,
                             "o": {"k": [1, null, 2.5, "z", true, {}]}})");
    engine::Dictionary* d = JSONLoad::toDictionary(v);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->allKeys(), (std::vector<std::string>{"x", "f", "big", "s", "b", "o"}));
    EXPECT_EQ(d->objectForKey<engine::IntegerBox>("x")->value(), 2);
    EXPECT_FLOAT_EQ(d->objectForKey<engine::FloatBox>("f")->value(), 1.0f); // 1.0 is a float, not 1
    // 3000000000 is above 2147483647, the largest 32-bit int, so it becomes a float box.
    EXPECT_NE(d->objectForKey<engine::FloatBox>("big"), nullptr);           // beyond 32 bits
    EXPECT_EQ(d->objectForKey<engine::StringBox>("s")->value(), "t");
    EXPECT_FALSE(d->objectForKey<engine::BoolBox>("b")->value());
    auto* k = d->objectForKey<engine::Dictionary>("o")->objectForKey<engine::Array>("k");
    ASSERT_NE(k, nullptr);
    // Six elements go in and five remain. The null leaves no gap, so 2.5 moves from index 2 to
    // index 1.
    ASSERT_EQ(k->count(), 5u);
    EXPECT_NE(k->objectAt<engine::IntegerBox>(0), nullptr);
    EXPECT_NE(k->objectAt<engine::FloatBox>(1), nullptr);
    EXPECT_NE(k->objectAt<engine::StringBox>(2), nullptr);
    EXPECT_NE(k->objectAt<engine::BoolBox>(3), nullptr);
    EXPECT_NE(k->objectAt<engine::Dictionary>(4), nullptr);

    // A value of the wrong kind gives null, not an empty container.
    EXPECT_EQ(JSONLoad::toDictionary(parse("null")), nullptr);
    EXPECT_EQ(JSONLoad::toDictionary(parse("[1]")), nullptr);
    EXPECT_EQ(JSONLoad::toArray(parse("{}")), nullptr);
    EXPECT_EQ(JSONLoad::loadArray(parse(R"({"a": 1})"), "a"), nullptr);
    EXPECT_EQ(JSONLoad::loadDictionary(parse(R"({"a": null})"), "a"), nullptr);
}

TEST_F(JSONLoadTest, LoadIntRules) {
    const auto& v = parse(R"({"i": 7, "s": "7", "lead": "12abc", "none": "abc", "neg": "-4",
                             "f": 7.5, "b": true, "n": null, "o": {}})");
    struct Case {
        const char* key;
        int expected;
    };
    // A string is read up to its first character that is not a digit, so 12abc gives 12. Fractions
    // and booleans are not converted: 7.5 gives 0, not 7.
    for (Case c : {Case{"i", 7}, Case{"s", 7}, Case{"lead", 12}, Case{"none", 0}, Case{"neg", -4},
                   Case{"f", 0}, Case{"b", 0}, Case{"n", 0}, Case{"o", 0}, Case{"absent", 0}}) {
        EXPECT_EQ(JSONLoad::loadInt(v, c.key), c.expected) << c.key;
    }
    EXPECT_EQ(JSONLoad::loadInt(parse("[1]"), "i"), 0);
}

TEST_F(JSONLoadTest, TypedGettersFallBack) {
    const auto& v = parse(R"({"s": "text", "i": 3, "t": true, "f": 2.5})");
    EXPECT_EQ(JSONLoad::loadString(v, "s"), "text");
    EXPECT_EQ(JSONLoad::loadString(v, "i"), "");
    EXPECT_TRUE(JSONLoad::loadBool(v, "t"));
    EXPECT_FALSE(JSONLoad::loadBool(v, "i"));
    EXPECT_DOUBLE_EQ(JSONLoad::loadFloat(v, "f"), 2.5);
    // An integer is accepted as a float, but a number in place of a string or a boolean gives the
    // fallback.
    EXPECT_DOUBLE_EQ(JSONLoad::loadFloat(v, "i"), 3.0);
    EXPECT_DOUBLE_EQ(JSONLoad::loadFloat(v, "s"), 0.0);
}
