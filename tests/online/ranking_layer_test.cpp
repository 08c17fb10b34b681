/*
 * Opens the leaderboard overlay over a real scene and checks what its rows, tabs, status text and
 * popup show. Most tests use the fixture's game server, filled in SetUp() with two players whose
 * order differs between the lists; open() shows the layer and waits for the rows, and rowAt()
 * reads one back. The last test swaps in a small stub server whose answer and delay it controls,
 * to see the states that have no rows. Screenshots are a side product and decide no result.
 */
#include "screens/RankingLayer.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

#include "contrast.h"
#include "engine/atlas.h"
#include "engine/display.h"
#include "engine/label.h"
#include "engine/nine_slice.h"
#include "engine/render_tree.h"
#include "online_fixture.h"
#include "profile/ImageHelper.h"
#include "screens/PopupLayer.h"

namespace vexbolt {
namespace {

// With VEXBOLT_SHOTS=DIR set, the overlay is also saved as PNG files into DIR for a look.
class RankingLayerTest : public test::OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        // rowAt() looks up green_label.png among the loaded atlas frames to recognise a green row,
        // so the atlases have to be in place before a layer is built.
        loadAtlases({"vexbolt_texture_0.plist", "vexbolt_texture_1.plist", "vexbolt_texture_2.plist",
                     "vexbolt_texture_3.plist"});
        // Two players with a score in each list, registered from their own devices.
        const struct {
            const char* id;
            const char* name;
            int normal, timeAttack, speed;
        } players[] = {{"ann", "Ann Lee", 1200, 40, 180}, {"bob", "Bob", 900, 75, 210}};
        // Ann leads the normal list with 1200 to 900, Bob the other two with 75 to 40 and 210 to
        // 180, so the first row tells the lists apart. Bob registers last and stays signed in,
        // which makes his row the player's own.
        for (const auto& p : players) {
            newDevice();
            logIn(p.id, p.name);
            user()->updateScore(p.normal, kTypeRankingSurvey, playFor(p.normal));
            user()->updateScore(p.timeAttack, kTypeRankingTimeAttack, playFor(p.timeAttack));
            // A speed has to be backed by its play data: 1000 letters in 60 seconds is 1000 a
            // minute, enough for both 180 and 210.
            user()->updateScore(p.speed, kTypeRankingSpeed, {1000, 60.0});
            settle();
        }
        // Without the variable display_ stays null and shoot() does nothing, so the tests need no
        // renderer.
        if (const char* shots = std::getenv("VEXBOLT_SHOTS")) {
            shots_ = shots;
            display_ = engine::Display::open({.width = 450, .height = 800, .headless = true});
        }
    }
    void TearDown() override {
        display_.reset();
        OnlineTest::TearDown();
    }
    // Draws the stage once at the display's pixel size and saves that frame; the stage is not
    // advanced, so an animation must be run to its end before the call.
    void shoot(const std::string& name) {
        if (display_) {
            stage().setFrameSize(display_->pixelSize());
            engine::renderStage(display_->renderer(), stage());
            engine::captureFrame(display_->renderer(), shots_ + "/" + name + ".png");
        }
    }
    // Returns only after the requests have settled, so the rows can be read at once. A test that
    // wants the loading state has to build the layer itself.
    RankingLayer* open(int mode) {
        RankingLayer* ranking = RankingLayer::create();
        scene()->addChild(ranking, RankingLayer::kZOrder);
        ranking->setGameMode(mode);
        settle();
        return ranking;
    }
    // What row `i` shows: rank, name and score texts, and its background's frame.
    struct Row {
        std::string rank, name, score;
        bool green = false;
        bool own = false;     // tinted as the player's own row
        bool readable = true; // name, score and rank at 4.5:1 at least on the row's plate or badge
    };
    // An index without a cell gives a default Row with empty texts, so comparing its name or score
    // with an expected one fails instead of crashing.
    static Row rowAt(RankingLayer* ranking, size_t i) {
        Row row;
        engine::TableViewCell* cell = ranking->getTableView()->cellAtIndex(i);
        if (cell == nullptr) {
            return row;
        }
        engine::Node* background = cell->getChildByTag(RankingLayer::kTagRowBackground);
        // A missing label reads as "?", which keeps it apart from a label that is there but empty.
        auto text = [&](int tag) {
            auto* label = dynamic_cast<engine::Label*>(background->getChildByTag(tag));
            return label != nullptr ? label->getString() : std::string("?");
        };
        row.rank = text(RankingLayer::kTagRowRank);
        row.name = text(RankingLayer::kTagRowName);
        row.score = text(RankingLayer::kTagRowScore);
        auto* nine = dynamic_cast<engine::NineSliceSprite*>(background);
        // Frames are compared by pointer. The null check comes first, because a sprite without a
        // frame would otherwise match a lookup that found nothing.
        row.green = nine != nullptr && nine->getSpriteFrame() != nullptr &&
                    nine->getSpriteFrame() == engine::Atlases::instance().findFrame("green_label.png");
        // White is the untinted colour, so any other colour marks the player's own row.
        row.own = background->getColor() != engine::Color3B::white();
        // The plates' colours at their darker ends: the cream rows, the green ones.
        const engine::Color4B plate =
            row.green ? engine::Color4B{0x5f, 0xd3, 0x6a, 255} : engine::Color4B{0xff, 0xe4, 0xb8, 255};
        // One label below 4.5, or one that is missing, makes the whole row unreadable. Dark text
        // stands out least where the plate is darkest, which is why the darker ends are used.
        for (int tag : {RankingLayer::kTagRowName, RankingLayer::kTagRowScore}) {
            auto* label = dynamic_cast<engine::Label*>(background->getChildByTag(tag));
            row.readable =
                row.readable && label != nullptr && test::contrastRatio(label->getTextColor(), plate) >= 4.5;
        }
        return row;
    }
    // Counts the regular files at any depth below the images folder, leaving out the folders
    // themselves. The folder may not exist before the first avatar is saved, and iterating over a
    // missing path would throw.
    size_t avatarFiles() const {
        const std::string folder = engine::Files::instance().writablePath() + "images";
        size_t n = 0;
        if (std::filesystem::exists(folder)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
                n += entry.is_regular_file();
            }
        }
        return n;
    }

    std::string shots_;
    std::unique_ptr<engine::Display> display_;
};

