/*
 * Posts raw JSON to the server's own endpoints and checks who may write a player's data, what
 * names, avatars and scores are accepted, and what is left after an account is deleted.
 * Registration hands out a secret, and later writes must carry it; reads need only the id. A test
 * therefore registers first, sends good and bad writes, and then compares what the server answers
 * when the data is read back. One test also edits the database directly, which may be SQLite or
 * PostgreSQL.
 */
#include <libpq-fe.h>

#include <regex>
#include <string>

#include <rapidjson/document.h>

#include "codec/PayloadCodec.h"
#include "server_fixture.h"

using vexbolt::PayloadCodec;
using vexbolt::test::BackendTest;

namespace {

// The readers return the answer's body as text, so an unchanged state can be checked by comparing
// two strings.
class AccountsTest : public BackendTest {
protected:
    // The parts of a player the server keeps, as the game reads them back.
    // The stored profile as answered, without the server's clock (which moves between two asks).
    std::string profile(const std::string& id) {
        std::string body = s().post("/gamevexbolt/log/get", R"({"userid":")" + id + R"("})", true)->body;
        // Removes the member together with the comma before it, if there is one:
        // {"a":1,"servertime":"17"} becomes {"a":1}. The expression is static so that it is
        // compiled only once.
        static const std::regex kServerTime(R"(,?"servertime":"[0-9]+")");
        return std::regex_replace(body, kServerTime, "");
    }
    std::string history(const std::string& id) {
        return s().post("/gamevexbolt/typing/get", R"({"userid":")" + id + R"("})", true)->body;
    }
    std::string best(const std::string& id) {
        // With a userid the endpoint answers that player's own points; topList() sends the same
        // request without one and gets the board.
        return s()
            .post("/minigame/user/getpoint", R"({"appid":"18","type":"Survey","userid":")" + id + R"("})")
            ->body;
    }
    std::string topList() {
        return s().post("/minigame/user/getpoint", R"({"appid":"18","type":"Survey"})")->body;
    }
    // The values are put into the JSON as they are, so a name must already be percent-encoded, and
    // extra must be empty or start with a comma.
    std::string registration(const std::string& id, const std::string& name, const std::string& extra = "") {
        return R"({"appid":"18","username":")" + name + R"(","avatar":")" + s().avatarUrl(id) +
               R"(","userid":")" + id + R"(","email":"")" + extra + "}";
    }
};
VEXBOLT_ON_EVERY_BACKEND(AccountsTest);

// Runs `sql` on the server's database, behind its back, as an older server would have left it.
void runSql(const vexbolt::test::ServerUnderTest& server, const std::string& sql) {
    const std::string url = server.config().effectiveDatabaseUrl();
    // The scheme picks the client. substr(7) cuts off "sqlite:", so "sqlite:/tmp/a.db" gives
    // "/tmp/a.db". The statement stands in double quotes on the command line: it may hold single
    // quotes, but no double quotes or dollar signs.
    if (url.rfind("sqlite:", 0) == 0) {
        ASSERT_EQ(vexbolt::test::runCommand("sqlite3 '" + url.substr(7) + "' \"" + sql + "\""), 0);
        return;
    }
    PGconn* conn = PQconnectdb(url.c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    // EXPECT lets the function go on to free the result and close the connection. PGRES_COMMAND_OK
    // is the status of a statement that returns no rows, so a SELECT would fail here, as would a
    // connection that could not be made.
    EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
}

// An empty secret leaves the member out altogether instead of sending an empty one. Otherwise the
// text begins with a comma, to follow a payload whose closing brace is still to come.
std::string secretMember(const std::string& secret) {
    return secret.empty() ? std::string() : R"(,"secret":")" + secret + R"(")";
}

} // namespace

