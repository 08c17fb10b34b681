#include "shell/LoadingScreen.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Services.h"
#include "SettingsKeys.h"
#include "content/GameSettings.h"
#include "engine/atlas.h"
#include "engine/http.h"
#include "engine/label.h"
#include "engine/package_downloader.h"
#include "loopback_proxy.h"
#include "profile/GameScoreManager.h"
#include "profile/TypingHistory.h"
#include "reset_world.h"
#include "run_until.h"
#include "screens/HomeLayer.h"
#include "screens_test_support.h"
#include "server/game_server.h"
#include "shell/AppShell.h"
#include "shell/ContentSetup.h"
#include "shell/ScreenFlow.h"
#include "zip_fixture.h"

namespace vexbolt {
namespace {

namespace fs = std::filesystem;
using engine::PackageDownloader;

// The version the host reports in these tests.
constexpr const char* kAppVersion = "1.2";

// Copies the build's packages into `folder`, which the test server serves.
void copyBuildPackages(const std::string& folder) {
    fs::create_directories(folder);
    const fs::path build = fs::path(VEXBOLT_BINARY_DIR) / "packages";
    for (const char* name : {"model.zip", "model_version.txt", "resource.zip", "resource_version.txt"}) {
        fs::copy_file(build / name, fs::path(folder) / name, fs::copy_options::overwrite_existing);
    }
}

// The start-up against the real game server on a loopback port, serving packages from a folder
// of the test's own. The host answers "VersionSelector" with kAppVersion, as the phone would.
class LoadingScreenTest : public test::ShippedScreenTest {
protected:
    void SetUp() override {
        test::ShippedScreenTest::SetUp();
        std::string error;
        std::optional<GameSettings> settings =
            GameSettings::loadFile(std::string(VEXBOLT_SOURCE_DIR) + "/config/game.json", &error);
        ASSERT_TRUE(settings) << error;
        settings_ = *settings;
        packages_ = dir_.file("served");
        copyBuildPackages(packages_);
        config_.port = 0;
        config_.workers = 4;
        config_.dataDir = dir_.file("server");
        config_.packagesDir = packages_;
        config_.serverKey = settings_.serverKey;
        config_.userKey = settings_.userKey;
        config_.storeEnabled = false; // these screens buy nothing
        config_.adRulesJson = R"([{"id":"1","name":"home","freq":"1","pos":"0","time":"1","kind":"1"}])";
        config_.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex_);
            serverLog_.push_back(line);
        };
        NativeBridge::getInstance().setReceiver([this](const std::string& text) {
            std::optional<BridgeMessage> message = NativeBridge::decodeEnvelope(text);
            if (!message) {
                return;
            }
            sent_.push_back(*message);
            if (message->name == "VersionSelector") {
                const std::string answer =
                    NativeBridge::encodeEnvelope(message->params["to_be_called"].asString(),
                                                 engine::Variant::Map{{"version", kAppVersion}});
                engine::Stage::instance().performInMainThread(
                    [answer] { NativeBridge::getInstance().receiveMessage(answer); });
            }
        });
        flow_ = std::make_unique<ScreenFlow>();
        restart();
        startServer();
    }
    void TearDown() override {
        screen_ = nullptr;
        setBuiltInPackages("");
        engine::HttpClient::instance().resetForTesting();
        PackageDownloader::waitForIdle(10);
        flow_.reset();
        server_.stop();
        test::ShippedScreenTest::TearDown();
    }

    void startServer() {
        std::string error;
        ASSERT_GT(server_.start(config_, &error), 0) << error;
        settings_.serverBaseUrl = server_.baseUrl();
        GameSettings::install(settings_);
    }
    // The game server goes away; its address now refuses connections.
    void stopServer() { server_.stop(); }

    // What a new launch of the program starts from: the shipped folders and the first atlas only,
    // no catalogue, no profile, no ad rules; the data folder and its settings stay.
    void restart() {
        screen_ = nullptr;
        PackageDownloader::waitForIdle(10); // what an install still records is on disk
        engine::Atlases::instance().removeAll();
        engine::Files::instance().setSearchPaths({"img", "fonts"});
        ASSERT_TRUE(engine::Atlases::instance().addFile(AppShell::kFirstAtlas));
        Services::current().slots.catalogue.reset();
        test::restartProfile();
        Services::current().slots.ads.reset();
        engine::SettingsStore::resetForTesting();
        Services::current().slots.contentReady = false;
        progress_.clear();
        statuses_.clear();
        sent_.clear();
    }

