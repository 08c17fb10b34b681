#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Services.h"
#include "SettingsKeys.h"
#include "codec/PlayerRules.h"
#include "content/GameSettings.h"
#include "content/ModelManager.h"
#include "engine/atlas.h"
#include "engine/audio.h"
#include "engine/button.h"
#include "engine/display.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/label.h"
#include "engine/render_tree.h"
#include "engine/settings.h"
#include "engine/stage.h"
#include "gameplay/GameLayer.h"
#include "host.h"
#include "model/GameRandom.h"
#include "node_search.h"
#include "play_scene.h"
#include "profile/CheckNetwork.h"
#include "profile/DailyChallenge.h"
#include "profile/GameScoreManager.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"
#include "report.h"
#include "reset_world.h"
#include "run_until.h"
#include "screens/GameModeLayer.h"
#include "screens/GameOverLayer.h"
#include "screens/HomeLayer.h"
#include "screens/PopupLayer.h"
#include "screens/RankingLayer.h"
#include "server/game_server.h"
#include "services/AdsManager.h"
#include "services/NativeBridge.h"
#include "services/SoundManager.h"
#include "sign_in.h"
#include "test_paths.h"

// Two players on one machine, each with a data folder of their own, against one game server on a
// loopback port, through the desktop program's own set-up: each plays an autoplayed Normal game
// and sees both on the Normal leaderboard in score order. The first signs in at start (as with
// `--player`), the second from the game over screen's ranking button through the sign-in dialog;
// a restart keeps the login. With VEXBOLT_SHOTS=DIR the screens on the way are saved into DIR
// (VEXBOLT_SHOTS_WINDOW=WxH sets the window, 450x800 by default).

namespace vexbolt::desktop {
namespace {

// Virtual seconds per step, so run(0.5) takes about 30 frames however long they last in real time.
constexpr float kFrame = 1.0f / 60.0f;
constexpr double kLongestGame = 900;

class OnlineLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* window = std::getenv("VEXBOLT_SHOTS_WINDOW")) {
            std::sscanf(window, "%dx%d", &width_, &height_);
        }
        engine::Stage::instance().setFrameSize({float(width_), float(height_)});
        engine::Files::instance().setResourceRoot(VEXBOLT_RESOURCE_DIR);
        engine::Audio::setShared(std::make_unique<engine::RecordingAudio>(
            [] { return engine::Stage::instance().getTotalTime(); }));
        ProfileEnvironment::setClock([] { return int64_t{1700000000}; });