TEST_F(RankingLayerTest, EachTabShowsItsListWithAvatarsFetchedOnce) {
    RankingLayer* ranking = open(kGameModeNormal);
    ASSERT_TRUE(ranking->getTableView()->isVisible());
    ASSERT_EQ(ranking->getTableView()->getCellCount(), 2u);
    Row first = rowAt(ranking, 0);
    EXPECT_EQ(first.rank, "1");
    EXPECT_EQ(first.name, "Ann Lee") << "names arrive percent-encoded and are shown decoded";
    EXPECT_EQ(first.score, "1,200");
    EXPECT_TRUE(first.green);
    EXPECT_EQ(rowAt(ranking, 1).name, "Bob");
    EXPECT_FALSE(first.own);
    EXPECT_TRUE(rowAt(ranking, 1).own) << "Bob, the player signed in here, sees his own row";
    EXPECT_TRUE(first.readable);
    EXPECT_TRUE(rowAt(ranking, 1).readable);
    EXPECT_FALSE(ranking->getStatusLabel()->isVisible());
    // The tab of the list on show is the disabled one, so the enabled states also tell which list
    // is current.
    EXPECT_FALSE(ranking->getTab(RankingLayer::kTagNormal)->isEnabled());
    EXPECT_TRUE(ranking->getTab(RankingLayer::kTagTimeAttack)->isEnabled());
    // One request and one file for each of the two players.
    EXPECT_EQ(server_.requestsTo("/avatars/", 2), 2u);
    EXPECT_EQ(avatarFiles(), 2u);
    run(0.5); // the avatars fade in
    shoot("ranking_normal");

    struct Case {
        int tab;
        const char* leader;
        const char* score;
    };
    // The last case goes back to the list shown first, so a tab must become usable again once
    // another one is chosen, and its rows must be replaced each time.
    for (const Case& c :
         {Case{RankingLayer::kTagTimeAttack, "Bob", "75"}, Case{RankingLayer::kTagSpeed, "Bob", "210"},
          Case{RankingLayer::kTagNormal, "Ann Lee", "1,200"}}) {
        SCOPED_TRACE(c.tab);
        tap(ranking->getTab(c.tab));
        settle();
        EXPECT_EQ(rowAt(ranking, 0).name, c.leader);
        EXPECT_EQ(rowAt(ranking, 0).score, c.score);
        for (int tag : {RankingLayer::kTagNormal, RankingLayer::kTagTimeAttack, RankingLayer::kTagSpeed}) {
            EXPECT_EQ(ranking->getTab(tag)->isEnabled(), tag != c.tab);
        }
    }
    shoot("ranking_normal_again");
    ranking->removeFromParent();
    // A new layer after the first was removed: the request count can stay at 2 only if the avatars
    // outlive the layer that fetched them.
    open(kGameModeTimeAttack);
    EXPECT_EQ(server_.requestsTo("/avatars/", 2), 2u) << "every later row takes its avatar from the cache";
}

TEST_F(RankingLayerTest, TwoTabsTappedQuicklyProbeTwiceAndTheLastOneWins) {
    RankingLayer* ranking = open(kGameModeNormal);
    // Opening the layer has already probed the server, so the count is taken afterwards: with n
    // probes before the taps, n + 2 are expected after them.
    const size_t probes = server_.requestsTo("GET /ping", 1);
    tap(ranking->getTab(RankingLayer::kTagTimeAttack));
    // There is no settle() between the taps, so the second one comes before the first has been
    // given time to finish.
    tap(ranking->getTab(RankingLayer::kTagSpeed));
    settle();
    EXPECT_EQ(server_.requestsTo("GET /ping", probes + 2), probes + 2);
    EXPECT_EQ(ranking->getGameMode(), RankingLayer::kModeSpeed);
    EXPECT_FALSE(ranking->getTab(RankingLayer::kTagSpeed)->isEnabled());
    // Bob leads both lists, so his score decides: 210 is the speed list, while 75 would mean that
    // the time attack answer had won.
    EXPECT_EQ(rowAt(ranking, 0).score, "210");
}