    // Shows the loading screen in a new running scene.
    LoadingScreen* start() {
        screen_ = LoadingScreen::create(Services::current());
        scene_ = engine::Scene::create();
        scene_->addChild(screen_.get());
        stage().replaceScene(scene_);
        step(1.0f / 60);
        record();
        return screen_.get();
    }

    // Runs `seconds` of the game's clock. Before each frame it waits, in real time, for the
    // answers and installs under way, as the headless program does; after it, it notes the
    // screen's progress and status whenever they changed.
    void run(double seconds) {
        const double end = stage().getTotalTime() + seconds;
        while (stage().getTotalTime() + 1.0 / 120 < end) {
            engine::HttpClient::instance().waitForTransfers(10);
            PackageDownloader::waitForUnpacks(10);
            step(1.0f / 60);
            record();
        }
    }
    // Runs until `done` holds (checked every frame), at most `seconds`.
    bool runUntil(const std::function<bool()>& done, double seconds = 15) {
        return test::runUntil(done, seconds, [this] { run(1.0 / 60); });
    }
    void record() {
        if (!screen_) {
            return;
        }
        if (progress_.empty() || progress_.back() != screen_->getProgress()) {
            progress_.push_back(screen_->getProgress());
        }
        if (statuses_.empty() || statuses_.back() != screen_->getStatusText()) {
            statuses_.push_back(screen_->getStatusText());
        }
    }