        server::ServerConfig config;
        std::string error;
        ASSERT_TRUE(server::ServerConfig::loadGameKeys(
            std::string(VEXBOLT_RESOURCE_DIR) + "/config/game.json", &config, &error))
            << error;
        config.port = 0;
        config.workers = 4;
        config.dataDir = dir_.file("server");
        config.packagesDir = std::string(VEXBOLT_BINARY_DIR) + "/packages";
        config.log = [](const std::string&) {};
        config.clock = [] { return int64_t{1700000000}; }; // 2023-11-14 22:13:20 UTC, as the game's
        config.dailySecret = "loop-secret";
        ASSERT_GT(server_.start(config, &error), 0) << error;
        if (const char* shots = std::getenv("VEXBOLT_SHOTS")) {
            shotsDir_ = shots;
            std::filesystem::create_directories(shotsDir_);
            display_ = engine::Display::open({.width = width_, .height = height_, .headless = true});
        }
    }
    void TearDown() override {
        quit();
        display_.reset();
        server_.stop();
    }

    // Starts the program on the home screen with the data folder `folder`, as `vexbolt` does: the
    // host, the game server, and with `player` the sign-in at start.
    void launch(const std::string& folder, const std::string& player, int lettersPerMinute) {
        quit();
        engine::Files::instance().setWritablePath(dir_.file(folder));
        ProfileEnvironment::useGameServer(server_.baseUrl());
        host_ = std::make_unique<DesktopHost>();
        host_->setPlayerName(player);
        host_->install();
        GameRandom::shared().seed(7);
        session_ = std::make_unique<PlaySession>();
        engine::Scene* home = session_->createScene("home", lettersPerMinute);
        ASSERT_NE(home, nullptr);
        stage().runWithScene(home);
        if (!player.empty() && !user()->getIsLogin()) {
            user()->loginFacebook();
        }
        step();
    }
    // Quits the program: requests in flight are given their moment, everything loaded is forgotten.
    void quit() {
        engine::HttpClient::instance().shutdown(2.0);
        engine::Stage::resetForTesting();
        engine::AutoreleasePool::drain();
        host_.reset();
        session_.reset();
        test::forgetLoadedState();
        Services::current().slots.bridge.reset();
        engine::Stage::instance().setFrameSize({float(width_), float(height_)});
    }

    engine::Stage& stage() { return engine::Stage::instance(); }
    engine::Scene* scene() { return stage().getRunningScene(); }
    UserManager* user() { return UserManager::getInstance(); }

    // One frame, waiting first for requests in flight as the headless program does.
    void step() {
        engine::HttpClient::instance().waitForTransfers(10);
        stage().step(kFrame);
    }
    bool runUntil(const std::function<bool()>& done, double seconds) {
        return test::runUntil(done, seconds, [this] { step(); });
    }
    void run(double seconds) {
        runUntil([] { return false; }, seconds);
    }
    ::testing::AssertionResult tapButton(engine::Node* root, int tag) {
        engine::Button* button = root != nullptr ? findButton(root, tag) : nullptr;
        if (button == nullptr) {
            return ::testing::AssertionFailure() << "no button with tag " << tag;
        }
        const engine::Size size = button->getContentSize();
        stage().getInput().tap(button->convertToWorldSpace({size.width / 2, size.height / 2}));
        step();
        return ::testing::AssertionSuccess();
    }
    void shoot(const std::string& name) {
        if (display_) {
            engine::renderStage(display_->renderer(), stage());
            EXPECT_TRUE(engine::captureFrame(display_->renderer(), shotsDir_ + "/" + name + ".png"));
        }
    }

    // The names and scores the leaderboard shows, top down.
    static std::vector<std::pair<std::string, std::string>> shownRows(RankingLayer* ranking) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (size_t i = 0; i < ranking->getTableView()->getCellCount(); ++i) {
            engine::TableViewCell* cell = ranking->getTableView()->cellAtIndex(i);
            engine::Node* background =
                cell != nullptr ? cell->getChildByTag(RankingLayer::kTagRowBackground) : nullptr;
            // Rows without a cell or background are left out, so the result can be shorter than
            // the cell count.
            if (background == nullptr) {
                continue;
            }
            auto text = [&](int tag) {
                auto* label = dynamic_cast<engine::Label*>(background->getChildByTag(tag));
                // A missing label gives an empty string, which keeps the row and makes the
                // comparison in the test fail visibly.
                return label != nullptr ? label->getString() : std::string();
            };
            rows.emplace_back(text(RankingLayer::kTagRowName), text(RankingLayer::kTagRowScore));
        }
        return rows;
    }
    static std::string thousands(int n) {
        std::string digits = std::to_string(n);
        // Works from the right, so an insertion does not shift the positions still to come:
        // 1234567 gets a comma at 4, then at 1, giving 1,234,567. With three digits `at` starts at
        // 0 and nothing is inserted. Meant for numbers that are not negative.
        for (int at = int(digits.size()) - 3; at > 0; at -= 3) {
            digits.insert(size_t(at), ",");
        }
        return digits;
    }

    // Home → Normal (or Time Attack) → an autoplayed game to its game over screen; the score.
    int playNormalGame(GameOverLayer** over, int mode = GameModeLayer::kTagNormal) {
        HomeLayer* home = findNode<HomeLayer>(scene());
        EXPECT_TRUE(tapButton(home, HomeLayer::kTagPlay));
        GameModeLayer* modes = findNode<GameModeLayer>(home);
        run(0.5);
        EXPECT_TRUE(modes != nullptr && tapButton(modes->getPanel(), mode));
        EXPECT_TRUE(runUntil([&] { return PlaySession::runningScreen() != nullptr; }, 2));
        GameLayer* game = PlaySession::runningScreen();
        if (game == nullptr) {
            return -1;
        }
        EXPECT_TRUE(
            runUntil([&] { return (*over = findNode<GameOverLayer>(game)) != nullptr; }, kLongestGame));
        run(3); // the count-up
        return game->getScore();
    }

    // Home → DAILY CHALLENGE → (OK on the dialog when `dialog` is expected) → an autoplayed game to
    // its game over screen, with its place on the board shown; the run's report.
    RunReport playDailyGame(GameOverLayer** over, int expectDialog = 0) {
        RunReport report;
        HomeLayer* home = findNode<HomeLayer>(scene());
        EXPECT_TRUE(tapButton(home, HomeLayer::kTagPlay));
        GameModeLayer* modes = findNode<GameModeLayer>(home);
        run(0.5);
        EXPECT_TRUE(modes != nullptr && tapButton(modes->getPanel(), GameModeLayer::kTagDaily));
        if (expectDialog != 0) {
            PopupLayer* dialog = nullptr;
            EXPECT_TRUE(runUntil(
                [&] { return (dialog = dynamic_cast<PopupLayer*>(findNode<PopupLayer>(modes))) != nullptr; },
                2));
            if (dialog == nullptr) {
                return report;
            }
            EXPECT_EQ(dialog->getTag(), expectDialog);
            lastDialog_ = dialog->getMessageLabel() != nullptr ? dialog->getMessageLabel()->getString() : "";
            run(0.5);
            shoot("daily_dialog_" + std::to_string(expectDialog));
            EXPECT_TRUE(tapButton(dialog, PopupLayer::kTagOK));
        }
        EXPECT_TRUE(runUntil([&] { return PlaySession::runningScreen() != nullptr; }, 3));
        GameLayer* game = PlaySession::runningScreen();
        if (game == nullptr) {
            return report;
        }
        EXPECT_EQ(game->getMode(), kGameModeTimeAttack);
        EXPECT_TRUE(
            runUntil([&] { return (*over = findNode<GameOverLayer>(game)) != nullptr; }, kLongestGame));
        run(3); // the count-up and the server's answer
        collectReport(report, game);
        return report;
    }
    static std::string dailyLine(GameOverLayer* over) {
        return over != nullptr && over->getDailyLabel() != nullptr ? over->getDailyLabel()->getString() : "";
    }

    // Waits for the leaderboard over `parent` to show at least `rows` rows.
    RankingLayer* rankingOver(engine::Node* parent, size_t rows = 1) {
        RankingLayer* ranking = nullptr;
        EXPECT_TRUE(runUntil(
            [&] {
                // Searched afresh each frame, since the board may open only once a login
                // completes. After a timeout this is whatever the last check found, perhaps null
                // or a board with too few rows.
                ranking = findNode<RankingLayer>(parent);
                return ranking != nullptr && ranking->getTableView()->isVisible() &&
                       ranking->getTableView()->getCellCount() >= rows;
            },
            5))
            << "the leaderboard shows its rows";
        run(0.5); // avatars fade in
        return ranking;
    }

    test::TempDir dir_;
    server::GameServer server_;
    std::unique_ptr<DesktopHost> host_;
    std::unique_ptr<PlaySession> session_;
    std::unique_ptr<engine::Display> display_;
    std::string shotsDir_;
    std::string lastDialog_;
    int width_ = 450;
    int height_ = 800;
};