TEST_P(AccountsTest, EveryWriteNeedsThePlayersSecretAndChangesNothingWithoutIt) {
    const std::string secret = s().registerPlayer("ann", "Ann");
    ASSERT_EQ(secret.size(), 32u) << "128 bits, as hex";
    s().insertPoint("ann", "Survey", 500);
    // Taken in the order profile, history, best score, board; the checks after the refused writes
    // use the same positions.
    const std::string before[] = {profile("ann"), history("ann"), best("ann"), topList()};

    struct Write {
        const char* what;
        const char* path;
        bool userKey;
        std::string payload; // ends before the closing brace
    };
    // Each payload would change something visible if it got through. The score is a good one, 900
    // over the stored 500 with 100 letters in 60 seconds, so only the secret can be the reason for
    // refusing it.
    const Write writes[] = {
        {"profile", "/gamevexbolt/log/update", true, R"({"userid":"ann","dataversion":"9.5","gem":"999")"},
        {"score", "/minigame/user/insertpoint", false,
         R"({"appid":"18","userid":"ann","point":"900","type":"Survey","letters":100,"seconds":60)"},
        {"typing history", "/gamevexbolt/typing/update", true,
         R"({"userid":"ann","history":[{"date":5,"mode":1,"score":40,"accuracy":0.5,"wpm":20}])"},
        {"name", "/minigame/user/insertuser", false,
         R"({"appid":"18","username":"Mallory","avatar":"","userid":"ann","email":"")"},
    };
    for (const Write& w : writes) {
        // No secret at all, one of the right length with the wrong digits, and the right one
        // without its first character, which a comparison of only a part could let through.
        for (const std::string& wrong : {std::string(), std::string(32, '0'), secret.substr(1)}) {
            auto r = s().post(w.path, w.payload + secretMember(wrong) + "}", w.userKey);
            if (std::string(w.what) == "name") {
                // Registering an existing id answers its points, never the secret, and renames
                // only with the right secret.
                EXPECT_EQ(r->status, wrong.empty() ? 200 : 403) << w.what;
                EXPECT_EQ(r->body.find("\"secret\""), std::string::npos) << r->body;
            } else {
                EXPECT_EQ(r->status, 403) << w.what << " with secret \"" << wrong << "\"";
            }
        }
    }
    EXPECT_EQ(profile("ann"), before[0]);
    EXPECT_EQ(history("ann"), before[1]);
    EXPECT_EQ(best("ann"), before[2]);
    EXPECT_EQ(topList(), before[3]) << "not renamed";

    // The same payloads pass with the right secret, which shows that nothing else in them caused
    // the refusals.
    for (const Write& w : writes) {
        auto r = s().post(w.path, w.payload + secretMember(secret) + "}", w.userKey);
        EXPECT_EQ(r->status, 200) << w.what << ": " << r->body;
    }
    EXPECT_NE(profile("ann").find(R"("gem":"999")"), std::string::npos);
    // The secret travelled in the same JSON as the profile's own members, so it has to be taken
    // out before the rest is stored.
    EXPECT_EQ(profile("ann").find(secret), std::string::npos) << "the secret is not kept in the profile";
    EXPECT_NE(history("ann").find(R"("score":40)"), std::string::npos);
    EXPECT_EQ(topList(), R"([{"point":"900","username":"Mallory","avatar":""}])");

    // A write for an id nobody registered is refused too, so no one can prepare data for it.
    EXPECT_EQ(
        s().post("/gamevexbolt/log/update", R"({"userid":"ghost","dataversion":"1","secret":"x"})", true)
            ->status,
        403);
}

TEST_P(AccountsTest, APlayerStoredBeforeSecretsGetsOneAtTheNextRegistration) {
    const std::string old = s().registerPlayer("old", "Old");
    s().insertPoint("old", "Survey", 400);
    // An empty stored secret stands for a player from before secrets existed. Even the secret
    // issued earlier is refused after this.
    runSql(s(), "UPDATE players SET secret = '' WHERE userid = 'old'");
    const std::string push = R"({"userid":"old","dataversion":"1","secret":")" + old + R"("})";
    EXPECT_EQ(s().post("/gamevexbolt/log/update", push, true)->status, 403) << "no secret: no writes yet";

    auto r = s().post("/minigame/user/insertuser", registration("old", "Old"));
    ASSERT_EQ(r->status, 200);
    rapidjson::Document answer;
    answer.Parse(r->body.c_str());
    // Asserted before the member is read, because rapidjson does not allow reading a member that
    // is not there.
    ASSERT_TRUE(answer.HasMember("secret")) << r->body;
    EXPECT_EQ(answer["data"][0]["point"], "400") << "the stored points stay";
    const std::string fresh = answer["secret"].GetString();
    EXPECT_NE(fresh, old);
    // The same push that was refused above goes through with the new secret.
    EXPECT_EQ(s().post("/gamevexbolt/log/update",
                       R"({"userid":"old","dataversion":"1","secret":")" + fresh + R"("})", true)
                  ->status,
              200);
    // By now the player has a secret again, so registering once more without it must not reveal
    // it.
    r = s().post("/minigame/user/insertuser", registration("old", "Old"));
    EXPECT_EQ(r->body.find("\"secret\""), std::string::npos) << "answered once";
}

