/*
 * Checks the writing of engine containers as compact JSON text and the cutting of UTF-8 strings by
 * character. The writer walks nested dictionaries and arrays, keeps their order and leaves out
 * values it has no JSON form for. The string helpers take positions and lengths in characters, not
 * bytes, so the samples mix characters of one to four bytes.
 */
#include <climits>

#include <gtest/gtest.h>

#include "content/JSONUtils.h"
#include "engine/value.h"

using engine::Array;
using engine::Dictionary;
using vexbolt::JSONUtils;

class JSONUtilsTest : public ::testing::Test {
protected:
    engine::AutoreleasePool::Scope pool_;
};

TEST_F(JSONUtilsTest, WritesDictionariesInInsertionOrderWithoutWhitespace) {
    Dictionary* d = Dictionary::create();
    d->setObject("b", engine::IntegerBox::create(1));
    d->setObject("a", engine::StringBox::create("x"));
    d->setObject("f", engine::FloatBox::create(0.5f));
    d->setObject("g", engine::DoubleBox::create(1.25));
    d->setObject("t", engine::BoolBox::create(true));
    d->setObject("n", engine::IntegerBox::create(-3));
    // Both float and double values are written with six decimals, so 0.5 becomes 0.500000.
    EXPECT_EQ(JSONUtils::JSONStringFromParamsDictionary(d),
              "{\"b\":1,\"a\":\"x\",\"f\":0.500000,\"g\":1.250000,\"t\":true,\"n\":-3}");
}

TEST_F(JSONUtilsTest, EmptyAndNestedContainers) {
    EXPECT_EQ(JSONUtils::JSONStringFromParamsDictionary(nullptr), "");
    // An empty dictionary gives an empty string at the top level but {} when nested, as the list
    // below shows. An empty array gives [] in both places.
    EXPECT_EQ(JSONUtils::JSONStringFromParamsDictionary(Dictionary::create()), "");
    EXPECT_EQ(JSONUtils::JSONStringFromParamsArray(nullptr), "");
    EXPECT_EQ(JSONUtils::JSONStringFromParamsArray(Array::create()), "[]");

    Dictionary* d = Dictionary::create();
    Array* list = Array::create();
    list->add(engine::IntegerBox::create(1));
    list->add(engine::BoolBox::create(false));
    list->add(Array::create());
    d->setObject("list", list);
    d->setObject("empty", Dictionary::create());
    Dictionary* inner = Dictionary::create();
    inner->setObject("k", engine::StringBox::create("v"));
    d->setObject("inner", inner);
    EXPECT_EQ(JSONUtils::JSONStringFromParamsDictionary(d),
              "{\"list\":[1,false,[]],\"empty\":{},\"inner\":{\"k\":\"v\"}}");
}

TEST_F(JSONUtilsTest, SkipsValuesOfOtherKinds) {
    struct Other : engine::RefCounted {};
    Dictionary* d = Dictionary::create();
    auto* other = new Other();
    d->setObject("skip", other);
    // Releasing the creator's reference leaves the container as the owner.
    other->release();
    // With its one value skipped, the dictionary counts as empty and gives an empty string.
    EXPECT_EQ(JSONUtils::JSONStringFromParamsDictionary(d), "");
    d->setObject("keep", engine::IntegerBox::create(2));
    EXPECT_EQ(JSONUtils::JSONStringFromParamsDictionary(d), "{\"keep\":2}");

    Array* a = Array::create();
    other = new Other();
    a->add(other);
    other->release();
    EXPECT_EQ(JSONUtils::JSONStringFromParamsArray(a), "[]");
}

TEST_F(JSONUtilsTest, EscapesStringsAndKeys) {
    Dictionary* d = Dictionary::create();
    d->setObject("q\"k", engine::StringBox::create("say \"hi\"\\ \n\t\x01 Đ"));
    EXPECT_EQ(JSONUtils::JSONStringFromParamsDictionary(d),
              "{\"q\\\"k\":\"say \\\"hi\\\"\\\\ \\n\\t\\u0001 Đ\"}");
}

TEST(JSONUtilsText, CountsAndCutsUtf8Characters) {
    const std::string word = "caf\xc3\xa9s"; // "cafés": 5 characters, 6 bytes
    EXPECT_EQ(JSONUtils::StringUTF8Length(word), 5u);
    // Counting stops at the zero byte, so two of the five bytes are counted.
    EXPECT_EQ(JSONUtils::StringUTF8Length(std::string("ab\0cd", 5)), 2u);
    EXPECT_EQ(JSONUtils::StringUTF8Length(""), 0u);

    EXPECT_EQ(JSONUtils::subStringUTF8(word, 0, 4), "caf\xc3\xa9");
    EXPECT_EQ(JSONUtils::subStringUTF8(word, 0, 5), word);
    EXPECT_EQ(JSONUtils::subStringUTF8(word, 0, 50), word);
    EXPECT_EQ(JSONUtils::subStringUTF8(word, 3, 1), "\xc3\xa9");

    struct Truncate {
        const char* text;
        size_t n;
        const char* result;
    };
    // A text longer than n keeps n - 2 characters and gets three dots: with n = 10, twelve letters
    // become eight and the dots. A text of exactly n characters stays whole, and n = 1 leaves just
    // the dots.
    for (Truncate c :
         {Truncate{"abcdefghijkl", 10, "abcdefgh..."}, Truncate{"abcdefghij", 10, "abcdefghij"},
          Truncate{"\xc4\x90\xc6\xb0\xe1\xbb\x9dng", 3, "\xc4\x90..."}, Truncate{"abc", 1, "..."}}) {
        EXPECT_EQ(JSONUtils::truncateStringByLength(c.text, c.n), c.result) << c.text;
    }
}

TEST(JSONUtilsText, Utf8Substr2) {
    const std::string word = "h\xc3\xa9llo"; // "héllo"
    struct Case {
        int start;
        int length;
        const char* result;
    };
    // A negative start counts from the end, so -2 in this word of five characters starts at 3, and
    // -10 is raised to 0. A negative length leaves characters off the end: start 1 with length -1
    // takes positions 1 to 3. A start at or past the end gives an empty string, and INT_MAX takes
    // all that is left.
    for (Case c :
         {Case{1, 1, "\xc3\xa9"}, Case{-2, INT_MAX, "lo"}, Case{0, INT_MAX, "h\xc3\xa9llo"}, Case{0, 0, ""},
          Case{2, 10, "llo"}, Case{5, 1, ""}, Case{9, 1, ""}, Case{0, -2, "h\xc3\xa9l"},
          Case{1, -1, "\xc3\xa9ll"}, Case{3, -2, ""}, Case{-10, 2, "h\xc3\xa9"}}) {
        EXPECT_EQ(JSONUtils::utf8_substr2(word, c.start, c.length), c.result) << c.start << "," << c.length;
    }
    // A byte that cannot start a character empties the result.
    EXPECT_EQ(JSONUtils::utf8_substr2("ab\xf8"
                                      "cd",
                                      0, INT_MAX),
              "");
    EXPECT_EQ(JSONUtils::utf8_substr2("\xf0\x9f\x98\x80x", 1, 1), "x"); // four-byte character
}
