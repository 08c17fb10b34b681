/*
 * Drives a running game server over HTTP and checks what a player would get back: registration,
 * scores, ranking lists, stored profiles and refusals. Each test reaches its server through s(),
 * registers players before giving them points or profiles, and reads the outcome back through the
 * same endpoints. Rankings mostly go through topList(), which flattens a list into one comparable
 * string. Scores and profiles build up in the server's database during a test, so the order of the
 * insertPoint calls decides ties and best scores.
 */
#include <filesystem>
#include <string>

#include <rapidjson/document.h>

#include "codec/PayloadCodec.h"
#include "server_fixture.h"

using vexbolt::PayloadCodec;
using vexbolt::test::BackendTest;

namespace {

// Dereferences r at once, so the request must have been answered; a failed connection leaves an
// httplib::Result empty. Parse copies the strings into the document, which therefore stays usable
// after the caller assigns a new reply to r.
rapidjson::Document parse(const httplib::Result& r) {
    rapidjson::Document d;
    d.Parse(r->body.c_str());
    // The ASSERT macros need a function that returns void, so a broken body is recorded as a
    // non-fatal failure, with its text, and the test goes on.
    EXPECT_FALSE(d.HasParseError()) << r->body;
    return d;
}

// "point" of every row, in order, as "name=point".
std::string topList(vexbolt::test::ServerUnderTest& s, const std::string& type) {
    // The type is pasted into the JSON unescaped, so it must hold no quotes or backslashes. With
    // no userid in the request the endpoint answers the ranking instead of one player's own
    // scores.
    auto r = s.post("/minigame/user/getpoint", R"({"appid":"18","type":")" + type + R"("})");
    EXPECT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    auto d = parse(r);
    std::string out;
    EXPECT_TRUE(d.IsArray()) << r->body;
    for (const auto& row : d.GetArray()) {
        // Both members are read as strings; a point sent as a JSON number would fail here. Names
        // come out as stored, still percent-encoded. An empty ranking gives an empty string.
        out += std::string(out.empty() ? "" : " ") + row["username"].GetString() + "=" +
               row["point"].GetString();
    }
    return out;
}

class GameServerTest : public BackendTest {};
VEXBOLT_ON_EVERY_BACKEND(GameServerTest);

// A server whose data folder does not exist yet (a fresh install).
class FreshDataFolderTest : public BackendTest {
protected:
    // Needs dir_, so it can take effect only once the derived object is built: a call from the
    // base constructor would not reach this override. The path is several folders deep, so the
    // server has to make the parents too.
    vexbolt::server::ServerConfig configure(vexbolt::server::ServerConfig c) override {
        c.dataDir = dir_.file("var/lib/vexbolt-server");
        return c;
    }
    vexbolt::test::TempDir dir_;
};
VEXBOLT_ON_EVERY_BACKEND(FreshDataFolderTest);

} // namespace

TEST_P(GameServerTest, RegistrationAnswersTheStoredPointsAndKeepsTheFirstSeenPlayer) {
    auto r = s().post(
        "/minigame/user/insertuser",
        R"({"appid":"18","username":"Ann%20Lee","avatar":"http://x/1.png","userid":"fb-1","email":"a@b"})");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    auto first = parse(r);
    // A new player has no scores, so data is an empty array, not a missing member.
    EXPECT_EQ(first["data"].Size(), 0u);
    ASSERT_TRUE(first.HasMember("secret") && first["secret"].IsString()) << r->body;
    // Copied out because r is assigned a new reply below; the later registration proves with this
    // secret that it comes from the same player.
    const std::string secret = first["secret"].GetString();
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");

    s().insertPoint("fb-1", "Survey", 1200);
    s().insertPoint("fb-1", "Speed", 95);
    // Registering again (a new name, with the secret) answers both stored points and renames the
    // player.
    r = s().post("/minigame/user/insertuser",
                 R"({"appid":"18","username":"Ann%20L","avatar":"http://x/2.png","userid":"fb-1","email":"",)"
                 R"("secret":")" +
                     secret + R"("})");
    ASSERT_EQ(r->status, 200);
    auto d = parse(r);
    ASSERT_TRUE(d["status"].GetBool());
    ASSERT_EQ(d["data"].Size(), 2u);
    // Speed comes first although it was stored after Survey, so the answer does not follow the
    // order of insertion. Points are strings here as well.
    EXPECT_STREQ(d["data"][0]["type"].GetString(), "Speed");
    EXPECT_STREQ(d["data"][0]["point"].GetString(), "95");
    EXPECT_STREQ(d["data"][1]["type"].GetString(), "Survey");
    EXPECT_STREQ(d["data"][1]["point"].GetString(), "1200");
    // The new name shows on the score that was posted under the old one, so rankings take the name
    // from the player and not from the time of the score.
    EXPECT_EQ(topList(s(), "Survey"), "Ann%20L=1200");

    // Everything survives a restart on the same database (migrations are not applied twice).
    s().restart();
    EXPECT_EQ(topList(s(), "Survey"), "Ann%20L=1200");
}

