/*
 * Tests what the operator of a server relies on: its health answer, its metrics, its write limits
 * and its refusal of a database with a newer schema. The bucket test drives TokenBuckets directly
 * with times of its own; the others start a ServerUnderTest, then send it requests or change its
 * database from outside through libpq or SQLite. Tests that need PostgreSQL ask for it first and
 * skip with the reason. The expected counts and waits depend on the exact requests made before
 * them, so adding or moving a request changes the numbers.
 */
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <string>

#include "codec/PayloadCodec.h"
#include "rate_limit.h"
#include "server_fixture.h"

using vexbolt::test::ServerUnderTest;

namespace {

// Runs `sql` on the database at `url`; false when it fails.
bool runSql(const std::string& url, const std::string& sql) {
    // A failed connection needs no branch of its own: PQexec then yields a null result, which
    // PQresultStatus reports as PGRES_FATAL_ERROR and PQclear accepts.
    PGconn* c = PQconnectdb(url.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    // Taken before PQclear, which frees the result it is read from.
    const auto st = PQresultStatus(r);
    PQclear(r);
    PQfinish(c);
    return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
}

} // namespace

TEST(Operations, HealthIsOkOnlyWhileTheDatabaseAnswers) {
    if (const std::string why = vexbolt::test::backendUnavailable("postgresql"); !why.empty()) {
        GTEST_SKIP() << why;
    }
    ServerUnderTest s("postgresql");
    auto r = s.get("/healthz");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);

    // The database refuses new connections and drops the server's: unhealthy, with the reason.
    const std::string url = s.databaseUrl(); // postgresql://postgres@/NAME?host=...
    const size_t at = url.find("@/") + 2, query = url.find('?');
    const std::string name = url.substr(at, query - at);
    // The same cluster, but its "postgres" database: the statements below need a connection that
    // the ban on NAME neither refuses nor cuts, also for lifting it again.
    const std::string postgres = url.substr(0, at) + "postgres" + url.substr(query);
    // The ban comes before the termination; the other way round the server could reconnect in
    // between and stay healthy.
    ASSERT_TRUE(runSql(postgres, "ALTER DATABASE " + name + " ALLOW_CONNECTIONS false"));
    ASSERT_TRUE(runSql(postgres, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                                     name + "'"));
    for (int i = 0; i < 2; ++i) { // the dropped connection, then a refused new one
        r = s.get("/healthz");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 503);
        EXPECT_NE(r->body.find("database not answering: postgresql:"), std::string::npos) << r->body;
        EXPECT_EQ(s.get("/ping")->status, 200) << "the reachability probe does not ask the database";
    }

    // The server is not restarted, so the 200 below also shows that it opens a new connection by
    // itself after the refusals.
    ASSERT_TRUE(runSql(postgres, "ALTER DATABASE " + name + " ALLOW_CONNECTIONS true"));
    EXPECT_EQ(s.get("/healthz")->status, 200) << "healthy again once the database answers";
}

TEST(Operations, MetricsCountRequestsByRouteAndStatusInThePrometheusFormat) {
    ServerUnderTest s("sqlite");
    s.registerPlayer("m1", "Mia");
    s.insertPoint("m1", "Survey", 40);
    s.get("/ping");
    s.get("/avatars/m1.png");
    s.get("/avatars/m1.png"); // the held picture, answered without a worker: counted all the same
    s.get("/no/such/page");
    // Six requests came before this one: the registration, the score, /ping, the picture twice and
    // the unknown page. This request is not in its own answer, hence the totals of 6. The worker
    // wait count is 4, as two of the six, the held picture among them, did not wait for a worker.
    auto r = s.get("/metrics");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    const std::string& m = r->body;
    // The line break at the end of each sample is part of the match; without it a value of 1 would
    // also be found in 10 or 12.
    for (const char* line : {
             "vexbolt_requests_total{route=\"/ping\",status=\"200\"} 1\n",
             "vexbolt_requests_total{route=\"/avatars/([^/]+)\",status=\"200\"} 2\n",
             "vexbolt_requests_total{route=\"other\",status=\"404\"} 1\n",
             "vexbolt_requests_total{route=\"/minigame/user/insertpoint\",status=\"200\"} 1\n",
             "vexbolt_score_inserts_total 1\n",
             "vexbolt_store_verifications_total{outcome=\"verified\"} 0\n",
             "# TYPE vexbolt_request_duration_seconds histogram\n",
             "vexbolt_request_duration_seconds_bucket{le=\"+Inf\"} 6\n",
             "vexbolt_request_duration_seconds_count 6\n",
             "vexbolt_worker_wait_seconds_count 4\n",
             "vexbolt_open_connections 1\n",
         }) {
        EXPECT_NE(m.find(line), std::string::npos) << line << "in:\n" << m;
    }
}

TEST(WriteLimits, ABucketRefillsAtItsRateUpToItsBurst) {
    vexbolt::server::TokenBuckets buckets(60, 2); // one a second, two at once
    // Time is an argument of take(), so the test moves it forward without sleeping. The result is
    // 0 when a token was taken, otherwise the seconds to wait.
    const auto t = vexbolt::server::TokenBuckets::Clock::now();
    EXPECT_EQ(buckets.take("a", t), 0);
    EXPECT_EQ(buckets.take("a", t), 0);
    EXPECT_EQ(buckets.take("a", t), 1) << "empty: one second to the next token";
    EXPECT_EQ(buckets.take("b", t), 0) << "keys are apart";
    // 1.1 seconds bring 1.1 tokens to the empty bucket; taking one leaves about 0.1.
    EXPECT_EQ(buckets.take("a", t + std::chrono::milliseconds(1100)), 0);
    // By now nearly 99 more tokens would have come in, but the bucket holds 2: two takes at this
    // same instant pass and the third must wait.
    EXPECT_EQ(buckets.take("a", t + std::chrono::seconds(100)), 0);
    EXPECT_EQ(buckets.take("a", t + std::chrono::seconds(100)), 0);
    EXPECT_EQ(buckets.take("a", t + std::chrono::seconds(100)), 1) << "never more than the burst";
}

