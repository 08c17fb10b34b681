/*
 * Checks the content the server hands out: update and advertisement rules, package addresses and
 * files, and avatars drawn from a player's id and name. The endpoint tests send requests to a
 * ServerUnderTest and inspect JSON, bytes and headers, while the AvatarCache tests call the cache
 * and avatarPng directly without a server. Names live in the database and the cache holds both
 * names and pictures in front of it, so the rename tests depend on their order: ask for the
 * picture, change the name, ask again.
 */
#include <sqlite3.h>
#include <zlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "engine/image.h"
#include "engine/ref.h"
#include "handlers.h"
#include "server_fixture.h"
#include "test_paths.h"

using vexbolt::server::ServerConfig;
using vexbolt::test::ServerUnderTest;

namespace {

rapidjson::Document parse(const std::string& body) {
    rapidjson::Document d;
    d.Parse(body.c_str());
    // EXPECT rather than ASSERT, since ASSERT needs a function returning void. A bad body is
    // reported with its text and the document is still returned.
    EXPECT_TRUE(d.IsObject()) << body;
    return d;
}

// Lays one advertisement rule and two Android update rules over the base test configuration.
// Version 1.0 has its own entry and "*" stands for the other versions.
ServerConfig configWithRules() {
    std::string error;
    auto c = ServerConfig::parse(R"({
        "ad_rules": [{"id": "ad-1", "name": "game over", "freq": "2", "pos": "1", "time": "3", "kind": "0"}],
        "updates": {"android": {
            "1.0": {"status": 2, "version": "1.2", "url": "https://store/vexbolt", "content": "Please update"},
            "*": {"status": 1, "version": "1.2", "url": "https://store/vexbolt", "content": "New version"}}}
    })",
                                 "test config", ServerUnderTest::baseConfig(), &error);
    EXPECT_TRUE(c) << error;
    return *c;
}

} // namespace

TEST(ContentEndpoints, UpdateCheckAnswersTheConfiguredStatusPerPlatformAndVersion) {
    ServerUnderTest s("sqlite", configWithRules());
    // Version 1.0 finds its own entry and gets status 2, 1.1 falls back to "*" and gets 1, and ios
    // has no rules at all and gets 0 with empty content.
    const struct {
        const char* query;
        int status;
        const char* content;
    } cases[] = {
        {"platform=android&version=1.0&appid=18", 2, "Please update"},
        {"platform=android&version=1.1&appid=18", 1, "New version"},
        {"platform=ios&version=1.0&appid=18", 0, ""},
    };
    for (const auto& c : cases) {
        auto r = s.get(std::string("/minigame/index/check?") + c.query);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << c.query;
        auto d = parse(r->body);
        EXPECT_TRUE(d["status"].GetBool());
        EXPECT_EQ(d["data"]["status"].GetInt(), c.status) << c.query;
        EXPECT_STREQ(d["data"]["content"].GetString(), c.content);
        // Holds for the ios case too: without a rule, both fields must still be present as
        // strings.
        EXPECT_TRUE(d["data"]["version"].IsString() && d["data"]["url"].IsString());
    }
    // A request without a version and one with another appid are both refused, although the
    // platform has rules.
    EXPECT_EQ(s.get("/minigame/index/check?platform=android&appid=18")->status, 400);
    EXPECT_EQ(s.get("/minigame/index/check?platform=android&version=1.0&appid=7")->status, 400);

    auto r = s.get("/minigame/fan/index?platform=android&appid=18");
    ASSERT_EQ(r->status, 200);
    auto d = parse(r->body);
    ASSERT_TRUE(d["data"].IsArray());
    ASSERT_EQ(d["data"].Size(), 1u);
    EXPECT_STREQ(d["data"][0]["id"].GetString(), "ad-1");
    EXPECT_STREQ(d["data"][0]["time"].GetString(), "3");
}