    // Lets a dialog drop in, taps one of its buttons and lets it close, on the recorded clock.
    void close(PopupLayer* dialog, int button) {
        ASSERT_NE(dialog, nullptr);
        run(0.5);
        tapButton(dialog, button);
        run(0.5);
    }
    // The offline notice on the running scene, if any.
    engine::Node* offlineNotice() const {
        engine::Scene* scene = engine::Stage::instance().getRunningScene();
        return scene != nullptr ? scene->getChildByName(LoadingScreen::kOfflineNoticeName) : nullptr;
    }
    size_t childrenNamed(const std::string& name) const {
        engine::Scene* scene = engine::Stage::instance().getRunningScene();
        size_t n = 0;
        for (engine::Node* child : scene->getChildren()) {
            n += child->getName() == name;
        }
        return n;
    }
    bool onHomeScreen() const {
        return childOf<HomeLayer>(engine::Stage::instance().getRunningScene()) != nullptr;
    }
    PopupLayer* popup(int tag) const { return screen_ ? childOf<PopupLayer>(screen_.get(), tag) : nullptr; }
    bool statusSeen(const std::string& text) const {
        return std::find(statuses_.begin(), statuses_.end(), text) != statuses_.end();
    }
    // Requests the server logged whose line holds `part`. The server logs a request once its answer
    // went out, so this waits (up to 2 s) for `expected` of them, then a moment for any more.
    size_t serverRequests(const std::string& part, size_t expected = 0) {
        auto count = [&] {
            std::lock_guard<std::mutex> lock(logMutex_);
            return static_cast<size_t>(
                std::count_if(serverLog_.begin(), serverLog_.end(),
                              [&](const std::string& l) { return l.find(part) != std::string::npos; }));
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (count() < expected && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return count();
    }
    std::string writable() const { return engine::Files::instance().writablePath(); }
    std::string recordedVersion(const char* versionFile) const {
        return PackageDownloader::create("", std::string("http://any/packages/") + versionFile, writable())
            ->getVersion();
    }
    std::string servedVersion(const char* versionFile) const {
        std::string text = test::readFile(packages_ + "/" + versionFile);
        text.erase(text.find_last_not_of("\r\n ") + 1);
        return text;
    }
    // A first start run to the home screen.
    void installEverything() {
        start();
        ASSERT_TRUE(runUntil([this] { return onHomeScreen(); }));
        ASSERT_EQ(recordedVersion("model_version.txt"), servedVersion("model_version.txt"));
        restart();
    }
    // Serves a new model package: `zip` under a new version.
    void serveModel(const std::string& zip) {
        test::writeFile(packages_ + "/model.zip", zip);
        test::writeFile(packages_ + "/model_version.txt", "777\n");
    }

    GameSettings settings_;
    std::string packages_;
    server::ServerConfig config_;
    server::GameServer server_;
    std::mutex logMutex_;
    std::vector<std::string> serverLog_;
    std::unique_ptr<ScreenFlow> flow_;
    engine::RefPtr<LoadingScreen> screen_;
    std::vector<float> progress_;
    std::vector<std::string> statuses_;
};

TEST_F(LoadingScreenTest, AFirstStartDownloadsBothPackagesAndEntersTheGame) {
    LoadingScreen* screen = start();
    ASSERT_TRUE(runUntil([this] { return onHomeScreen(); }));

    // The bar: 0, 5 after the update check, 10 after the ad rules, 15 to 45 for the model package,
    // 45 to 90 for the resources, 90 on entering, 100 before the home screen.
    std::vector<float> milestones;
    std::copy_if(progress_.begin(), progress_.end(), std::back_inserter(milestones), [](float p) {
        return p == 0 || p == 5 || p == 10 || p == 15 || p == 45 || p == 90 || p == 100;
    });
    EXPECT_EQ(milestones, (std::vector<float>{0, 5, 10, 15, 45, 90, 100}));
    EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
    const std::vector<std::string> expected = {
        LoadingScreen::kTextCheckUpdate,  LoadingScreen::kTextCheckGameInfo,    LoadingScreen::kTextCheckData,
        LoadingScreen::kTextUpdatingData, LoadingScreen::kTextUpdatingResource, LoadingScreen::kTextLoading,
        LoadingScreen::kTextFinished};
    std::vector<std::string> seen = statuses_;
    std::erase(seen, "");
    // The ad rules may answer before the update check: then their status has no frame of its own.
    if (std::find(seen.begin(), seen.end(), LoadingScreen::kTextCheckGameInfo) == seen.end()) {
        seen.insert(seen.begin() + 1, LoadingScreen::kTextCheckGameInfo);
    }
    EXPECT_EQ(seen, expected);

    // Both packages are in the data folder, recorded, first on the search paths, and the game runs
    // on them: the catalogue came from the downloaded (encrypted) model files.
    EXPECT_EQ(recordedVersion("model_version.txt"), servedVersion("model_version.txt"));
    EXPECT_EQ(recordedVersion("resource_version.txt"), servedVersion("resource_version.txt"));
    for (const char* file : {"models/GameConfig.json", "res/vexbolt_texture_1.plist", "sound/click.mp3"}) {
        EXPECT_TRUE(fs::exists(writable() + file)) << file;
    }
    EXPECT_EQ(engine::Files::instance().searchPaths().front(), writable());
    EXPECT_NE(ModelManager::getInstance()->getGameConfig(), nullptr);
    EXPECT_TRUE(engine::Atlases::instance().isLoaded("vexbolt_texture_3.plist"));
    EXPECT_TRUE(ProfileEnvironment::store().getBool(settings_key::kEnter));
    EXPECT_EQ(AdsManager::getInstance()->getAdsCount(), 1u);
    EXPECT_EQ(screen->getAppVersion(), kAppVersion);
    EXPECT_EQ(sentNamed("RemoveOldLocalNotification").size(), 1u);
    EXPECT_EQ(screen->getDownloadRetryCount(), 0);
}

TEST_F(LoadingScreenTest, ASecondStartFindsBothPackagesCurrent) {
    installEverything();
    const size_t zipsBefore = serverRequests(".zip", 2);
    start();
    ASSERT_TRUE(runUntil([this] { return onHomeScreen(); }));
    EXPECT_EQ(serverRequests(".zip"), zipsBefore);
    EXPECT_EQ(progress_, (std::vector<float>{0, 5, 10, 15, 45, 90, 100}));
    EXPECT_FALSE(statusSeen(LoadingScreen::kTextUpdatingData));
}

TEST_F(LoadingScreenTest, EnteringRefreshesALoggedInPlayersScoresAndProfile) {
    ProfileEnvironment::useGameServer(server_.baseUrl());
    installEverything(); // nobody logged in: nothing asked of the profile's server
    EXPECT_EQ(serverRequests("/gamevexbolt/log/get"), 0u);
    EXPECT_EQ(serverRequests("/minigame/user/insertpoint"), 0u);

    // Logged in, with a Normal score that did not reach the server yet.
    engine::SettingsStore& store = ProfileEnvironment::store();
    store.setString(settings_key::kUserID, "player-1");
    store.setString(settings_key::kUserName, "Ada");
    store.flush();
    GameScoreManager::sharedManager(rankingTypeName(kTypeRankingSurvey))->saveScoreToPush(120);
    start();
    ASSERT_TRUE(runUntil([this] { return onHomeScreen(); }));
    // A login kept from before players had secrets registers again and so gets one; the refresh
    // runs at the start and again once registered, when the pending score is taken.
    EXPECT_EQ(serverRequests("/minigame/user/insertuser", 1), 1u);
    EXPECT_EQ(serverRequests("/minigame/user/insertpoint", 2), 2u);
    EXPECT_EQ(serverRequests("/gamevexbolt/log/get", 2), 2u);
    EXPECT_FALSE(UserManager::getInstance()->getSecret().empty());
    // A score kept from before scores carried their game cannot show it could be played: the
    // server refuses it and it is not offered again.
    EXPECT_EQ(serverRequests("/minigame/user/insertpoint 400", 1), 1u);
    EXPECT_EQ(GameScoreManager::sharedManager(rankingTypeName(kTypeRankingSurvey))->loadScoreToPush(), 0);
}

TEST_F(LoadingScreenTest, WhatAnOfflineGameLeftPendingIsSentAtTheNextStartAndNeverAgain) {
    ProfileEnvironment::useGameServer(server_.baseUrl());
    installEverything();
    // A registered player...
    engine::SettingsStore& store = ProfileEnvironment::store();
    store.setString(settings_key::kUserID, "player-7");
    store.setString(settings_key::kUserName, "Ada");
    store.flush();
    UserManager::getInstance()->createNewUser();
    run(0.5);
    // ...with a Normal score and a typing history that did not reach the server.
    GameScoreManager::sharedManager(rankingTypeName(kTypeRankingSurvey))->saveScoreToPush(120);
    TypingHistory::add({1700000100, 1, 120, 0.9, 30.0});
    ASSERT_EQ(serverRequests("/minigame/user/insertpoint"), 0u);

    for (int start = 0; start < 3; ++start) {
        restart();
        this->start();
        ASSERT_TRUE(runUntil([this] { return onHomeScreen(); })) << "start " << start;
    }
    EXPECT_EQ(serverRequests("/minigame/user/insertpoint", 1), 1u) << "once over three starts";
    EXPECT_EQ(serverRequests("/gamevexbolt/typing/update", 1), 1u);
    EXPECT_EQ(GameScoreManager::sharedManager(rankingTypeName(kTypeRankingSurvey))->loadScoreToPush(), 0);
    EXPECT_FALSE(TypingHistory::isPending());
}

TEST_F(LoadingScreenTest, AnOptionalUpdateAsksAndCancelGoesOn) {
    config_.updates["android"][kAppVersion] = {1, "1.3", "https://store.example/vexbolt",
                                               "Version 1.3 is out!"};
    stopServer();
    startServer();
    LoadingScreen* screen = start();
    ASSERT_TRUE(runUntil([this] { return popup(LoadingScreen::kTagUpdateOptional) != nullptr; }));
    PopupLayer* ask = popup(LoadingScreen::kTagUpdateOptional);
    EXPECT_EQ(ask->getMessageLabel()->getString(), "Version 1.3 is out!");
    EXPECT_EQ(ProfileEnvironment::store().getInt(kAppVersion), 1);
    EXPECT_EQ(ProfileEnvironment::store().getString(std::string("url") + kAppVersion),
              "https://store.example/vexbolt");
    EXPECT_EQ(screen->getProgress(), 5);
    close(ask, PopupLayer::kTagCancel);
    ASSERT_TRUE(runUntil([this] { return onHomeScreen(); }));
    EXPECT_TRUE(statusSeen(LoadingScreen::kTextCheckData));
    EXPECT_TRUE(sentNamed("openGameStoreUpdate").empty());
}

TEST_F(LoadingScreenTest, ARequiredUpdateStopsTheStartEvenWithoutTheServer) {
    config_.updates["android"]["*"] = {2, "2.0", "https://store.example/vexbolt", "Please update."};
    stopServer();
    startServer();
    start();
    ASSERT_TRUE(runUntil([this] { return popup(LoadingScreen::kTagUpdateRequired) != nullptr; }));

    // A later start with no network: the stored status still demands the update.
    restart();
    stopServer();
    start();
    ASSERT_TRUE(runUntil([this] { return popup(LoadingScreen::kTagUpdateRequired) != nullptr; }));
    PopupLayer* demand = popup(LoadingScreen::kTagUpdateRequired);
    EXPECT_EQ(demand->getMessageLabel()->getString(), "Please update.");
    EXPECT_EQ(find<engine::Button>(demand, PopupLayer::kTagCancel), nullptr);
    close(demand, PopupLayer::kTagOK);
    ASSERT_EQ(sentNamed("openGameStoreUpdate").size(), 1u);
    EXPECT_EQ(sentNamed("openGameStoreUpdate")[0].params["url"].asString(), "https://store.example/vexbolt");
    // The start goes no further.
    run(5);
    EXPECT_FALSE(statusSeen(LoadingScreen::kTextCheckGameInfo));
    EXPECT_FALSE(onHomeScreen());
}

TEST_F(LoadingScreenTest, AModelDownloadFailingTwiceIsRetriedAndThenSucceeds) {
    const std::string model = test::readFile(packages_ + "/model.zip");
    fs::remove(packages_ + "/model.zip");
    LoadingScreen* screen = start();
    ASSERT_TRUE(runUntil([&] { return screen->getDownloadRetryCount() == 2; }));
    EXPECT_EQ(screen->getProgress(), 15);
    EXPECT_EQ(screen->getStatusText(), LoadingScreen::kTextRetrying);
    // Back before the third attempt, one second later.
    test::writeFile(packages_ + "/model.zip", model);
    ASSERT_TRUE(runUntil([this] { return onHomeScreen(); }));
    EXPECT_EQ(serverRequests("GET /packages/model.zip", 3), 3u);
    EXPECT_TRUE(statusSeen(LoadingScreen::kTextRetryNow));
    EXPECT_EQ(recordedVersion("model_version.txt"), servedVersion("model_version.txt"));
    EXPECT_EQ(screen->getDownloadRetryCount(), 2);
}

TEST_F(LoadingScreenTest, ThreeFailedDownloadsEndInAPopupThatGoesBackToThePackageCheck) {
    fs::remove(packages_ + "/resource.zip");
    LoadingScreen* screen = start();
    ASSERT_TRUE(runUntil([this] { return popup(LoadingScreen::kTagDownloadFailed) != nullptr; }));
    // The model went through; the resource package failed three times, a second apart.
    EXPECT_EQ(serverRequests("GET /packages/resource.zip", 3), 3u);
    EXPECT_EQ(screen->getStatusText(), LoadingScreen::kTextFailedLater);
    EXPECT_EQ(screen->getStatusLabel()->getNumberOfRunningActions(), 0u) << "the status stops blinking";
    EXPECT_EQ(popup(LoadingScreen::kTagDownloadFailed)->getMessageLabel()->getString(),
              LoadingScreen::kTextFailedLater);

    // OK checks the packages again; the shared count is spent, so the next failure ends here at once.
    const size_t checks = serverRequests("/gamevexbolt/main/index", 1);
    close(popup(LoadingScreen::kTagDownloadFailed), PopupLayer::kTagOK);
    ASSERT_TRUE(runUntil([this] { return popup(LoadingScreen::kTagDownloadFailed) != nullptr; }));
    EXPECT_EQ(serverRequests("/gamevexbolt/main/index", checks + 1), checks + 1);
    EXPECT_EQ(serverRequests("GET /packages/resource.zip", 4), 4u);
    EXPECT_FALSE(ProfileEnvironment::store().getBool(settings_key::kEnter));
}

TEST_F(LoadingScreenTest, WithoutAServerTheGameEntersWithWhatItHasAndSaysItIsOffline) {
    setBuiltInPackages(std::string(VEXBOLT_BINARY_DIR) + "/packages");
    installEverything();
    stopServer();
    // A later start: the ad rules are tried twice, then the game runs on the content it downloaded.
    LoadingScreen* later = start();
    ASSERT_TRUE(runUntil([this] { return onHomeScreen(); }));
    EXPECT_EQ(later->getAdsRetryCount(), 1);
    EXPECT_EQ(AdsManager::getInstance()->getAdsCount(), 0u);
    EXPECT_NE(ModelManager::getInstance()->getGameConfig(), nullptr);
    EXPECT_EQ(engine::Files::instance().fullPathForFilename("GameConfig.json"),
              writable() + "models/GameConfig.json");
    EXPECT_NE(offlineNotice(), nullptr);

    // A first start on another device: the shipped packages, and the notice, once.
    restart();
    engine::Files::instance().setWritablePath(dir_.file("other-device"));
    engine::SettingsStore::resetForTesting();
    start();
    ASSERT_TRUE(runUntil([this] { return onHomeScreen(); }));
    EXPECT_NE(ModelManager::getInstance()->getGameConfig(), nullptr);
    EXPECT_EQ(engine::Files::instance().fullPathForFilename("GameConfig.json"),
              std::string(VEXBOLT_BINARY_DIR) + "/packages/models/GameConfig.json");
    EXPECT_TRUE(engine::Atlases::instance().isLoaded("vexbolt_texture_3.plist"));
    ASSERT_NE(offlineNotice(), nullptr);
    engine::Label* text = childOf<engine::Label>(offlineNotice());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), LoadingScreen::kTextOffline);
    EXPECT_EQ(childrenNamed(LoadingScreen::kOfflineNoticeName), 1u);
    run(6);
    EXPECT_EQ(offlineNotice(), nullptr) << "it goes away by itself";
    EXPECT_TRUE(ProfileEnvironment::store().getBool(settings_key::kEnter));
    EXPECT_FALSE(fs::exists(writable() + "models"));

