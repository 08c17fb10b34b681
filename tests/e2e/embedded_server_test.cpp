/*
 * Checks how starting a server rewrites the game's shared settings, and that the embedded one
 * really answers over HTTP. The settings outlive a single server, so a test that starts a second
 * one first calls forgetGameSettings(). The fixture's copy of the configured values is what later
 * changes are compared with.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <string>

#include "content/GameSettings.h"
#include "embedded_server.h"
#include "engine/files.h"
#include "options.h"
#include "reset_world.h"
#include "test_paths.h"

namespace {

using vexbolt::GameSettings;
using vexbolt::desktop::EmbeddedServer;
using vexbolt::desktop::Options;
using vexbolt::desktop::parseOptions;

class EmbeddedServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Files::instance().setResourceRoot(VEXBOLT_RESOURCE_DIR);
        engine::Files::instance().setWritablePath(data_.path());
        // Copied by value before a server starts, so later changes to the shared object do not
        // reach it.
        configured_ = *GameSettings::shared();
    }
    vexbolt::test::TempDir data_;
    GameSettings configured_;
};

TEST_F(EmbeddedServerTest, StartsOnALoopbackPortAndPointsTheGameAtIt) {
    EmbeddedServer server;
    ASSERT_TRUE(server.start(Options{}));
    const std::string base = server.baseUrl();
    ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;
    const GameSettings& s = *GameSettings::shared();
    EXPECT_EQ(s.serverBaseUrl, base);
    EXPECT_EQ(s.probeUrl, base + "ping");
    EXPECT_EQ(s.avatarHost, base + "avatars/");
    EXPECT_EQ(s.serverKey, configured_.serverKey);

    // The base address ends in a slash, which is cut off because the client takes scheme, host and
    // port, and the request paths bring their own slash.
    httplib::Client client(base.substr(0, base.size() - 1));
    auto r = client.Get("/ping");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    r = client.Get("/gamevexbolt/main/index");
    ASSERT_TRUE(r);
    // The index must hand out package addresses on the port chosen for this run.
    EXPECT_NE(r->body.find(base + "packages/model.zip"), std::string::npos) << r->body;
}

TEST_F(EmbeddedServerTest, StartedBesideTheCallerItTouchesTheSettingsOnlyWhenWaitedFor) {
    EmbeddedServer server;
    server.begin(Options{});
    // The caller goes on meanwhile (opening the display) and reads the settings as configured.
    EXPECT_EQ(GameSettings::shared()->serverBaseUrl, configured_.serverBaseUrl);
    EXPECT_EQ(server.baseUrl(), "");
    // finish() waits for the start begun above and applies the new address to the settings, so the
    // change happens at a point the caller chooses.
    ASSERT_TRUE(server.finish());
    const std::string base = server.baseUrl();
    EXPECT_EQ(GameSettings::shared()->serverBaseUrl, base);
    httplib::Client client(base.substr(0, base.size() - 1));
    auto r = client.Get("/ping");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);

    // Stopped before it was waited for, it leaves nothing running.
    vexbolt::test::forgetGameSettings();
    EmbeddedServer abandoned;
    abandoned.begin(Options{});
    abandoned.stop();
    EXPECT_EQ(GameSettings::shared()->serverBaseUrl, configured_.serverBaseUrl);
}

TEST_F(EmbeddedServerTest, ARemoteServerOrNoneStartsNothing) {
    auto remote = parseOptions({"--server", "http://games.example:9000"});
    ASSERT_TRUE(remote.options);
    EmbeddedServer server;
    ASSERT_TRUE(server.start(*remote.options));
    // The option was given without a closing slash; one is added, so that joining "ping" gives a
    // valid address.
    EXPECT_EQ(server.baseUrl(), "http://games.example:9000/");
    EXPECT_EQ(GameSettings::shared()->probeUrl, "http://games.example:9000/ping");

    vexbolt::test::forgetGameSettings();
    auto none = parseOptions({"--no-server"});
    ASSERT_TRUE(none.options);
    EmbeddedServer offline;
    // Starting succeeds although there is no server to run: playing without one is a choice, not a
    // failure.
    ASSERT_TRUE(offline.start(*none.options));
    EXPECT_EQ(offline.baseUrl(), "");
    EXPECT_EQ(GameSettings::shared()->serverBaseUrl, "");
    EXPECT_EQ(GameSettings::shared()->probeUrl, "");
    EXPECT_EQ(GameSettings::shared()->serverKey, configured_.serverKey);

    // Refused are an option without its value, an address without a scheme, and a server address
    // combined with the option for none.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--server"}, {"--server", "games.example"}, {"--server", "http://a/", "--no-server"}}) {
        EXPECT_FALSE(parseOptions(bad).options) << bad.back();
    }
}

} // namespace