TEST(ContentEndpoints, PackagesAreServedAtAbsoluteUrlsOnTheListeningAddressWhateverTheHostHeader) {
    ServerUnderTest s("sqlite");
    auto r = s.get("/gamevexbolt/main/index");
    ASSERT_EQ(r->status, 200);
    auto d = parse(r->body);
    // The port is taken from the running server, so the expected address is the one it really
    // listens on.
    const std::string base = "http://127.0.0.1:" + std::to_string(s.port()) + "/packages/";
    EXPECT_EQ(std::string(d["model"].GetString()), base + "model.zip");
    EXPECT_EQ(std::string(d["model_version"].GetString()), base + "model_version.txt");
    EXPECT_EQ(std::string(d["resource"].GetString()), base + "resource.zip");
    EXPECT_EQ(std::string(d["resource_version"].GetString()), base + "resource_version.txt");

    // A Host header never changes them: a caching proxy could keep a forged answer for everyone.
    httplib::Client named("127.0.0.1", s.port());
    for (const char* host : {"games.example:8470", "evil\"<host>"}) {
        r = named.Get("/gamevexbolt/main/index", {{"Host", host}});
        EXPECT_EQ(std::string(parse(r->body)["model"].GetString()), base + "model.zip") << host;
    }

    auto proxied = ServerUnderTest::baseConfig();
    // The public address has a path of its own, which must be kept in front of /packages/.
    proxied.publicUrl = "https://games.example/vexbolt";
    ServerUnderTest behindProxy("sqlite", proxied);
    r = behindProxy.get("/gamevexbolt/main/index");
    EXPECT_EQ(std::string(parse(r->body)["resource_version"].GetString()),
              "https://games.example/vexbolt/packages/resource_version.txt");

    for (const char* name : {"model.zip", "model_version.txt", "resource_version.txt"}) {
        r = s.get(std::string("/packages/") + name);
        ASSERT_EQ(r->status, 200) << name;
        // The expected bytes are read from the packages directory the server was configured with,
        // so body and length are compared with the file itself.
        const std::string file = vexbolt::test::readFile(s.config().packagesDir + "/" + name);
        EXPECT_EQ(r->body, file) << name;
        EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(file.size()));
    }
    // "%2F" decodes to a slash, so the second name would lead out of the packages directory. It
    // must get the same 404 as a file that does not exist.
    for (const char* bad :
         {"/packages/nothing.zip", "/packages/..%2Fconfig", "/packages/.hidden", "/packages/models"}) {
        EXPECT_EQ(s.get(bad)->status, 404) << bad;
    }
}