TEST_P(GameServerTest, ProfilePushThenGetAnswersTheRecordByteForByte) {
    const std::string secret = s().registerPlayer("fb-9", "Bea");
    // The last argument picks the user key, which the log endpoints expect; without it post() uses
    // the server key, and these endpoints refuse that with a 400.
    auto r = s().post("/gamevexbolt/log/get", R"({"userid":"fb-9"})", true);
    ASSERT_EQ(r->status, 200);
    auto d = parse(r);
    EXPECT_FALSE(d.HasMember("data")) << "nothing pushed yet";
    EXPECT_TRUE(d["servertime"].IsString());

    // Member order, spacing, escapes and non-ASCII text all kept as sent.
    const std::string record =
        R"({"life":"5", "userid":"fb-9","gem":"12","gold":"300","timelife":"1700000000","lastshowads":"0",)"
        R"("numbershowads":"0","dataversion":"1.250000","currentHero":"2","istutorial":true,)"
        R"("hero":[{"id":"1","name":"B\u00e9a \"Bolt\"","skill":"1","health":"3"}],"note":"é"})";
    // The secret the game adds at the end is not kept.
    r = s().post("/gamevexbolt/log/update",
                 record.substr(0, record.size() - 1) + R"(,"secret":")" + secret + "\"}", true);
    ASSERT_EQ(r->status, 200) << r->body;
    r = s().post("/gamevexbolt/log/get", R"({"userid":"fb-9"})", true);
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(r->body.substr(0, 22 + record.size()), R"({"status":true,"data":)" + record);
    d = parse(r);
    // The server's clock is sent as a string of Unix seconds; the margin of 5 allows for the time
    // between the answer and this check.
    const long long serverTime = std::stoll(d["servertime"].GetString());
    EXPECT_NEAR(serverTime, static_cast<long long>(time(nullptr)), 5);

    // The last push wins, whatever its data version.
    const std::string older = R"({"userid":"fb-9","dataversion":"1.000000","life":"1"})";
    // Here the secret is put first: substr(1) drops the opening brace of the older record, which
    // the secret's own brace replaces. Finding the record whole below shows that the secret is cut
    // out cleanly from the front as well as from the end.
    ASSERT_EQ(s().post("/gamevexbolt/log/update", R"({"secret":")" + secret + "\"," + older.substr(1), true)
                  ->status,
              200);
    r = s().post("/gamevexbolt/log/get", R"({"userid":"fb-9"})", true);
    EXPECT_NE(r->body.find(older), std::string::npos) << r->body;
}

