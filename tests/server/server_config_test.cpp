/*
 * Tests how a server's configuration is read and judged. loadFile() and parse() lay JSON over a
 * base configuration and give either a result or an error text; check() then decides whether the
 * values are enough to serve with. The last test runs the server program with --check-config and
 * looks at its exit code and output.
 */
#include <string>

#include <gtest/gtest.h>

#include "server/server_config.h"
#include "server_fixture.h"

using vexbolt::server::ServerConfig;

TEST(ServerConfig, TheExampleConfigReadsAndOverridesTheDefaults) {
    ServerConfig base;
    // Set so that the database path derived further down has a known folder; the example file is
    // read over this base.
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
    // at() throws when the platform or version is missing, which fails the test, whereas [] would
    // not work on a const map.
    EXPECT_EQ(c->updates.at("android").at("1.0").status, 2);
    // Only the first 15 characters are compared, enough to show that the array is kept as JSON
    // text; the rules after it may change freely.
    EXPECT_EQ(c->adRulesJson.substr(0, 15), R"([{"id":"gameove)");
    EXPECT_FALSE(c->storeSandbox) << "a public server sells no sandbox purchases";
    // Parsed over `base` again and not over the previous result, so nothing from the example file
    // carries over.
    c = ServerConfig::parse(R"({"store": {"sandbox": true}})", "inline", base, &error);
    ASSERT_TRUE(c) << error;
    EXPECT_TRUE(c->storeSandbox);

    // Without a database URL the SQLite file sits in the data folder.
    c = ServerConfig::parse(R"({"port": 0})", "inline", base, &error);
    ASSERT_TRUE(c) << error;
    // "sqlite:" plus the base's data folder plus the file name. The parsed text gives neither a
    // folder nor a URL, so this also shows that values missing from the JSON stay as in the base.
    EXPECT_EQ(c->effectiveDatabaseUrl(), "sqlite:/tmp/default/vexbolt.sqlite");
}

