/*
 * Checks the variant type that carries messages: typed getters with defaults, lookups that never
 * fail, maps that keep their order, and equality. Most tests start from one sample map with nested
 * and null values, built anew on each call so that changing it affects no other test.
 */
#include "engine/variant.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

Variant sampleMessage() {
    Variant message;
    message.set("type", "reward");
    message.set("amount", 25);
    message.set("ratio", 0.5);
    message.set("ok", true);
    // Pushing onto a null variant turns it into a list, and push can be chained.
    message.set("items", Variant().push("a").push(2));
    // Stores the key with a null value, which is not the same as leaving the key out.
    message.set("extra", nullptr);
    return message;
}

TEST(VariantTest, TypedGettersReturnDefaultsForOtherTypes) {
    struct Case {
        Variant value;
        Variant::Type type;
        bool asBool;
        int64_t asInt;
        double asDouble;
        std::string asString;
    };
    // A getter converts only between numbers, and only without loss: 3.0 reads as the integer 3,
    // but 3.5 has a fraction and 1e300 is out of range, so both give the default -1. A Bool does
    // not count as a number. The defaults -1 and "-" occur in no case as real values, so they
    // can't be mistaken for one.
    const Case cases[] = {
        {Variant(), Variant::Type::Null, false, -1, -1.0, "-"},
        {Variant(true), Variant::Type::Bool, true, -1, -1.0, "-"},
        {Variant(42), Variant::Type::Int, false, 42, 42.0, "-"},
        {Variant(int64_t{1} << 40), Variant::Type::Int, false, int64_t{1} << 40, 1099511627776.0, "-"},
        {Variant(3.0), Variant::Type::Double, false, 3, 3.0, "-"},
        {Variant(3.5), Variant::Type::Double, false, -1, 3.5, "-"},
        {Variant(1e300), Variant::Type::Double, false, -1, 1e300, "-"},
        {Variant("hi"), Variant::Type::String, false, -1, -1.0, "hi"},
        {Variant(Variant::List{}), Variant::Type::List, false, -1, -1.0, "-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.type(), c.type);
        EXPECT_EQ(c.value.asBool(false), c.asBool);
        EXPECT_EQ(c.value.asInt(-1), c.asInt);
        EXPECT_DOUBLE_EQ(c.value.asDouble(-1.0), c.asDouble);
        EXPECT_EQ(c.value.asString("-"), c.asString);
    }
}

TEST(VariantTest, IndexingByKeyAndIndexYieldsNullWhenAbsent) {
    const Variant message = sampleMessage();
    EXPECT_EQ(message["type"].asString(), "reward");
    EXPECT_EQ(message["amount"].asInt(), 25);
    EXPECT_EQ(message["items"][0].asString(), "a");
    EXPECT_EQ(message["items"][1].asInt(), 2);
    EXPECT_TRUE(message["items"][2].isNull());
    // Each step on an absent value yields null again, so a long path needs no checks on the way.
    EXPECT_TRUE(message["missing"]["deeper"][3].isNull());
    EXPECT_TRUE(message[0].isNull()) << "a map has no index";
    EXPECT_TRUE(message["type"]["x"].isNull()) << "a string has no keys";
    // Indexing gives null for both a stored null and a missing key; only contains tells them
    // apart.
    EXPECT_TRUE(message.contains("extra"));
    EXPECT_TRUE(message["extra"].isNull());
}

TEST(VariantTest, MapKeepsInsertionOrderAndReplacesInPlace) {
    Variant message = sampleMessage();
    // Amount keeps its second place and the size stays at 6.
    message.set("amount", 30);
    std::vector<std::string> keys;
    for (const auto& [key, value] : message.asMap()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "amount", "ratio", "ok", "items", "extra"}));
    EXPECT_EQ(message["amount"].asInt(), 30);
    EXPECT_EQ(message.size(), 6u);
}

TEST(VariantTest, Equality) {
    EXPECT_EQ(sampleMessage(), sampleMessage());
    EXPECT_NE(Variant(1), Variant(1.0)) << "an Int never equals a Double";
    EXPECT_NE(Variant(1), Variant(true));
    EXPECT_NE(Variant("1"), Variant(1));
    EXPECT_EQ(Variant(VariantMap{{"a", 1}, {"b", 2}}), Variant(VariantMap{{"b", 2}, {"a", 1}}))
        << "key order does not matter for equality";
    // A map that is only part of the other is not equal to it.
    EXPECT_NE(Variant(VariantMap{{"a", 1}}), Variant(VariantMap{{"a", 1}, {"b", 2}}));
    EXPECT_NE(Variant(Variant::List{1, 2}), Variant(Variant::List{2, 1}));
    Variant changed = sampleMessage();
    // Only the nested 2 becomes 3, so equality has to look inside the list.
    changed.set("items", Variant().push("a").push(3));
    EXPECT_NE(changed, sampleMessage());
}

} // namespace
} // namespace engine