TEST_F(OnlineLoopTest, TwoPlayersSeeEachOtherOnTheLeaderboardAndARestartKeepsTheLogin) {
    // Ann signs in at start; the login completes while the home screen shows and opens the board.
    ASSERT_NO_FATAL_FAILURE(launch("ann", "Ann", 40));
    HomeLayer* home = findNode<HomeLayer>(scene());
    ASSERT_NE(home, nullptr);
    // Nobody has played yet, so zero rows are enough: this waits for the table to be visible, not
    // for scores.
    RankingLayer* board = rankingOver(home, 0);
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(user()->getIsLogin());
    EXPECT_EQ(home->getChildByTag(HomeLayer::kTagLoginDialog), nullptr)
        << "the login prompt went with the login";
    shoot("online_home_board");
    // Taps go to a point on the screen, so the board must not still cover the Play button that
    // playNormalGame() taps next.
    ASSERT_TRUE(tapButton(board, RankingLayer::kTagBack));

    GameOverLayer* over = nullptr;
    const int annScore = playNormalGame(&over);
    ASSERT_NE(over, nullptr);
    ASSERT_GT(annScore, 0);
    ASSERT_TRUE(tapButton(over->getPanel(), GameOverLayer::kTagRanking));
    board = rankingOver(over);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(shownRows(board),
              (std::vector<std::pair<std::string, std::string>>{{"Ann", thousands(annScore)}}));

    // Bob, logged out, plays first and logs in from the game over screen.
    setenv("USER", "bob", 1);
    ASSERT_NO_FATAL_FAILURE(launch("bob", "", 25));
    EXPECT_FALSE(user()->getIsLogin());
    home = findNode<HomeLayer>(scene());
    auto* prompt = dynamic_cast<PopupLayer*>(home->getChildByTag(HomeLayer::kTagLoginDialog));
    ASSERT_NE(prompt, nullptr) << "a logged-out player is asked to log in";
    run(0.5);
    ASSERT_TRUE(tapButton(prompt, PopupLayer::kTagCancel));
    run(0.5);
    const int bobScore = playNormalGame(&over);
    ASSERT_NE(over, nullptr);
    ASSERT_GT(bobScore, 0);
    // Equal scores would leave the expected order undefined; the swap below handles only a
    // strictly higher score.
    ASSERT_NE(bobScore, annScore) << "the two games must differ for the order to show";
    ASSERT_TRUE(tapButton(over->getPanel(), GameOverLayer::kTagRanking));
    SignInDialog* dialog = findNode<SignInDialog>(scene());
    ASSERT_NE(dialog, nullptr) << "the ranking button of a logged-out player opens the sign-in";
    EXPECT_EQ(dialog->getName(), "bob");
    run(0.3);
    shoot("online_sign_in");
    // Three backspaces clear the offered "bob". Shift is held for the first letter only, so the
    // name becomes "Bob", which tells the typed name from the offered one in the later checks.
    stage().getInput().keyPressed(engine::KeyCode::Backspace);
    stage().getInput().keyPressed(engine::KeyCode::Backspace);
    stage().getInput().keyPressed(engine::KeyCode::Backspace);
    stage().getInput().keyPressed(engine::KeyCode::Shift);
    stage().getInput().keyPressed(engine::keyForChar('b'));
    stage().getInput().keyReleased(engine::KeyCode::Shift);
    stage().getInput().keyPressed(engine::keyForChar('o'));
    stage().getInput().keyPressed(engine::keyForChar('b'));
    // Enter is sent as a release alone, unlike the letters, which are sent as presses.
    stage().getInput().keyReleased(engine::KeyCode::Enter);
    // Waits for two rows, as a board holding only Ann's would otherwise be compared too early.
    board = rankingOver(over, 2);
    ASSERT_NE(board, nullptr) << "the login opens the leaderboard of the game's mode";
    EXPECT_TRUE(user()->getIsLogin());
    std::vector<std::pair<std::string, std::string>> both{{"Ann", thousands(annScore)},
                                                          {"Bob", thousands(bobScore)}};
    if (bobScore > annScore) {
        std::swap(both[0], both[1]);
    }
    EXPECT_EQ(shownRows(board), both) << "the score Bob played before logging in is on the board";
    shoot("online_game_over_board");

    // A restart keeps Bob logged in; the home screen's leaderboard shows both.
    ASSERT_NO_FATAL_FAILURE(launch("bob", "", 25));
    EXPECT_TRUE(user()->getIsLogin());
    EXPECT_EQ(user()->getUserName(), "Bob");
    home = findNode<HomeLayer>(scene());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->getChildByTag(HomeLayer::kTagLoginDialog), nullptr) << "no login prompt";
    ASSERT_TRUE(tapButton(home, HomeLayer::kTagRanking));
    board = rankingOver(home, 2);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(shownRows(board), both);
    shoot("online_restart_board");
}