TEST_P(AccountsTest, ADeletedAccountLeavesBoardsAndPageAndItsIdRegistersAnew) {
    // The name is sent percent-encoded. The board lists it in that form, while the check of the
    // web page looks for the decoded "Bo Deleted".
    const std::string secret = s().registerPlayer("bo", "Bo%20Deleted");
    s().registerPlayer("cy", "Cy");
    s().insertPoint("bo", "Survey", 700);
    s().insertPoint("cy", "Survey", 300);
    ASSERT_EQ(s().post("/gamevexbolt/log/update",
                       R"({"userid":"bo","dataversion":"2","secret":")" + secret + R"("})", true)
                  ->status,
              200);
    // Makes sure the player was listed before the deletion; otherwise being absent afterwards
    // would prove nothing.
    ASSERT_NE(topList().find("Bo%20Deleted"), std::string::npos);

    // Deleting needs the secret of this very player: without one, or with the valid secret of
    // another player, the answer is 403.
    EXPECT_EQ(s().post("/gamevexbolt/user/delete", R"({"userid":"bo"})", true)->status, 403);
    EXPECT_EQ(s().post("/gamevexbolt/user/delete",
                       R"({"userid":"bo","secret":")" + s().secret("cy") + R"("})", true)
                  ->status,
              403);
    auto r = s().post("/gamevexbolt/user/delete", R"({"userid":"bo","secret":")" + secret + R"("})", true);
    ASSERT_EQ(r->status, 200) << r->body;

    EXPECT_EQ(topList(), R"([{"point":"300","username":"Cy","avatar":")" + s().avatarUrl("cy") + R"("}])")
        << "the board drops the player at once";
    EXPECT_EQ(s().get("/")->body.find("Bo Deleted"), std::string::npos);
    EXPECT_EQ(best("bo"), "[]");
    // For an id without a stored profile the answer has no data member at all.
    EXPECT_EQ(profile("bo").find("data"), std::string::npos);
    EXPECT_EQ(history("bo"), R"({"status":true,"history":[]})");

    // The id registers again as a new player, with a new secret; the old one proves nothing.
    const std::string fresh = s().registerPlayer("bo", "Bo");
    EXPECT_EQ(fresh.size(), 32u);
    EXPECT_NE(fresh, secret);
    EXPECT_EQ(s().post("/gamevexbolt/log/update",
                       R"({"userid":"bo","dataversion":"3","secret":")" + secret + R"("})", true)
                  ->status,
              403);
}