    // The next start that reaches the server downloads both packages and runs on them.
    restart();
    startServer();
    const size_t zipsBefore = serverRequests(".zip");
    LoadingScreen* online = start();
    ASSERT_TRUE(runUntil([this] { return onHomeScreen(); }));
    EXPECT_EQ(serverRequests(".zip", zipsBefore + 2), zipsBefore + 2);
    EXPECT_FALSE(online->isOffline());
    EXPECT_EQ(offlineNotice(), nullptr);
    EXPECT_EQ(engine::Files::instance().fullPathForFilename("GameConfig.json"),
              writable() + "models/GameConfig.json");
}

TEST_F(LoadingScreenTest, AServerThatNeverAnswersCostsTheCheckTimeOnce) {
    // It takes every connection and says nothing; the check's time is 1 s here.
    setBuiltInPackages(std::string(VEXBOLT_BINARY_DIR) + "/packages");
    test::LoopbackProxy silent({});
    settings_.serverBaseUrl = silent.url();
    settings_.startupCheckSeconds = 1;
    GameSettings::install(settings_);
    const auto begin = std::chrono::steady_clock::now();
    LoadingScreen* screen = start();
    ASSERT_TRUE(runUntil([this] { return onHomeScreen(); }));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_TRUE(screen->isOffline());
    EXPECT_NE(offlineNotice(), nullptr);
    // The three requests ran side by side and the ad rules were not tried again out of time.
    EXPECT_EQ(silent.connections(), 3);
    EXPECT_EQ(screen->getAdsRetryCount(), 0);
    // Each request alone would wait its own 5 s time-outs.
    EXPECT_LT(took, 4.0) << "one check time in all, not the requests' own time-outs";
}

