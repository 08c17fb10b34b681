#include <string>

#include "server_fixture.h"

using vexbolt::test::BackendTest;

namespace {
class TypingHistoryEndpointTest : public BackendTest {};
VEXBOLT_ON_EVERY_BACKEND(TypingHistoryEndpointTest);
} // namespace

TEST_P(TypingHistoryEndpointTest, AHistoryPushedIsAnsweredInTheServersOwnFormAndReplacedByTheNext) {
    const std::string secret = R"(,"secret":")" + s().registerPlayer("t1", "T") + "\"";
    auto r = s().post("/gamevexbolt/typing/get", R"({"userid":"t1"})", true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, R"({"status":true,"history":[]})");
    r = s().post(
        "/gamevexbolt/typing/update",
        R"({"userid":"t1","history":[{"date":5,"mode":1,"score":40,"accuracy":0.5,"wpm":20,"x":1}])" +
            secret + "}",
        true);
    ASSERT_EQ(r->status, 200) << r->body;
    r = s().post("/gamevexbolt/typing/get", R"({"userid":"t1"})", true);
    EXPECT_EQ(r->body,
              R"({"status":true,"history":[{"date":5,"mode":1,"score":40,"accuracy":0.5,"wpm":20.0}]})");
    r = s().post("/gamevexbolt/typing/update", R"({"userid":"t1","history":[])" + secret + "}", true);
    r = s().post("/gamevexbolt/typing/get", R"({"userid":"t1"})", true);
    EXPECT_EQ(r->body, R"({"status":true,"history":[]})");
}