TEST_P(GameServerTest, TopListIsBestFirstWithTiesToWhoReachedTheScoreFirst) {
    for (const char* id : {"a", "b", "c", "d"}) {
        s().registerPlayer(id, std::string("P") + id);
    }
    s().insertPoint("a", "TimeAttack", 100);
    s().insertPoint("b", "TimeAttack", 300);
    s().insertPoint("c", "TimeAttack", 100);
    s().insertPoint("d", "Survey", 999); // another list
    // a and c both have 100 and a got there first, so a stays ahead. d is missing because its
    // score is in Survey.
    EXPECT_EQ(topList(s(), "TimeAttack"), "Pb=300 Pa=100 Pc=100");

    s().insertPoint("b", "TimeAttack", 200); // lower: kept at 300
    s().insertPoint("c", "TimeAttack", 300); // reaches 300 after b
    s().insertPoint("a", "TimeAttack", 100); // the same again: still first of the 100s
    EXPECT_EQ(topList(s(), "TimeAttack"), "Pb=300 Pc=300 Pa=100");
    EXPECT_EQ(topList(s(), "Speed"), "");
    s().insertPoint("d", "Adaptive", 50); // adaptive Normal games keep a list of their own
    EXPECT_EQ(topList(s(), "Adaptive"), "Pd=50");
    EXPECT_EQ(topList(s(), "Survey"), "Pd=999");

    auto r = s().post("/minigame/user/getpoint", R"({"appid":"18","type":"TimeAttack"})");
    auto d = parse(r);
    // Row 0 is b, the earlier of the two players with 300, so the avatar must be the one b
    // registered with.
    EXPECT_EQ(std::string(d[0]["avatar"].GetString()), s().avatarUrl("b"));

    // The player's own score list.
    r = s().post("/minigame/user/getpoint", R"({"appid":"18","type":"TimeAttack","userid":"c"})");
    EXPECT_EQ(r->body, R"([{"type":"TimeAttack","point":"300"}])");
    r = s().post("/minigame/user/getpoint", R"({"appid":"18","type":"Speed","userid":"c"})");
    EXPECT_EQ(r->body, "[]");
}

TEST_P(GameServerTest, TopListHasAHundredRows) {
    // Scores run from 0 to 104 and the best are registered last. A list cut at 100 rows keeps 104
    // down to 5 and drops 4 to 0, so both ends of the cut are checked.
    for (int i = 0; i < 105; ++i) {
        const std::string id = "p" + std::to_string(i);
        s().registerPlayer(id, id);
        s().insertPoint(id, "Speed", i);
    }
    auto r = s().post("/minigame/user/getpoint", R"({"appid":"18","type":"Speed"})");
    auto d = parse(r);
    ASSERT_EQ(d.Size(), 100u);
    EXPECT_STREQ(d[0]["point"].GetString(), "104");
    EXPECT_STREQ(d[99]["point"].GetString(), "5");
}