TEST(ContentEndpoints, AvatarsArePngsDrawnPerPlayerAndPingAnswers) {
    ServerUnderTest s("sqlite");
    s.registerPlayer("fb-7", "Ann%20Lee");
    auto a = s.get("/avatars/fb-7.png");
    ASSERT_EQ(a->status, 200);
    EXPECT_EQ(a->get_header_value("Content-Type"), "image/png");
    ASSERT_GT(a->body.size(), 8u);
    // The length 8 is given explicitly so that exactly the PNG signature is compared.
    EXPECT_EQ(a->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(s.get("/avatars/fb-7.png")->body, a->body) << "the same picture every time";
    EXPECT_NE(s.get("/avatars/fb-8.png")->body, a->body) << "another player, another picture";

    // Decoded by the engine's image loader: 96 square, one background colour, white letter dots.
    engine::RefPtr<engine::Image> image =
        engine::Image::createFromData(reinterpret_cast<const unsigned char*>(a->body.data()), a->body.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 96);
    EXPECT_EQ(image->height(), 96);
    // Opposite corners must share one colour that is not white. That makes the white pixels
    // counted below part of the letters and not of the background.
    const engine::Color4B corner = image->pixelAt(0, 0);
    EXPECT_EQ(image->pixelAt(95, 95), corner);
    EXPECT_NE(corner, (engine::Color4B{255, 255, 255, 255}));
    int white = 0;
    for (int x = 0; x < 96; ++x) {
        // Counts the pure white pixels along row 40 of the 96, a little above the middle.
        white += image->pixelAt(x, 40) == engine::Color4B{255, 255, 255, 255} ? 1 : 0;
    }
    EXPECT_GT(white, 10) << "the initials cross the middle";

    EXPECT_EQ(s.get("/ping")->status, 200);
    EXPECT_EQ(s.postRaw("/ping", "data=x")->status, 200);
}

TEST(ContentEndpoints, AnAvatarFollowsTheStoredNameAndAnswers304WhileItsPictureIsUnchanged) {
    ServerUnderTest s("sqlite");
    s.registerPlayer("fb-9", "Ann%20Lee");
    httplib::Client client("127.0.0.1", s.port());
    // Sends If-None-Match only when a tag is given. Without an answer it returns an empty
    // Response, whose status matches none of the expected ones, so the checks that follow fail
    // instead of dereferencing a missing result.
    auto fetch = [&](const std::string& ifNoneMatch = "") {
        httplib::Headers headers;
        if (!ifNoneMatch.empty()) {
            headers.emplace("If-None-Match", ifNoneMatch);
        }
        auto r = client.Get("/avatars/fb-9.png", headers);
        EXPECT_TRUE(r);
        return r ? *r : httplib::Response();
    };
    const httplib::Response first = fetch();
    ASSERT_EQ(first.status, 200);
    const std::string tag = first.get_header_value("ETag");
    ASSERT_FALSE(tag.empty());

    // A conditional request for the picture it has: 304 without a body, for the same tag in any
    // of the forms a client may send it.
    for (const std::string& asked : {tag, "W/" + tag, "\"x\", " + tag, std::string("*")}) {
        const httplib::Response r = fetch(asked);
        EXPECT_EQ(r.status, 304) << asked;
        EXPECT_EQ(r.body, "") << asked;
        EXPECT_EQ(r.get_header_value("ETag"), tag) << asked;
    }
    // A tag that does not match the current picture gets the full answer.
    EXPECT_EQ(fetch("\"0000000000000000\"").status, 200);

    // Renamed through the game's registration: the new initials at once, under a new tag, and the
    // old tag no longer answers 304.
    auto rename = [&](const std::string& name) {
        // Registers the same userid again under another name, with that player's secret, so the
        // change passes through the server and its cache can take notice.
        auto r =
            s.post("/minigame/user/insertuser", R"({"appid":"18","username":")" + name + R"(","avatar":")" +
                                                    s.avatarUrl("fb-9") + R"(","userid":"fb-9","email":"",)" +
                                                    R"("secret":")" + s.secret("fb-9") + R"("})");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
    };
    rename("Bo%20Zed");
    // Asking with the old tag checks both sides at once: a 304 here would mean the old name was
    // still in use.
    const httplib::Response renamed = fetch(tag);
    EXPECT_EQ(renamed.status, 200);
    EXPECT_NE(renamed.body, first.body);
    EXPECT_NE(renamed.get_header_value("ETag"), tag);
    // Going back to the first name must give the first bytes again, so the picture may depend on
    // the id and name but not on how often the player was renamed.
    rename("Ann%20Lee");
    EXPECT_EQ(fetch().body, first.body) << "the same name, the same picture";

    // Renamed by another server on the same database: this one draws the new name too, once the
    // name it read last is older than the cache keeps names (the picture is asked just before, so
    // the old name is fresh in the cache).
    EXPECT_EQ(fetch().body, first.body);
    sqlite3* db = nullptr;
    // Dropping the first seven characters of the database URL leaves the file path that
    // sqlite3_open takes.
    ASSERT_EQ(sqlite3_open(s.config().effectiveDatabaseUrl().substr(7).c_str(), &db), SQLITE_OK);
    // Writing to the table directly bypasses the server, so nothing tells its cache about the new
    // name and only the age limit can bring it out.
    EXPECT_EQ(sqlite3_exec(db, "UPDATE players SET username = 'Cy' WHERE userid = 'fb-9'", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    std::this_thread::sleep_for(vexbolt::server::AvatarCache::kNameAge + std::chrono::milliseconds(50));
    const httplib::Response elsewhere = fetch(tag);
    EXPECT_EQ(elsewhere.status, 200);
    EXPECT_NE(elsewhere.body, first.body);
    EXPECT_NE(elsewhere.body, renamed.body);
}

TEST(AvatarCache, HoldsNoMoreThanItsBudgetAndDropsTheLeastRecentlyAskedFirst) {
    // The size of one picture plus 256 bytes for what an entry costs besides its PNG. The budget
    // below is three of these, so twenty players cannot all fit.
    const size_t one = vexbolt::server::avatarPng("p0", "").size() + 256;
    vexbolt::server::AvatarCache cache(3 * one);
    const auto kept = cache.picture("p0", "");
    for (int i = 1; i < 20; ++i) {
        cache.picture("p" + std::to_string(i), "");
        // Equal to the result held since the start, so p0 was not dropped and drawn anew. The call
        // also marks p0 as recently used, which leaves the others to be dropped.
        EXPECT_EQ(cache.picture("p0", ""), kept) << "asked after every other, so never the oldest";
        EXPECT_LE(cache.bytes(), 3 * one);
    }
    EXPECT_GT(cache.bytes(), one) << "it does keep pictures";
    const auto p1 = cache.picture("p1", "");
    // Compares the bytes and not the object, since p1 had to be drawn a second time.
    EXPECT_EQ(p1->png, vexbolt::server::avatarPng("p1", "")) << "dropped long ago: drawn again, the same";
}

TEST(AvatarCache, AnswersFromHeldNamesOnlyUntilThisProcessRenamesThePlayer) {
    vexbolt::server::AvatarCache cache;
    EXPECT_EQ(cache.held("p1"), nullptr) << "no name read yet";
    // A name is noted together with the generation read before the lookup, which lets the cache
    // recognise a name that a rename has overtaken.
    cache.noteName("p1", "Ann", cache.nameGeneration());
    EXPECT_EQ(cache.held("p1"), nullptr) << "the name is known, its picture not drawn yet";
    const auto drawn = cache.picture("p1", "Ann");
    EXPECT_EQ(cache.held("p1"), drawn);

    cache.forgetName("p1");
    EXPECT_EQ(cache.held("p1"), nullptr) << "renamed here: the database is asked again";
    // A read that began before the rename and ends after it must not bring the old name back.
    const uint64_t before = cache.nameGeneration();
    // Renaming p2 is enough to outdate the read for p1: the generation belongs to the whole cache,
    // not to one player. The late note is then ignored, which costs at most another database read.
    cache.forgetName("p2");
    cache.noteName("p1", "Ann", before);
    EXPECT_EQ(cache.held("p1"), nullptr);
}

TEST(AvatarCache, PicturesAreTheSameBytesWhateverTheThreadDrewBeforeAndInflateToTheirPixels) {
    using vexbolt::server::avatarPng;
    const std::vector<std::pair<std::string, std::string>> players = {
        {"p0", ""}, {"p1", "Ann%20Lee"}, {"fb-77", "Bo"}, {"x", "Zed%20Quinn%20Yu"}};
    // Each drawn first on a thread of its own, then all one after another on this thread, twice
    // and in both orders: a compressor kept between pictures must not carry anything over.
    std::vector<std::string> fresh(players.size());
    for (size_t i = 0; i < players.size(); ++i) {
        // Joining at once runs the threads one after another, so every picture is the first one
        // its thread draws.
        std::thread([&, i] { fresh[i] = avatarPng(players[i].first, players[i].second); }).join();
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t k = 0; k < players.size(); ++k) {
            // The first pass goes 0, 1, 2, 3 and the second 3, 2, 1, 0, so the pictures are drawn
            // after different predecessors.
            const size_t i = pass == 0 ? k : players.size() - 1 - k;
            EXPECT_EQ(avatarPng(players[i].first, players[i].second), fresh[i]) << players[i].first;
        }
    }
    for (const std::string& png : fresh) {
        // The IDAT chunk follows the signature (8 bytes) and IHDR (25): 96 rows of a filter byte
        // and 96 RGB pixels.
        ASSERT_GT(png.size(), 41u);
        ASSERT_EQ(png.substr(37, 4), "IDAT");
        // Offset 33 is 8 + 25, where the IDAT chunk begins: four length bytes, the type at 37 and
        // the data at 41.
        const auto* p = reinterpret_cast<const unsigned char*>(png.data()) + 33;
        // PNG lengths are big-endian. The bytes 0, 0, 1, 44 would give 256 + 44 = 300.
        const size_t length = (size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | p[3];
        ASSERT_LE(41 + length, png.size());
        // One byte more than the 96 * 289 = 27744 expected, so a stream that is one byte too long
        // shows up as 27745 in rawSize, and a longer one makes uncompress fail.
        std::string raw(96 * (1 + 3 * 96) + 1, '\0');
        // uncompress reads the room available from this variable and writes the size it produced
        // back into it.
        uLongf rawSize = raw.size();
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                             reinterpret_cast<const Bytef*>(png.data() + 41), length),
                  Z_OK);
        EXPECT_EQ(rawSize, 96u * (1 + 3 * 96));
    }
}
