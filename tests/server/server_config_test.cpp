#include <string>

#include <gtest/gtest.h>

#include "server/server_config.h"

using vexbolt::server::ServerConfig;

TEST(ServerConfig, TheExampleConfigReadsAndOverridesTheDefaults) {
    ServerConfig base;
    base.dataDir = "/tmp/default";
    std::string error;
    auto c = ServerConfig::loadFile(std::string(VEXBOLT_SOURCE_DIR) + "/config/vexbolt-server.example.json",
                                    base, &error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->listenAddress, "0.0.0.0");
    EXPECT_EQ(c->port, 8470);
    EXPECT_EQ(c->effectiveDatabaseUrl(), "postgresql://vexbolt@db.internal/vexbolt");
    EXPECT_EQ(c->serverKey.size(), 32u);
    EXPECT_EQ(c->workers, 32);
    EXPECT_EQ(c->publicUrl, "https://games.example/");
    EXPECT_EQ(c->maxConnections, 10000);
    EXPECT_EQ(c->updates.at("android").at("1.0").status, 2);
    EXPECT_EQ(c->adRulesJson.substr(0, 15), R"([{"id":"gameove)");

    // Without a database URL the SQLite file sits in the data folder.
    c = ServerConfig::parse(R"({"port": 0})", "inline", base, &error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->effectiveDatabaseUrl(), "sqlite:/tmp/default/vexbolt.sqlite");
}

TEST(ServerConfig, BadConfigsNameTheFileAndTheProblem) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"{", "cfg: not JSON (Missing a name for object member. at byte 1)"},
        {"[]", "cfg: must hold a JSON object"},
        {R"({"port": 70000})", "cfg: \"port\" must be an integer from 0 to 65535"},
        {R"({"listen": 1})", "cfg: \"listen\" must be a string"},
        {R"({"keys": "abc"})", "cfg: \"keys\" must be an object"},
        {R"({"ad_rules": {}})", "cfg: \"ad_rules\" must be an array"},
        {R"({"public_url": "games.example"})",
         "cfg: \"public_url\" must be an http:// or https:// URL with no query"},
        {R"({"public_url": "https://a/?x=1"})",
         "cfg: \"public_url\" must be an http:// or https:// URL with no query"},
        {R"({"updates": {"android": {"1.0": {"status": 3}}}})",
         "cfg: updates.android.1.0: \"status\" must be an integer from 0 to 2"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ServerConfig::parse(c.text, "cfg", ServerConfig{}, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    EXPECT_FALSE(ServerConfig::loadFile("/nonexistent/server.json", ServerConfig{}, &error));
    EXPECT_EQ(error, "/nonexistent/server.json: cannot read");
}