TEST(ServerConfig, BadConfigsNameTheFileAndTheProblem) {
    // Each text has one fault, and the error must match in full. The name passed to parse() leads
    // the message, and nested faults give their path, such as updates.android.1.0 for the version
    // "1.0". Misspelt keys are errors at the top level and inside the nested objects, so a typo
    // cannot silently leave a default in force. Numbers are tried outside their range: 70000 for a
    // port up to 65535, 3 for a status up to 2.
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
        {R"({"store": {"sandbox": "yes"}})", "cfg: \"store\" must be an object with a boolean \"sandbox\""},
        {R"({"public_url": "games.example"})",
         "cfg: \"public_url\" must be an http:// or https:// URL with no query"},
        {R"({"public_url": "https://a/?x=1"})",
         "cfg: \"public_url\" must be an http:// or https:// URL with no query"},
        {R"({"updates": {"android": {"1.0": {"status": 3}}}})",
         "cfg: updates.android.1.0: \"status\" must be an integer from 0 to 2"},
        {R"({"port": 1, "read_timeout_seconds": 5})", "cfg: unknown key \"read_timeout_seconds\""},
        {R"({"keys": {"sever": "x"}})", "cfg: unknown key \"keys.sever\""},
        {R"({"store": {"enable": false}})", "cfg: unknown key \"store.enable\""},
        {R"({"store": {"enabled": 1}})", "cfg: \"store.enabled\" must be true or false"},
        {R"({"updates": {"ios": {"*": {"stauts": 1}}}})", "cfg: updates.ios.*: unknown key \"stauts\""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ServerConfig::parse(c.text, "cfg", ServerConfig{}, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    // A file that cannot be read is reported the same way, with its path in front.
    EXPECT_FALSE(ServerConfig::loadFile("/nonexistent/server.json", ServerConfig{}, &error));
    EXPECT_EQ(error, "/nonexistent/server.json: cannot read");
}

TEST(ServerConfig, CheckRefusesAServerThatCouldNotServe) {
    vexbolt::test::TempDir empty;
    vexbolt::test::TempDir packages;
    // Two bytes are enough: check() wants a package to be present but accepts this one without a
    // complete archive inside.
    vexbolt::test::writeFile(packages.file("model.zip"), "PK");
    // storeEnabled is not set here, yet the cases below expect the store's complaints, so it is on
    // by default and the two store keys are needed.
    ServerConfig good;
    good.serverKey = "s";
    good.userKey = "u";
    good.contentKey = "c";
    good.storeVerificationKey = "v";
    good.packagesDir = packages.path();
    std::string error;
    EXPECT_TRUE(good.check(&error)) << error;

    const struct {
        // A plain function pointer is enough, as the lambdas capture nothing.
        void (*change)(ServerConfig&);
        std::string error;
    } cases[] = {
        {[](ServerConfig& c) { c.userKey.clear(); }, "the server and user payload keys are not set"},
        {[](ServerConfig& c) { c.storeVerificationKey.clear(); },
         "the store is enabled but \"keys.store_verification\" is not set"},
        {[](ServerConfig& c) { c.contentKey.clear(); },
         "the store is enabled but \"keys.content\" is not set"},
        {[](ServerConfig& c) { c.packagesDir = "/nonexistent/packages"; },
         "the packages folder \"/nonexistent/packages\" does not exist"},
        {[](ServerConfig& c) { c.packagesDir.clear(); }, "the packages folder \"\" does not exist"},
    };
    for (const auto& c : cases) {
        // A fresh copy of the valid configuration for each case, so one change alone explains the
        // refusal.
        ServerConfig bad = good;
        c.change(bad);
        EXPECT_FALSE(bad.check(&error)) << c.error;
        // Compares only the beginning, so check() may add advice after the stated problem. For
        // "/nonexistent/packages" the expected part runs through "does not exist".
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
    ServerConfig noStore = good;
    // Turning the store off lifts the need for both of its keys; the payload keys stay set, as
    // they are required apart from the store.
    noStore.storeEnabled = false;
    noStore.storeVerificationKey.clear();
    noStore.contentKey.clear();
    EXPECT_TRUE(noStore.check(&error)) << "without the store its keys are not needed: " << error;
    ServerConfig noPackages = good;
    // This folder exists but is empty, which gets a different message from a missing one.
    noPackages.packagesDir = empty.path();
    EXPECT_FALSE(noPackages.check(&error));
    EXPECT_NE(error.find("holds no packages"), std::string::npos) << error;
}

TEST(ServerConfig, CheckConfigValidatesWithoutStartingAndExitsWithItsVerdict) {
    vexbolt::test::TempDir dir;
    const std::string program = std::string(VEXBOLT_BINARY_DIR) + "/server/vexbolt-server";
    // Only a port is given, so the remaining settings come from the program itself and have to
    // pass its check.
    vexbolt::test::writeFile(dir.file("good.json"), R"({"port": 1})");
    vexbolt::test::writeFile(dir.file("typo.json"), R"({"prot": 1})");
    // The packages folder is the test's own, which holds the JSON files written here: other files
    // do not count as packages.
    vexbolt::test::writeFile(dir.file("nopackages.json"), R"({"packages_dir": ")" + dir.path() + R"("})");
    const std::string out = dir.file("out.txt");
    // "2>&1" comes after the redirection to the file, so that both streams land in it. Each run
    // overwrites the file, which is why it is read before the next command starts.
    EXPECT_EQ(vexbolt::test::runCommand(program + " --check-config --config " + dir.file("good.json") + " >" +
                                        out + " 2>&1"),
              0)
        << vexbolt::test::readFile(out);
    // The misspelt "prot" has to give a failing exit code, so that a script can rely on the code
    // without reading the text.
    EXPECT_NE(vexbolt::test::runCommand(program + " --check-config --config " + dir.file("typo.json") + " >" +
                                        out + " 2>&1"),
              0);
    EXPECT_NE(vexbolt::test::readFile(out).find("unknown key \"prot\""), std::string::npos);
    EXPECT_NE(vexbolt::test::runCommand(program + " --check-config --config " + dir.file("nopackages.json") +
                                        " >" + out + " 2>&1"),
              0);
    EXPECT_NE(vexbolt::test::readFile(out).find("holds no packages"), std::string::npos);
}