TEST_F(LoadingScreenTest, ARefusedOrCutModelPackageNeverTouchesWhatIsOnTheDevice) {
    const std::string outside = dir_.file("escaped.txt");
    const std::string truncated = [&] {
        std::string zip = test::readFile(packages_ + "/model.zip");
        return zip.substr(0, zip.size() / 2);
    }();
    auto zipOf = [this](const std::vector<test::ZipEntry>& entries) {
        const std::string path = dir_.file("made.zip");
        EXPECT_TRUE(test::writeZip(path, entries));
        return test::readFile(path);
    };
    struct Case {
        const char* what;
        std::string zip;
    };
    const std::vector<Case> cases = {
        {"a parent-folder entry", zipOf({{"models/a.json", "{}"}, {"models/../../../escaped.txt", "x"}})},
        {"an absolute entry", zipOf({{"models/a.json", "{}"}, {outside, "x"}})},
        {"a symbolic link", zipOf({test::zipSymlink("models/GameConfig.json", outside)})},
        {"a truncated zip", truncated},
    };
    installEverything();
    const std::string installedVersion = recordedVersion("model_version.txt");
    const std::string config = test::readFile(writable() + "models/GameConfig.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serveModel(c.zip);
        // An earlier version is on the device: the failed package counts as done.
        start();
        ASSERT_TRUE(runUntil([this] { return onHomeScreen(); }));
        EXPECT_EQ(recordedVersion("model_version.txt"), installedVersion);
        EXPECT_EQ(test::readFile(writable() + "models/GameConfig.json"), config);
        EXPECT_FALSE(fs::exists(outside));
        EXPECT_FALSE(fs::exists(writable() + "escaped.txt"));
        EXPECT_NE(ModelManager::getInstance()->getGameConfig(), nullptr);
        restart();
    }
}

} // namespace
} // namespace vexbolt