TEST(WriteLimits, WritesPastAnAddressOrAPlayersShareGet429WithRetryAfterAndReadsDoNot) {
    auto c = ServerUnderTest::baseConfig();
    // Six a minute is one token in ten seconds, which gives the Retry-After of 10. The burst of 3
    // is used up by the two registrations and Ann's score, so Bob's first score is the one
    // refused.
    c.addressWritesPerMinute = 6;
    c.addressWriteBurst = 3;
    // The test's own address counts as a proxy, so the X-Real-IP header sent further down decides
    // whose share is used.
    c.trustedProxies = {"127.0.0.1"};
    ServerUnderTest s("sqlite", c);
    s.registerPlayer("a1", "Ann");
    s.registerPlayer("a2", "Bob");
    s.insertPoint("a1", "Survey", 10);
    auto r = s.post(
        "/minigame/user/insertpoint",
        R"({"appid":"18","userid":"a2","point":"5","type":"Survey","letters":1,"seconds":1,"secret":")" +
            s.secret("a2") + R"("})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 429);
    EXPECT_EQ(r->get_header_value("Retry-After"), "10");
    // This is a POST too: the limit goes by what a route does, not by the HTTP method.
    EXPECT_EQ(s.post("/minigame/user/getpoint", R"({"appid":"18","type":"Survey"})")->status, 200)
        << "reads are not limited";
    EXPECT_EQ(s.post("/gamevexbolt/daily/board", R"({"appid":"18","language":"en","userid":"a1"})")->status,
              200)
        << "nor is the daily board";

    // Behind the trusted proxy each client has its own share.
    httplib::Client proxy("127.0.0.1", s.port());
    // The same body that just got 429, sent with another client address, now passes. A plain
    // client is used to add the header, so the body has to be encoded here with the server key.
    r = proxy.Post(
        "/minigame/user/insertpoint", {{"X-Real-IP", "203.0.113.7"}},
        vexbolt::PayloadCodec::encodeBody(
            c.serverKey,
            R"({"appid":"18","userid":"a2","point":"5","type":"Survey","letters":1,"seconds":1,"secret":")" +
                s.secret("a2") + R"("})"),
        "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;

    auto p = ServerUnderTest::baseConfig();
    // One token a second and two at once: b1's registration and first score use both, so the next
    // score gets 429 with a wait of 1 second.
    p.playerWritesPerMinute = 60;
    p.playerWriteBurst = 2;
    ServerUnderTest perPlayer("sqlite", p);
    perPlayer.registerPlayer("b1", "Cy");
    perPlayer.insertPoint("b1", "Survey", 10);
    r = perPlayer.post(
        "/minigame/user/insertpoint",
        R"({"appid":"18","userid":"b1","point":"11","type":"Survey","letters":1,"seconds":1,"secret":")" +
            perPlayer.secret("b1") + R"("})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 429);
    EXPECT_EQ(r->get_header_value("Retry-After"), "1");
    // Another player from the same address registers while b1's share is spent, since the shares
    // are kept by player.
    perPlayer.registerPlayer("b2", "Di");
}

namespace {

// Another server on the database of `s`, which a newer server has marked with schema 9999.
void refusedByThisServer(const ServerUnderTest& s) {
    // A copy, so silencing the log of the second server leaves the running one as it is.
    auto c = s.config();
    c.log = [](const std::string&) {};
    vexbolt::server::GameServer older;
    std::string error;
    // start() reports failure as -1 and puts the reason in `error`; a port number here would mean
    // the newer schema was accepted.
    EXPECT_EQ(older.start(c, &error), -1);
    EXPECT_NE(error.find("made by a newer vexbolt-server (schema 9999"), std::string::npos) << error;
}

} // namespace

TEST(Operations, ADatabaseMadeByANewerServerIsRefusedWithAMessageOnBothBackends) {
    // SQLite: the schema table of a file the server made, written as a newer server would.
    {
        ServerUnderTest s("sqlite");
        // Drops the 7 characters of "sqlite:", leaving the plain file path that sqlite3_open
        // takes.
        const std::string path = s.config().effectiveDatabaseUrl().substr(7);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "INSERT INTO schema_migrations (version, applied_at) VALUES (9999, 0)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // The row is already committed, as sqlite3_exec runs outside a transaction here; closing
        // lets go of the file before the second server opens it.
        sqlite3_close(db);
        refusedByThisServer(s);
    }
    // Asked only now, so the SQLite half has run even where PostgreSQL is missing.
    if (const std::string why = vexbolt::test::backendUnavailable("postgresql"); !why.empty()) {
        GTEST_SKIP() << why;
    }
    ServerUnderTest s("postgresql");
    ASSERT_TRUE(
        runSql(s.databaseUrl(), "INSERT INTO schema_migrations (version, applied_at) VALUES (9999, 0)"));
    refusedByThisServer(s);
}