TEST_P(GameServerTest, BadRequestsAreRefusedWithA400AndChangeNothing) {
    s().registerPlayer("u", "U");
    s().insertPoint("u", "Survey", 50);
    const std::string key = s().config().serverKey;
    // Supplies a valid appid and type, so that a case built with it differs from a good request
    // only in the members passed in.
    auto score = [](const std::string& members) {
        return R"({"appid":"18","type":"Survey",)" + members + "}";
    };
    // One byte over the limit of 256.
    const std::string longId(257, 'x');
    // Each row is a raw body and the exact message it must get. Limits are tried one step outside:
    // 10000001 for points, and 5 + 65536 = 65541 bytes for the body, whose run of A would be valid
    // base64, so size alone is at fault. The 20000 open brackets must end in an ordinary refusal
    // without using up the stack. The log/update rows carry no secret and still expect the message
    // about dataversion.
    const struct {
        const char* path;
        std::string body;
        const char* error;
    } cases[] = {
        {"/minigame/user/insertpoint", "data=not%20base64", "payload is not base64"},
        {"/minigame/user/insertpoint", "point=7", "body has no data field"},
        {"/minigame/user/insertpoint", "data=%4", "data field has a broken percent-encoding"},
        {"/minigame/user/insertpoint",
         PayloadCodec::encodeBody(s().config().userKey, score(R"("userid":"u","point":"90")")),
         "payload does not decrypt (wrong key or damaged data)"},
        {"/minigame/user/insertpoint", PayloadCodec::encodeBody(key, "{\"userid\":"), "payload is not JSON"},
        {"/minigame/user/insertpoint", PayloadCodec::encodeBody(key, R"(["u",90])"),
         "payload is not a JSON object"},
        {"/minigame/user/insertpoint", PayloadCodec::encodeBody(key, std::string(20000, '[')),
         "payload is not JSON"},
        {"/minigame/user/insertpoint", PayloadCodec::encodeBody(key, score(R"("point":"90")")),
         "missing \"userid\""},
        {"/minigame/user/insertpoint", PayloadCodec::encodeBody(key, score(R"("userid":7,"point":"90")")),
         "\"userid\" must be a string"},
        {"/minigame/user/insertpoint", PayloadCodec::encodeBody(key, score(R"("userid":"u","point":{})")),
         "\"point\" must be a decimal integer"},
        {"/minigame/user/insertpoint", PayloadCodec::encodeBody(key, score(R"("userid":"u","point":"9x")")),
         "\"point\" must be a decimal integer"},
        {"/minigame/user/insertpoint", PayloadCodec::encodeBody(key, score(R"("userid":"u","point":"-1")")),
         "\"point\" must be from 0 to 10000000"},
        {"/minigame/user/insertpoint",
         PayloadCodec::encodeBody(key, score(R"("userid":"u","point":"10000001")")),
         "\"point\" must be from 0 to 10000000"},
        {"/minigame/user/insertpoint",
         PayloadCodec::encodeBody(key, score(R"("userid":")" + longId + R"(","point":"9")")),
         "\"userid\" is longer than 256 bytes"},
        {"/minigame/user/insertpoint", PayloadCodec::encodeBody(key, score(R"("userid":"","point":"9")")),
         "\"userid\" is empty"},
        {"/minigame/user/insertpoint",
         PayloadCodec::encodeBody(key, R"({"appid":"18","type":"Weekly","userid":"u","point":"90"})"),
         "unknown ranking type"},
        {"/minigame/user/insertpoint",
         PayloadCodec::encodeBody(key, R"({"appid":"17","type":"Survey","userid":"u","point":"90"})"),
         "unknown appid"},
        {"/minigame/user/insertuser",
         PayloadCodec::encodeBody(key, R"({"appid":"18","username":")" + longId +
                                           R"(","avatar":"","userid":"u","email":""})"),
         "\"username\" is longer than 256 bytes"},
        {"/minigame/user/insertuser",
         PayloadCodec::encodeBody(
             key, R"({"appid":"18","username":"a\u0000b","avatar":"","userid":"u","email":""})"),
         "\"username\" holds a zero byte"},
        {"/minigame/user/insertuser",
         PayloadCodec::encodeBody(
             key, "{\"appid\":\"18\",\"username\":\"\xff\",\"avatar\":\"\",\"userid\":\"u\",\"email\":\"\"}"),
         "payload is not JSON"},
        {"/gamevexbolt/log/update", PayloadCodec::encodeBody(s().config().userKey, R"({"userid":"u"})"),
         "missing \"dataversion\""},
        {"/gamevexbolt/log/update",
         PayloadCodec::encodeBody(s().config().userKey, R"({"userid":"u","dataversion":"1.2.3"})"),
         "\"dataversion\" must be a decimal number"},
        {"/minigame/user/insertpoint", "data=" + std::string(64 * 1024, 'A'), "body over 64 KB"},
    };
    for (const auto& c : cases) {
        // postRaw sends the body as it stands, which lets the table hold broken encodings and
        // payloads made with the wrong key. The message in each check names the failing row.
        auto r = s().postRaw(c.path, c.body);
        ASSERT_TRUE(r) << c.error;
        EXPECT_EQ(r->status, 400) << c.error;
        auto d = parse(r);
        EXPECT_FALSE(d["status"].GetBool());
        EXPECT_STREQ(d["error"].GetString(), c.error);
    }
    // Several refused scores were 90 for this same player, so one that slipped through would
    // replace the 50. The refused registrations must not have changed the name either.
    EXPECT_EQ(topList(s(), "Survey"), "U=50");
    auto r = s().post("/gamevexbolt/log/get", R"({"userid":"u"})", true);
    EXPECT_EQ(r->body.find("\"data\""), std::string::npos);
    EXPECT_EQ(s().post("/gamevexbolt/log/get", R"({"userid":"u"})")->status, 400)
        << "server key on a user endpoint";
}

TEST_P(FreshDataFolderTest, TheDataFolderIsMadeAtTheFirstStartWhicheverTheDatabase) {
    // The server makes this file inside its data folder, so finding it proves that the whole path
    // was created during the start, before any request.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir_.file("var/lib/vexbolt-server/daily_secret")));
    EXPECT_EQ(s().get("/healthz")->status, 200);
    EXPECT_FALSE(s().registerPlayer("fresh", "Fresh").empty()); // its secret
}
