/*
 * Tests the bridge that carries JSON messages between the game and its host. On the way out, a
 * method name and parameters become one envelope, which the fixture's receiver records in place of
 * a host. On the way in, envelope text is decoded and handed to the first callback registered for
 * that name; a callback with a target node waits for that node's actions and is dropped if the
 * node has left or stopped. The bridge is a shared instance, so callbacks are grouped to let one
 * owner replace or remove its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/value.h"
#include "services/NativeBridge.h"
#include "stage_fixture.h"

namespace vexbolt {
namespace {

using engine::Variant;

// A bridge whose host side records every envelope sent.
class NativeBridgeTest : public test::StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        // Set after the base class is ready. The function captures the fixture, so each envelope
        // lands in the running test's own list.
        bridge().setReceiver([this](const std::string& envelope) { sent_.push_back(envelope); });
    }
    NativeBridge& bridge() { return NativeBridge::getInstance(); }

    std::vector<std::string> sent_;
};

TEST_F(NativeBridgeTest, SendsOneCompactEnvelopeWithNonAsciiEscaped) {
    Variant params;
    params.set("msg", "Tiếng Việt — ok");
    params.set("time_after", "900");
    params.set("n", 3);
    params.set("ratio", 0.5);
    params.set("on", true);
    bridge().sendMessageWithParams("scheduleNotificationForLife", params);

    ASSERT_EQ(sent_.size(), 1u);
    // The whole text is compared, which fixes the member order as the order of setting, the
    // absence of spaces, and upper-case hex in escapes.
    EXPECT_EQ(sent_[0], "{\"calling_method_name\":\"scheduleNotificationForLife\",\"calling_method_params\":"
                        "{\"msg\":\"Ti\\u1EBFng Vi\\u1EC7t \\u2014 ok\",\"time_after\":\"900\",\"n\":3,"
                        "\"ratio\":0.5,\"on\":true}}");
    // The loop variable is unsigned on purpose: as a signed char, a byte of 0x80 or more would be
    // negative and pass the comparison.
    for (unsigned char c : sent_[0]) {
        EXPECT_LT(c, 0x80u);
    }
}

// What cannot be written as JSON text (a text or a name that is not UTF-8, a number that is not
// finite) is left out, and the rest of the message still travels; a character beyond the basic
// plane is escaped as a surrogate pair.
TEST_F(NativeBridgeTest, ValuesThatCannotTravelAreLeftOut) {
    Variant params;
    // Three ways of not being UTF-8: a lead byte without its continuation byte, an overlong form
    // of the slash, and an encoded surrogate (U+D800).
    params.set("bad", "a\xC3(");
    params.set("overlong", "\xC0\xAF");
    params.set("surrogate", "\xED\xA0\x80");
    params.set("nan", std::nan(""));
    params.set("inf", HUGE_VAL);
    // Here the value is fine and the name is not, so the whole member goes.
    params.set("name\xFF", 1);
    // Bad elements are removed and the list closes up to [1,2.5]; no null marks the gap, so
    // positions can shift.
    params.set("list", Variant(Variant::List{1, "\xFF", 2.5, -HUGE_VAL}));
    // The first character is U+1F600. Less 0x10000 that is 0xF600, whose upper ten bits give D83D
    // and lower ten DE00. U+FFFD is itself valid text and travels like any other character.
    params.set("emoji", "\xF0\x9F\x98\x80 \xEF\xBF\xBD");
    bridge().sendMessageWithParams("x", params);

    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0], "{\"calling_method_name\":\"x\",\"calling_method_params\":"
                        "{\"list\":[1,2.5],\"emoji\":\"\\uD83D\\uDE00 \\uFFFD\"}}");
    // A value on its own has no object or list to be left out of, so it becomes null.
    EXPECT_EQ(NativeBridge::toJson(Variant("\xFF")), "null");
}

TEST_F(NativeBridgeTest, EmptyNameSendsNothingAndEmptyParamsAreOmitted) {
    bridge().sendMessageWithParams("", Variant(Variant::Map{{"a", 1}}));
    EXPECT_TRUE(sent_.empty());

    bridge().sendMessageWithParams("RemoveOldLocalNotification", Variant(Variant::Map{}));
    bridge().sendMessageWithParams("RemoveOldLocalNotification");
    // The cast selects the overload that takes a dictionary. A null one means no parameters, just
    // like an empty map or no argument at all.
    bridge().sendMessageWithParams("RemoveOldLocalNotification",
                                   static_cast<const engine::Dictionary*>(nullptr));
    ASSERT_EQ(sent_.size(), 3u);
    for (const std::string& envelope : sent_) {
        EXPECT_EQ(envelope, "{\"calling_method_name\":\"RemoveOldLocalNotification\"}");
    }
}

TEST_F(NativeBridgeTest, DictionaryParamsDropSinglePrecisionFloats) {
    engine::AutoreleasePool::Scope pool;
    auto* inner = engine::Array::create();
    // Puts a float inside a list as well: the drop reaches nested values, so the list arrives as
    // [7]. The double 2.25 in the outer dictionary is kept.
    inner->add(engine::FloatBox::create(1.5f));
    inner->add(engine::IntegerBox::create(7));
    auto* params = engine::Dictionary::create();
    params->setObject("speed", engine::FloatBox::create(42.5f));
    params->setObject("img_to_share", engine::StringBox::create("/data/image_1.png"));
    params->setObject("score", engine::IntegerBox::create(-12));
    params->setObject("avg", engine::DoubleBox::create(2.25));
    params->setObject("ok", engine::BoolBox::create(false));
    params->setObject("list", inner);
    bridge().sendMessageWithParams("ShareImageFBSelector", params);

    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0], "{\"calling_method_name\":\"ShareImageFBSelector\",\"calling_method_params\":"
                        "{\"img_to_share\":\"/data/image_1.png\",\"score\":-12,\"avg\":2.25,\"ok\":false,"
                        "\"list\":[7]}}");
}

TEST_F(NativeBridgeTest, DecodesEveryJsonTypeAndKeepsMemberOrder) {
    auto message = NativeBridge::decodeEnvelope(
        R"({"calling_method_name":"x","calling_method_params":{"z":null,"a":[1,2.5,"s\u00e9"],"b":{"t":true}}})");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->name, "x");
    Variant expected;
    expected.set("z", Variant());
    expected.set("a", Variant(Variant::List{1, 2.5, "s\xc3\xa9"}));
    expected.set("b", Variant(Variant::Map{{"t", true}}));
    EXPECT_EQ(message->params, expected);
    // Checked apart from the equality above: had the members been sorted by name, "a" would come
    // first.
    EXPECT_EQ(message->params.asMap().begin()->first, "z");

    auto bare = NativeBridge::decodeEnvelope(R"({"calling_method_name":"y"})");
    ASSERT_TRUE(bare);
    // An envelope without parameters is accepted, and its parameters read as null.
    EXPECT_TRUE(bare->params.isNull());
}

// A name given twice keeps its first place and takes the last value; text that is not JSON is
// reported with the line it broke on.
TEST_F(NativeBridgeTest, RepeatedNamesAndBrokenTextDecodeAsTheHostMeantIt) {
    auto message = NativeBridge::decodeEnvelope(
        R"({"calling_method_name":"x","calling_method_params":{"a":1,"b":2,"a":3}})");
    ASSERT_TRUE(message);
    ASSERT_EQ(message->params.size(), 2u);
    EXPECT_EQ(message->params.asMap().begin()->first, "a");
    EXPECT_EQ(message->params["a"].asInt(), 3);

    std::string error;
    EXPECT_FALSE(NativeBridge::decodeEnvelope("{\"calling_method_name\":\n\"x\",\n]", &error));
    // Tests for a prefix: rfind from position 0 can only match at the start. The parser's wording
    // after the line number is left open.
    EXPECT_EQ(error.rfind("on line 3: ", 0), 0u) << error;
    // A stray byte inside a string is an error when decoding, whereas on sending such a value is
    // just left out.
    EXPECT_FALSE(NativeBridge::decodeEnvelope("{\"calling_method_name\":\"\xFF\"}", &error));
    EXPECT_EQ(error.rfind("on line 1: ", 0), 0u) << error;
}

TEST_F(NativeBridgeTest, RoutesAnswersToTheFirstMatchingEntryAndIgnoresTheRest) {
    std::vector<std::string> calls;
    bridge().addCallback("g1", "getVersionNative", [&](engine::Node* target, const Variant& value) {
        EXPECT_EQ(target, nullptr);
        calls.push_back("first:" + value["version"].asString());
    });
    bridge().addCallback("g2", "getVersionNative",
                         [&](engine::Node*, const Variant&) { calls.push_back("second"); });

    // No entry has this name, so the message is dropped without a call.
    bridge().receiveMessage(R"({"calling_method_name":"nobody","calling_method_params":{}})");
    bridge().receiveMessage(
        R"({"calling_method_name":"getVersionNative","calling_method_params":{"version":"1.2"}})");
    EXPECT_EQ(calls, (std::vector<std::string>{"first:1.2"}));

    // With the first group gone, the same name falls to the entry added after it. That entry is
    // still counted after its call: answering does not use up a callback.
    bridge().removeCallbacksOfGroup("g1");
    bridge().receiveMessage(R"({"calling_method_name":"getVersionNative"})");
    EXPECT_EQ(calls, (std::vector<std::string>{"first:1.2", "second"}));
    EXPECT_EQ(bridge().callbackCount(), 1u);
}

TEST_F(NativeBridgeTest, RequestReplacesItsGroupAndNamesTheSelector) {
    std::vector<std::string> calls;
    bridge().addCallback("EncodingURLNative", "EncodingURLNative",
                         [&](engine::Node*, const Variant&) { calls.push_back("stale"); });
    bridge().addCallback("other", "EncodingURLNative",
                         [&](engine::Node*, const Variant&) { calls.push_back("other"); });
    // Clears its own group first, then registers the new callback and sends the message. The
    // selector is added to the parameters as "to_be_called", which tells the host what name to
    // answer with.
    bridge().request("EncodingURLNative", "EncodingURLNative", "EncodingURL",
                     Variant(Variant::Map{{"text", "a b"}}),
                     [&](engine::Node*, const Variant& value) { calls.push_back(value["text"].asString()); });

    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0], "{\"calling_method_name\":\"EncodingURL\",\"calling_method_params\":"
                        "{\"text\":\"a b\",\"to_be_called\":\"EncodingURLNative\"}}");
    bridge().receiveMessage(
        R"({"calling_method_name":"EncodingURLNative","calling_method_params":{"text":"a%20b"}})");
    // The stale entry is gone; the other group's entry was added first and still wins.
    EXPECT_EQ(calls, (std::vector<std::string>{"other"}));
    bridge().removeCallbacksOfGroup("other");
    bridge().receiveMessage(
        R"({"calling_method_name":"EncodingURLNative","calling_method_params":{"text":"a%20b"}})");
    EXPECT_EQ(calls, (std::vector<std::string>{"other", "a%20b"}));
}

TEST_F(NativeBridgeTest, BadTextIsReportedOnTheErrorStreamAndDropped) {
    int calls = 0;
    bridge().addCallback("g", "x", [&](engine::Node*, const Variant&) { ++calls; });
    // Covers broken JSON and empty text as well as valid JSON that is no envelope: a list, an
    // object without a name, and a name that is not a string.
    const std::vector<std::string> bad = {"{\"calling_method_name\":", "[1,2]", "{\"calling_method_name\":5}",
                                          "{}", ""};
    for (const std::string& text : bad) {
        testing::internal::CaptureStderr();
        bridge().receiveMessage(text);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("error: on line ", 0), 0u) << text << " -> " << err;
        EXPECT_EQ(err.back(), '\n');
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(NativeBridgeTest, AnswerWithATargetRunsWithTheTargetsActions) {
    engine::Node* screen = engine::Node::create();
    // The node must be part of the running scene, as its actions are what will deliver the answer.
    scene()->addChild(screen);
    engine::Node* seen = nullptr;
    std::string skiped;
    bridge().addCallback(
        "playVideoAds", "playVideoReward",
        [&](engine::Node* target, const Variant& value) {
            seen = target;
            skiped = value["skiped"].asBool() ? "yes" : "no";
        },
        screen);

    bridge().receiveMessage(
        R"({"calling_method_name":"playVideoReward","calling_method_params":{"error":false,"skiped":true}})");
    EXPECT_EQ(seen, nullptr) << "runs with the node's actions, not at once";
    // One frame is enough for the waiting call to run.
    step(1.0f / 60);
    EXPECT_EQ(seen, screen);
    EXPECT_EQ(skiped, "yes");
}

// Counts its own destruction, to see whether anything still holds it.
class CountedScreen : public engine::Node {
public:
    explicit CountedScreen(int* destroyed) : destroyed_(destroyed) {}
    ~CountedScreen() override { ++*destroyed_; }

private:
    int* destroyed_;
};

TEST_F(NativeBridgeTest, AScreenThatLeftIsNotKeptAliveAndItsAnswerIsDropped) {
    int destroyed = 0;
    // After it leaves its parent only the autorelease pool still owns the screen, so any extra
    // reference in the bridge would keep the count at 0.
    auto* screen = engine::autoreleased(new CountedScreen(&destroyed));
    scene()->addChild(screen);
    int calls = 0;
    bridge().addCallback(
        "playVideoAds", "playVideoReward", [&](engine::Node*, const Variant&) { ++calls; }, screen);
    // A second screen that stays in the scene but stopped running is dropped the same way.
    engine::Node* paused = engine::Node::create();
    scene()->addChild(paused);
    bridge().addCallback(
        "other", "playVideoReward2", [&](engine::Node*, const Variant&) { ++calls; }, paused);
    screen->removeFromParent();
    step(1.0f / 60); // drains the autorelease pool: the screen has no owner left
    EXPECT_EQ(destroyed, 1) << "the callback table must not keep the screen alive";
    // The entries stay in the table after the screen is destroyed, so the bridge has to notice for
    // itself that a target is gone before using it.
    EXPECT_EQ(bridge().callbackCount(), 2u);
    // Stops the node by hand while it remains a child of the scene, which separates "not running"
    // from "removed".
    paused->onExit();

    bridge().receiveMessage(
        R"({"calling_method_name":"playVideoReward","calling_method_params":{"error":true}})");
    bridge().receiveMessage(R"({"calling_method_name":"playVideoReward2"})");
    // Several frames, so that a call which was merely late would still be caught.
    step(1.0f / 60, 3);
    EXPECT_EQ(calls, 0);
    // Undoes the manual exit, so the node is running again when the scene is taken down.
    paused->onEnter();
}

// Decoding is linear in the number of members: 40,000 keys decode at once (a quadratic decoder
// takes minutes), and keep their order.
TEST_F(NativeBridgeTest, AnEnvelopeWithManyKeysDecodesInOrder) {
    std::string text = R"({"calling_method_name":"x","calling_method_params":{)";
    constexpr int kKeys = 40000;
    for (int i = 0; i < kKeys; ++i) {
        text += (i > 0 ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    }
    text += "}}";
    auto message = NativeBridge::decodeEnvelope(text);
    ASSERT_TRUE(message);
    ASSERT_EQ(message->params.size(), static_cast<size_t>(kKeys));
    int i = 0;
    for (const auto& [key, value] : message->params.asMap()) {
        // The order is that of the text: sorted by name, "k10" would come before "k2" and this
        // would fail.
        ASSERT_EQ(key, "k" + std::to_string(i));
        ASSERT_EQ(value.asInt(), i);
        ++i;
    }
}

TEST_F(NativeBridgeTest, DeeplyNestedTextIsRefused) {
    std::string error;
    // The brackets are never closed, yet the error is about depth: the limit is met before the
    // missing end of the text.
    const std::string text =
        R"({"calling_method_name":"x","calling_method_params":)" + std::string(200000, '[');
    EXPECT_FALSE(NativeBridge::decodeEnvelope(text, &error));
    EXPECT_EQ(error, "on line 1: nested too deeply");
}

} // namespace
} // namespace vexbolt