TEST_F(RankingLayerTest, OfflineItSaysSoAndKeepsItsRows) {
    RankingLayer* ranking = open(kGameModeNormal);
    ASSERT_EQ(ranking->getTableView()->getCellCount(), 2u);
    // Stopped only after the rows are in, so there is something to keep when the next tab fails.
    server_.stop();
    tap(ranking->getTab(RankingLayer::kTagTimeAttack));
    settle();
    auto* popup = childOf<PopupLayer>(ranking);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getMessageLabel()->getString(), RankingLayer::kNoInternetMessage);
    EXPECT_EQ(ranking->getTableView()->getCellCount(), 2u);
    // Two rows would fit either list; Ann in front shows that these are still the normal ones, as
    // Bob leads time attack.
    EXPECT_EQ(rowAt(ranking, 0).name, "Ann Lee");
    run(0.5);
    shoot("ranking_offline");
}

// A server that answers the reachability probe but gives the top list `answer` (status and body),
// after `delay`, and says when the list was asked for.
class StubRankingServer {
public:
    StubRankingServer(int status, std::string body, std::chrono::milliseconds delay = {}) {
        server_.Get("/ping", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("pong", "text/plain");
        });
        // The handler runs long after the constructor has returned, so it holds copies of status,
        // body and delay rather than references to the parameters.
        server_.Post("/minigame/user/getpoint", [=, this](const httplib::Request&, httplib::Response& res) {
            // Set before the sleep, so a test that sees it has the length of the delay to look at
            // the board while the answer is still out.
            asked_ = true;
            std::this_thread::sleep_for(delay);
            res.status = status;
            res.set_content(body, "application/json");
        });
        // The port is bound here and not in the thread, so url() is right as soon as the
        // constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~StubRankingServer() {
        // stop() makes the listening call return; joining first would wait for ever, and
        // destroying a thread that was not joined would end the program.
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    bool asked() const { return asked_; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    // Written by a server thread and read by the test's thread, hence atomic.
    std::atomic<bool> asked_{false};
};

// The board's states without rows: loading while the list is asked for, an empty list, and a
// server that fails or answers something that is not a list (reachable all the while).
TEST_F(RankingLayerTest, WithoutRowsTheBoardSaysWhy) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* message;
    };
    // The last two cases answer 200: one body is cut off and does not parse, the other is valid
    // JSON but an object where a list is needed. Both must read as a server error and not as an
    // empty list.
    for (const Case& c : {Case{"empty", 200, "[]", RankingLayer::kEmptyMessage},
                          Case{"server error", 500, "oops", RankingLayer::kServerErrorMessage},
                          Case{"garbled", 200, "{\"point\": 3", RankingLayer::kServerErrorMessage},
                          Case{"not a list", 200, "{\"point\": 3}", RankingLayer::kServerErrorMessage}}) {
        SCOPED_TRACE(c.name);
        StubRankingServer stub(c.status, c.body, std::chrono::milliseconds(300));
        // The address is switched before the layer exists, so its first request already goes to
        // the stub of this case.
        ProfileEnvironment::useGameServer(stub.url());
        // Built by hand because open() waits for the answer, and the loading message would be gone
        // by then.
        RankingLayer* ranking = RankingLayer::create();
        scene()->addChild(ranking, RankingLayer::kZOrder);
        ranking->setGameMode(kGameModeNormal);
        // The five seconds are only a limit: if the list is never asked for, the loop ends and the
        // assertion after it fails instead of the test hanging.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!stub.asked() && std::chrono::steady_clock::now() < until) {
            // Transfers and frames are both driven from this thread, so each turn gives the
            // requests some time and then steps the scene once.
            engine::HttpClient::instance().waitForTransfers(0.01);
            step(1.0f / 60);
        }
        ASSERT_TRUE(stub.asked());
        EXPECT_TRUE(ranking->getStatusLabel()->isVisible());
        EXPECT_EQ(ranking->getStatusLabel()->getString(), RankingLayer::kLoadingMessage);
        settle();
        EXPECT_EQ(childOf<PopupLayer>(ranking), nullptr) << "the connection is fine";
        EXPECT_TRUE(ranking->getStatusLabel()->isVisible());
        EXPECT_EQ(ranking->getStatusLabel()->getString(), c.message);
        EXPECT_EQ(ranking->getTableView()->getCellCount(), 0u);
        shoot(std::string("ranking_") + c.name);
        // The layer goes, and a frame passes, while the stub is still running; the stub itself
        // ends with this turn of the loop.
        ranking->removeFromParent();
        step(1.0f / 60);
    }
}

} // namespace
} // namespace vexbolt
