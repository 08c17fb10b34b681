#pragma once

// Shared set-up of the online tests: the real game server library on a loopback port over a fresh
// SQLite database, and the game (profile, screens on the shipped art, the engine's HTTP client)
// talking to it over HTTP with the keys of config/game.json.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "content/GameSettings.h"
#include "engine/http.h"
#include "profile/GameScoreManager.h"
#include "profile/ProfileEnvironment.h"
#include "reset_world.h"
#include "screens_test_support.h"
#include "server/game_server.h"

namespace vexbolt::test {

// The game server on 127.0.0.1, keeping its database in a folder of its own across restarts.
class LocalGameServer {
public:
    LocalGameServer() { start(); }
    ~LocalGameServer() { server_.stop(); }

    // Starts (again) on a free port; the database is kept.
    void start() {
        server::ServerConfig config;
        std::string error;
        if (!server::ServerConfig::loadGameKeys(std::string(VEXBOLT_SOURCE_DIR) + "/config/game.json",
                                                &config, &error)) {
            ADD_FAILURE() << error;
            return;
        }
        config.port = 0;
        config.workers = 4;
        config.dataDir = dir_.path();
        config.packagesDir = std::string(VEXBOLT_BINARY_DIR) + "/packages";
        config.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            log_.push_back(line);
        };
        ASSERT_GT(server_.start(config, &error), 0) << error;
    }
    void stop() { server_.stop(); }
    // "http://127.0.0.1:PORT", no trailing "/".
    std::string baseUrl() const {
        std::string url = server_.baseUrl();
        while (!url.empty() && url.back() == '/') {
            url.pop_back();
        }
        return url;
    }
    // Request lines logged so far whose text holds `part`. The server logs a request after its
    // answer went out, so this waits (up to 2 s) until at least `expected` are there, then a little
    // longer for any further ones.
    size_t requestsTo(const std::string& part, size_t expected) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (count(part) < expected && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return count(part);
    }

private:
    size_t count(const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const std::string& line : log_) {
            n += line.find(part) != std::string::npos;
        }
        return n;
    }

    TempDir dir_;
    server::GameServer server_;
    std::mutex mutex_;
    std::vector<std::string> log_;
};

class OnlineTest : public ShippedScreenTest {
protected:
    void SetUp() override {
        ShippedScreenTest::SetUp();
        std::string error;
        std::optional<GameSettings> settings =
            GameSettings::loadFile(std::string(VEXBOLT_SOURCE_DIR) + "/config/game.json", &error);
        ASSERT_TRUE(settings) << error;
        GameSettings::install(*settings);
        connect();
    }
    // The game talks to the server at its current address.
    void connect() { ProfileEnvironment::useGameServer(server_.baseUrl()); }

    // Steps frames until every request was answered and handled, as a player waiting would.
    void settle(double maxSeconds = 10) {
        engine::HttpClient& client = engine::HttpClient::instance();
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
        do {
            client.waitForTransfers(1);
            step(1.0f / 60);
        } while (client.pendingCount() > 0 && std::chrono::steady_clock::now() < until);
        step(1.0f / 60); // what the handlers queued for the next frame
        ASSERT_EQ(client.pendingCount(), 0u) << "requests still unanswered";
    }

    // Another device: a fresh data folder and settings store, the profile loaded from it.
    void newDevice() {
        test::restartProfile();
        devices_.emplace_back(std::make_unique<TempDir>());
        engine::Files::instance().setWritablePath(devices_.back()->path());
        engine::SettingsStore::resetForTesting();
    }
    // Logs in as the host would answer a social login, and waits for the registration. With
    // `secret` (a device code's) the device signs in as that player, keeping the stored name.
    void logIn(const std::string& id, const std::string& name, const std::string& secret = {}) {
        NativeBridge& bridge = NativeBridge::getInstance();
        user()->loginFacebook();
        engine::Variant::Map answer{{"id", id},
                                    {"name", name},
                                    {"email", ""},
                                    {"url", ProfileEnvironment::avatarUrlFor(id)},
                                    {"token", "t-" + id}};
        if (!secret.empty()) {
            answer.set("secret", secret);
        }
        bridge.receiveMessage(NativeBridge::encodeEnvelope("loginFacebook", answer));
        settle();
    }
    // A game a player could have played for `score` points: enough letters and time for it.
    static ScorePlay playFor(int score) { return {score / 100 + 1, 60.0}; }

    LocalGameServer server_;
    std::vector<std::unique_ptr<TempDir>> devices_;
};

} // namespace vexbolt::test
