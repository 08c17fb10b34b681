#include <unistd.h>

#include <filesystem>
#include <string>

#include "content/PayloadCodec.h"
#include "engine/image.h"
#include "engine/ref.h"
#include "server_fixture.h"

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
    s.insertPoint("p2", "Survey", 23456);
    s.insertPoint("p3", "Survey", 700);
    s.insertPoint("p3", "TimeAttack", 42);
}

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
    vexbolt::test::TempDir profile;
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
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert()&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html.find("Ann Lee &amp; &quot;Bo&quot;"), std::string::npos);
    EXPECT_NE(html.find("name=\"viewport\""), std::string::npos);
    // Normal first, best first, with thousands separators; then Time Attack; typing speed empty.
    const size_t normal = html.find("<h2>Normal</h2>"), timeAttack = html.find("<h2>Time Attack</h2>"),
                 speed = html.find("<h2>Typing speed</h2>");
    ASSERT_TRUE(normal < timeAttack && timeAttack < speed) << html;
    const size_t ann = html.find("23,456"), hostile = html.find("1,500"), zed = html.find(">700<");
    EXPECT_TRUE(normal < ann && ann < hostile && hostile < zed && zed < timeAttack);
    EXPECT_NE(html.find("No scores yet", speed), std::string::npos);
    EXPECT_NE(html.find(R"(src="/avatars/p1.png")"), std::string::npos) << "this server's own picture";
    EXPECT_EQ(html.find("http://"), std::string::npos) << "no picture from another host";
}

TEST(LeaderboardPage, ReadsInHeadlessChromiumOnAPhoneAndADesktopWithTheHostileNameAsText) {
    if (chromium().empty()) {
        GTEST_SKIP() << "the chromium package is not installed";
    }
    ServerUnderTest s("sqlite");
    fill(s);
    const std::string url = "http://127.0.0.1:" + std::to_string(s.port()) + "/";
    // Screenshots land in the build folder so a person can look at them.
    const std::string out = std::string(VEXBOLT_BINARY_DIR) + "/tests/leaderboard";
    std::filesystem::create_directories(out);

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
        std::filesystem::remove(file);
        ASSERT_EQ(runChromium("--screenshot=" + file, url, shape.width, shape.height, "/dev/null"), 0)
            << shape.name;
        engine::RefPtr<engine::Image> shot = engine::Image::createFromFile(file);
        ASSERT_TRUE(shot) << file;
        EXPECT_EQ(shot->width(), shape.width);
        EXPECT_EQ(shot->height(), shape.height);
        // The page's dark blue background, not a blank or error page.
        const engine::Color4B corner = shot->pixelAt(2, shot->height() - 2);
        EXPECT_LT(corner.r, 60) << shape.name;
        EXPECT_GT(corner.b, corner.r) << shape.name;
    }
}
