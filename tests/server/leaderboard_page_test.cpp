/*
 * Checks the public leaderboard page, first as HTML text from the server and then as headless
 * Chromium draws it. Players and scores are put in through a ServerUnderTest, the page is fetched,
 * and the tests compare where strings stand in it, since order on the page is the ranking. A
 * hostile name follows the whole path from registration to the browser's DOM to show that it stays
 * text. The browser test skips itself where Chromium is not installed.
 */
#include <unistd.h>

#include <filesystem>
#include <string>

#include "codec/PayloadCodec.h"
#include "engine/image.h"
#include "engine/ref.h"
#include "server_fixture.h"
#include "storage.h"

using vexbolt::PayloadCodec;
using vexbolt::test::ServerUnderTest;

namespace {

const std::string kHostileName = "<script>alert()</script>";

// Three players in two lists, one of them with a hostile name, sent percent-encoded as the game does.
void fill(ServerUnderTest& s) {
    s.registerPlayer("p1", PayloadCodec::percentEncode(kHostileName));
    s.registerPlayer("p2", PayloadCodec::percentEncode("Ann Lee & \"Bo\""));
    s.registerPlayer("p3", "Zed");
    s.insertPoint("p1", "Survey", 1500);
    // Stored second but the highest, so a page in order of insertion would fail the ranking check.
    s.insertPoint("p2", "Survey", 23456);
    s.insertPoint("p3", "Survey", 700);
    // p3 is the player in two lists. Nobody gets a Speed score, which leaves the typing list empty
    // for the check of its placeholder text.
    s.insertPoint("p3", "TimeAttack", 42);
}

// Answers the first path that exists and may be executed, or an empty string when there is none,
// which the browser test takes as its reason to skip.
std::string chromium() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (access(path, X_OK) == 0) {
            return path;
        }
    }
    return "";
}

// Runs headless Chromium on `url` with `what` ("--screenshot=FILE" or "--dump-dom"), output to
// `outFile`; its exit code.
int runChromium(const std::string& what, const std::string& url, int width, int height,
                const std::string& outFile) {
    // A profile of its own for each run keeps settings and caches of earlier runs out. It must
    // outlive the command, which also writes its stderr there.
    vexbolt::test::TempDir profile;
    // Chromium will not start as root with its sandbox on, hence the extra switch when the
    // effective user is 0. --dump-dom prints to stdout, which lands in outFile; a screenshot goes
    // to the file named in the switch, so its caller passes /dev/null.
    std::string command = chromium() +
                          " --headless --disable-gpu --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --hide-scrollbars"
                          " --user-data-dir=" +
                          profile.path() + " --window-size=" + std::to_string(width) + "," +
                          std::to_string(height) + " " + what + (geteuid() == 0 ? " --no-sandbox" : "") +
                          " " + url + " >" + outFile + " 2>" + profile.file("stderr.txt");
    return vexbolt::test::runCommand(command);
}

} // namespace

TEST(LeaderboardPage, ShowsTheThreeListsBestFirstWithEveryNameDecodedAndEscaped) {
    ServerUnderTest s("sqlite");
    fill(s);
    auto r = s.get("/");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const std::string& html = r->body;
    // Holds for the whole page, so the page may have no script element of its own either.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert()&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html.find("Ann Lee &amp; &quot;Bo&quot;"), std::string::npos);
    EXPECT_NE(html.find("name=\"viewport\""), std::string::npos);
    // Normal first, best first, with thousands separators; then Time Attack; typing speed empty.
    const size_t normal = html.find("<h2>Normal</h2>"), timeAttack = html.find("<h2>Time Attack</h2>"),
                 speed = html.find("<h2>Typing speed</h2>");
    // find() answers npos, the largest size_t, for a missing heading. A missing first or second
    // heading breaks this chain; a missing third one passes here but fails below, where the search
    // for its placeholder starts from that position.
    ASSERT_TRUE(normal < timeAttack && timeAttack < speed) << html;
    const size_t ann = html.find("23,456"), hostile = html.find("1,500"), zed = html.find(">700<");
    // The three scores must stand in ranked order and before the Time Attack heading, so inside
    // the Normal list. The angle brackets around 700 keep it from matching digits inside other
    // text.
    EXPECT_TRUE(normal < ann && ann < hostile && hostile < zed && zed < timeAttack);
    EXPECT_NE(html.find("No scores yet", speed), std::string::npos);
    EXPECT_NE(html.find("src=\"avatars/p1.png\""), std::string::npos);
    EXPECT_EQ(html.find("href=\"play/\""), std::string::npos) << "no browser build is installed";
}