TEST_F(OnlineLoopTest, TwoPlayersOfTheDailyChallengeMeetTheSameWordsAndAreRankedOnTheDaysBoard) {
    // Ann types fast, Bob slowly: their games differ, their words do not.
    ASSERT_NO_FATAL_FAILURE(launch("ann", "Ann", 60));
    ASSERT_TRUE(user()->getIsLogin());
    RankingLayer* board = rankingOver(findNode<HomeLayer>(scene()), 0); // the login opens it
    ASSERT_TRUE(board != nullptr && tapButton(board, RankingLayer::kTagBack));
    const int energy = user()->getCurrentLife();
    GameOverLayer* over = nullptr;
    const RunReport ann = playDailyGame(&over);
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(ann.mode, "timeattack");
    EXPECT_EQ(ann.dailyDay, "2023-11-14");
    EXPECT_EQ(user()->getCurrentLife(), energy) << "the daily challenge costs no energy";
    EXPECT_EQ(dailyLine(over), "#1 of 1 today");
    shoot("daily_game_over_ann");

    ASSERT_NO_FATAL_FAILURE(launch("bob", "Bob", 20));
    board = rankingOver(findNode<HomeLayer>(scene()), 0);
    ASSERT_TRUE(board != nullptr && tapButton(board, RankingLayer::kTagBack));
    const RunReport bob = playDailyGame(&over);
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(bob.dailySeed, ann.dailySeed);
    ASSERT_NE(bob.score, ann.score) << "the two games must differ for the words to show anything";
    const size_t common = std::min(ann.enemyWords.size(), bob.enemyWords.size());
    ASSERT_GE(common, 10u);
    EXPECT_EQ(std::vector<std::string>(ann.enemyWords.begin(), ann.enemyWords.begin() + common),
              std::vector<std::string>(bob.enemyWords.begin(), bob.enemyWords.begin() + common))
        << "the same words in the same order";
    const std::string place = bob.score > ann.score ? "#1 of 2 today" : "#2 of 2 today";
    EXPECT_EQ(dailyLine(over), place);

    // The ranking button of a daily game opens today's board: both players, Bob's place and the
    // time to the next challenge (at 22:13:20 UTC, 1:46:40).
    ASSERT_TRUE(tapButton(over->getPanel(), GameOverLayer::kTagRanking));
    board = rankingOver(over, 2);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->getGameMode(), RankingLayer::kModeDaily);
    std::vector<std::pair<std::string, std::string>> both{{"Ann", thousands(ann.score)},
                                                          {"Bob", thousands(bob.score)}};
    if (bob.score > ann.score) {
        std::swap(both[0], both[1]);
    }
    EXPECT_EQ(shownRows(board), both);
    ASSERT_NE(board->getDailyInfo(), nullptr);
    EXPECT_EQ(board->getDailyInfo()->getString(),
              "You: " + place.substr(0, place.size() - 6) + "  \u00b7  next in 1:46:40");
    shoot("daily_board");
    // Another tab and back.
    ASSERT_TRUE(tapButton(board, RankingLayer::kTagTimeAttack));
    run(1);
    EXPECT_FALSE(board->getDailyInfo()->isVisible());
    ASSERT_TRUE(tapButton(board, RankingLayer::kTagBack));

    // Bob's second game of the day is practice, said before and after.
    ASSERT_NO_FATAL_FAILURE(launch("bob", "", 20));
    const RunReport again = playDailyGame(&over, GameModeLayer::kTagDailyPracticeDialog);
    EXPECT_NE(lastDialog_.find("practice"), std::string::npos) << lastDialog_;
    EXPECT_EQ(dailyLine(over), "Daily challenge practice");
    EXPECT_EQ(again.enemyWords.size() >= 10 && again.enemyWords[9] == ann.enemyWords[9], true);

    // With the server gone the mode says when it was last reached and offers practice with the
    // challenge it knows.
    server_.stop();
    ASSERT_NO_FATAL_FAILURE(launch("bob", "", 20));
    const RunReport offline = playDailyGame(&over, GameModeLayer::kTagDailyOfflineDialog);
    EXPECT_NE(lastDialog_.find("last reached 2023-11-14 22:13 UTC"), std::string::npos) << lastDialog_;
    EXPECT_NE(lastDialog_.find("challenge of 2023-11-14?"), std::string::npos) << lastDialog_;
    EXPECT_EQ(offline.dailySeed, ann.dailySeed);
    EXPECT_EQ(dailyLine(over), "Daily challenge practice");
}