TEST_P(AccountsTest, NamesAreCheckedAndTrimmedAndOnlyThisServersAvatarIsKept) {
    const struct {
        const char* what;
        std::string name; // as sent: percent-encoded
    } refused[] = {
        {"zero byte", "A%00B"},
        {"control character", "A%07B"},
        {"right-to-left override", "Ann%E2%80%AEnnA"},
        {"first strong isolate", "Ann%E2%81%A8"},
        {"right-to-left mark", "Ann%E2%80%8F"},
        {"Arabic letter mark", "%D8%9CAnn"},
        {"line separator", "A%E2%80%A8B"},
        {"invalid UTF-8", "A%FFB"},
        {"a cut character", "A%C3"},
        {"25 characters", std::string(25, 'x')},
        {"only spaces", "%20%20"},
        {"bad percent-encoding", "A%G1"},
    };
    // Every name is tried with the same unused id, so a refusal cannot be due to an existing
    // player, and the empty answer after the loop shows no points under that id.
    for (const auto& c : refused) {
        auto r = s().post("/minigame/user/insertuser", registration("n1", c.name));
        EXPECT_EQ(r->status, 400) << c.what << ": " << r->body;
    }
    EXPECT_EQ(s().post("/minigame/user/getpoint", R"({"appid":"18","type":"Survey","userid":"n1"})")->body,
              "[]");

    // 24 characters of two bytes each fit; spaces around a name go.
    std::string accented;
    for (int i = 0; i < 24; ++i) {
        // %C3%A9 is one character of two bytes in UTF-8. 24 of them are 48 bytes, or 144
        // characters as sent, so the limit of 24 must be counted in decoded characters.
        accented += "%C3%A9";
    }
    EXPECT_EQ(s().post("/minigame/user/insertuser", registration("n2", accented))->status, 200);
    // Only the outer spaces go: the name is kept as "Ann%20Lee", with the one in the middle.
    s().registerPlayer("n3", "%20%20Ann%20Lee%20");
    s().insertPoint("n3", "Survey", 10);

    // An avatar from another host does not stop the registration; the player is accepted and the
    // avatar is stored empty.
    auto r = s().post(
        "/minigame/user/insertuser",
        R"({"appid":"18","username":"Eve","avatar":"http://tracker.example/a.png","userid":"n4","email":""})");
    ASSERT_EQ(r->status, 200);
    s().insertPoint("n4", "Survey", 5);
    // The player with the accented name has no score and so is not on the board.
    EXPECT_EQ(topList(), R"([{"point":"10","username":"Ann%20Lee","avatar":")" + s().avatarUrl("n3") +
                             R"("},{"point":"5","username":"Eve","avatar":""}])");
}

TEST_P(AccountsTest, AScoreNoGameCouldMakeIsRefusedAndAPlausibleOneKept) {
    const std::string secret = s().registerPlayer("sc", "Sc");
    // The play data is added just before the closing brace, so it is either empty or starts with a
    // comma. The points are sent as text, the letters and seconds as numbers.
    auto score = [&](const std::string& type, int point, const std::string& play) {
        return s()
            .post("/minigame/user/insertpoint", R"({"appid":"18","userid":"sc","type":")" + type +
                                                    R"(","point":")" + std::to_string(point) +
                                                    R"(","secret":")" + secret + R"(")" + play + "}")
            ->status;
    };
    // Over 60 seconds the letters equal the letters a minute. 2000 and 1600 are above the limit of
    // 1500; 300 letters cannot back a speed of 900, while 1000 letters back exactly 1000. In
    // Survey, 99999 points from 50 letters would be about 2000 a letter and are refused; 30000
    // from 1000 letters are 30 each and pass.
    const struct {
        const char* what;
        const char* type;
        int point;
        std::string play;
        int status;
    } cases[] = {
        {"no play time or letters", "Survey", 5000, "", 400},
        {"more points than its letters give", "Survey", 99999, R"(,"letters":50,"seconds":60)", 400},
        {"faster than 1500 letters a minute", "Survey", 99999, R"(,"letters":2000,"seconds":60)", 400},
        {"a speed its letters do not reach", "Speed", 900, R"(,"letters":300,"seconds":60)", 400},
        {"a speed over the limit", "Speed", 1600, R"(,"letters":1600,"seconds":60)", 400},
        {"1000 letters a minute", "Survey", 30000, R"(,"letters":1000,"seconds":60)", 200},
        {"its speed", "Speed", 1000, R"(,"letters":1000,"seconds":60.0)", 200},
        // Below the stored best nothing changes, so nothing needs proving.
        {"a lower score", "Survey", 100, "", 200},
    };
    // The order matters: the last case counts as lower only because the 30000 before it has been
    // stored.
    for (const auto& c : cases) {
        EXPECT_EQ(score(c.type, c.point, c.play), c.status) << c.what;
    }
    // Neither the refused 99999 nor the accepted but lower 100 has replaced the best.
    EXPECT_EQ(best("sc"), R"([{"type":"Survey","point":"30000"}])");
}