TEST(LeaderboardPage, NamesLoseHiddenCharactersAndAvatarsNeverComeFromElsewhere) {
    ServerUnderTest s("sqlite");
    s.registerPlayer("odd", "Odd");
    s.registerPlayer("ext", "Eve");
    s.insertPoint("odd", "Survey", 20);
    s.insertPoint("ext", "Survey", 10);
    // Registration refuses such names now; one stored before that, written into the database
    // behind the server: a right-to-left override, a bell, an isolate, a C1 control and a stray
    // byte around the text, a right-to-left mark and a line separator, and a picture on another
    // host.
    {
        // A second connection to the database the server is using; the block closes it before the
        // page is fetched.
        auto storage = vexbolt::server::openStorage(s.config().effectiveDatabaseUrl());
        ASSERT_TRUE(storage);
        // The literal is split after \x07 because a hex escape takes every hex digit that follows:
        // joined to the next letter it would read as \x07e. With the marks and stray bytes gone,
        // the pieces Ev, lin, e, x, y and ! make the expected Evlinexy!.
        storage->updatePlayer(
            {"odd",
             PayloadCodec::percentEncode("Ev\xe2\x80\xaelin\x07"
                                         "e\xe2\x81\xa6x\xc2\x85y\xff\xe2\x80\x8f!\xe2\x80\xa8"),
             "", ""});
        storage->updatePlayer({"ext", "Eve", "https://tracker.example/eve.png", ""});
    }
    const std::string html = s.get("/")->body;
    EXPECT_NE(html.find(">Evlinexy!<"), std::string::npos) << html;
    EXPECT_EQ(html.find("tracker.example"), std::string::npos);
    EXPECT_NE(html.find("src=\"avatars/ext.png\""), std::string::npos);
}

TEST(LeaderboardPage, PagesOfAHundredAndAPlayersOwnRankOutsideThem) {
    auto c = ServerUnderTest::baseConfig();
    // The play link depends on this setting, not on the folder being there, so a path that does
    // not exist is enough.
    c.siteDir = "/nonexistent/site";
    ServerUnderTest s("sqlite", c);
    for (int i = 1; i <= 150; ++i) {
        const std::string id = "r" + std::to_string(i);
        s.registerPlayer(id, "Runner" + std::to_string(i));
        // Scores fall from 99999 to 99850, which makes each runner's number its rank as well.
        s.insertPoint(id, "Survey", 100000 - i); // r1 best, r150 last
    }
    std::string html = s.get("/")->body;
    // The brackets match whole names, so Runner10 cannot stand in for Runner100. Ranks 1 to 100
    // are on this page and 101 to 150 on the next.
    EXPECT_NE(html.find(">Runner100<"), std::string::npos);
    EXPECT_EQ(html.find(">Runner101<"), std::string::npos);
    EXPECT_NE(html.find("href=\"?page=2\""), std::string::npos);
    EXPECT_NE(html.find("href=\"play/\""), std::string::npos) << "the browser build is linked";

    html = s.get("/?page=2")->body;
    EXPECT_EQ(html.find(">Runner100<"), std::string::npos);
    // Ranks count on across pages instead of starting again at 1.
    EXPECT_NE(html.find("<span class=\"rank\">101</span>"), std::string::npos);
    EXPECT_NE(html.find(">Runner150<"), std::string::npos);
    EXPECT_NE(html.find("href=\"?page=1\""), std::string::npos);
    EXPECT_EQ(html.find("?page=3"), std::string::npos) << "nothing past the last row";

    // Rank 150, shown on the first page in its own block.
    html = s.get("/?player=r150")->body;
    const size_t you = html.find("<ol class=\"you\">");
    ASSERT_NE(you, std::string::npos) << html;
    // The left side is the first place rank 150 occurs anywhere, the right side the first rank
    // inside the block. They are equal only if the block opens with 150 and no row before it has
    // that rank.
    EXPECT_EQ(html.find("<span class=\"rank\">150</span>"), html.find("<span class=\"rank\">", you));
    // The page links carry the player along, with the ampersand escaped as an HTML attribute
    // needs.
    EXPECT_NE(html.find("href=\"?page=2&amp;player=r150\""), std::string::npos);

    // Zero, negative, non-numeric and very large page numbers and an unknown player must all give
    // a normal page without the player's own block.
    for (const char* odd : {"/?page=0", "/?page=-3", "/?page=abc", "/?page=99999999999", "/?player=nobody"}) {
        auto r = s.get(odd);
        ASSERT_TRUE(r) << odd;
        EXPECT_EQ(r->status, 200) << odd;
        EXPECT_EQ(r->body.find("class=\"you\""), std::string::npos) << odd;
    }
    EXPECT_NE(s.get("/?page=abc")->body.find(">Runner1<"), std::string::npos)
        << "a bad page number means the first";
}