TEST_F(OnlineLoopTest, AGameAutoplayedAtAThousandLettersAMinuteIsKeptAndAForgedScoreRefused) {
    ASSERT_NO_FATAL_FAILURE(launch("cy", "Cy", 1000));
    ASSERT_TRUE(runUntil([&] { return !user()->getSecret().empty(); }, 5)) << "signed in with a secret";
    // The login opens the board; back to the home screen, then a Time Attack game (a typist this
    // fast outlives any Normal game).
    RankingLayer* board = rankingOver(findNode<HomeLayer>(scene()), 0);
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(tapButton(board, RankingLayer::kTagBack));
    GameOverLayer* over = nullptr;
    const int score = playNormalGame(&over, GameModeLayer::kTagTimeAttack);
    ASSERT_NE(over, nullptr);
    ASSERT_GT(score, 0);
    // The game the score was made in, as the game keeps it with its best.
    int letters = 0;
    double seconds = 0;
    ASSERT_EQ(
        std::sscanf(engine::SettingsStore::instance().getString(settings_key::bestPlay("TimeAttack")).c_str(),
                    "%d %lf", &letters, &seconds),
        2);
    EXPECT_GT(letters * 60.0 / seconds, 800) << "a fast game";
    EXPECT_LE(letters * 60.0 / seconds, ScoreRules::kMaxLettersPerMinute);

    auto post = [&](const std::string& json) {
        ServerResponse answer;
        ProfileEnvironment::server()->post("/minigame/user/insertpoint", PayloadKey::Server, json,
                                           [&](const ServerResponse& r) { answer = r; });
        runUntil([&] { return answer.status != 0 || answer.succeeded; }, 5);
        return answer;
    };
    // The real game's score reached the board.
    ServerResponse list;
    ProfileEnvironment::server()->post("/minigame/user/getpoint", PayloadKey::Server,
                                       R"({"appid":"18","type":"TimeAttack"})",
                                       [&](const ServerResponse& r) { list = r; });
    ASSERT_TRUE(runUntil([&] { return list.succeeded; }, 5));
    EXPECT_NE(list.body.find(R"("point":")" + std::to_string(score) + R"(","username":"Cy")"),
              std::string::npos)
        << list.body << " score " << score;

    // The same game claimed to have scored more than its letters can give, or typed impossibly fast.
    const std::string forged[] = {
        std::to_string(ScoreRules::maxPointsForLetters(letters) + 1) + R"(","letters":)" +
            std::to_string(letters) + R"(,"seconds":)" + std::to_string(seconds),
        std::to_string(score + 1) + R"(","letters":)" + std::to_string(letters) + R"(,"seconds":)" +
            std::to_string(letters * 60.0 / 1600),
    };
    for (const std::string& claim : forged) {
        const ServerResponse answer =
            post(R"({"appid":"18","type":"TimeAttack","userid":")" + user()->getUserID() + R"(","secret":")" +
                 user()->getSecret() + R"(","point":")" + claim + "}");
        EXPECT_EQ(answer.status, 400) << claim << ": " << answer.body;
    }
    list = {};
    ProfileEnvironment::server()->post("/minigame/user/getpoint", PayloadKey::Server,
                                       R"({"appid":"18","type":"TimeAttack"})",
                                       [&](const ServerResponse& r) { list = r; });
    ASSERT_TRUE(runUntil([&] { return list.succeeded; }, 5));
    EXPECT_NE(list.body.find(R"("point":")" + std::to_string(score) + R"(")"), std::string::npos)
        << "kept as it was";
}

} // namespace
} // namespace vexbolt::desktop