TEST(LeaderboardPage, ReadsInHeadlessChromiumOnAPhoneAndADesktopWithTheHostileNameAsText) {
    if (chromium().empty()) {
        GTEST_SKIP() << "the chromium package is not installed";
    }
    ServerUnderTest s("sqlite");
    fill(s);
    for (int i = 0; i < 12; ++i) {
        s.registerPlayer("more" + std::to_string(i), "Typist " + std::to_string(i));
        // Fills the typing list, which fill() leaves empty, with scores from 180 to 257.
        s.insertPoint("more" + std::to_string(i), "Speed", 180 + 7 * i);
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(s.port()) + "/?player=p3";
    // Screenshots land in the build folder so a person can look at them.
    const std::string out = std::string(VEXBOLT_BINARY_DIR) + "/tests/leaderboard";
    std::filesystem::create_directories(out);

    // The dump is the browser's DOM written out again after parsing, so an escaped name in it
    // shows that Chromium itself took the name as text.
    ASSERT_EQ(runChromium("--dump-dom", url, 390, 844, out + "/dom.html"), 0);
    const std::string dom = vexbolt::test::readFile(out + "/dom.html");
    EXPECT_NE(dom.find("&lt;script&gt;alert()&lt;/script&gt;"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("<script"), std::string::npos) << "no script element was made";

    const struct {
        const char* name;
        int width, height;
    } shapes[] = {{"phone", 390, 844}, {"desktop", 1280, 800}};
    for (const auto& shape : shapes) {
        const std::string file = out + "/" + shape.name + ".png";
        // Without this a picture from an earlier run could pass the checks although Chromium wrote
        // nothing.
        std::filesystem::remove(file);
        ASSERT_EQ(runChromium("--screenshot=" + file, url, shape.width, shape.height, "/dev/null"), 0)
            << shape.name;
        engine::RefPtr<engine::Image> shot = engine::Image::createFromFile(file);
        ASSERT_TRUE(shot) << file;
        EXPECT_EQ(shot->width(), shape.width);
        EXPECT_EQ(shot->height(), shape.height);
        // The page's dark blue background, not a blank or error page.
        const engine::Color4B corner = shot->pixelAt(2, shot->height() - 2);
        // A white page has red at 255 and fails the first check; a black one has equal red and
        // blue and fails the second.
        EXPECT_LT(corner.r, 60) << shape.name;
        EXPECT_GT(corner.b, corner.r) << shape.name;
    }
}
