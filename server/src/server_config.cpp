/*
 * Builds the server's settings from JSON and checks that they are enough to run with. loadFile
 * reads the text and hands it to parse, which copies a base configuration and overwrites just what
 * the document names, so sources can be layered by passing one result as the next base.
 * loadGameKeys instead writes keys from a game's JSON file straight into an existing
 * configuration. check is a separate last step, because a layer may be incomplete by itself.
 * Failures come back as false or nullopt, with a message that names the source.
 */
#include "server/server_config.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace vexbolt::server {

namespace {

// An empty file still counts as read and gives an empty text, which the JSON parser then rejects.
bool readFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

// Returns false so that a bool function can report and leave in one statement. `error` may be null
// when the caller wants no message.
bool fail(std::string* error, const std::string& message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

// Copies a string member into `out` when present; false (with `error`) when it is not a string.
bool takeString(const rapidjson::Value& obj, const char* key, std::string* out, const std::string& source,
                std::string* error) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd()) {
        // An absent member is no error and leaves `out` alone, which is how the base's value
        // survives in parse.
        return true;
    }
    if (!it->value.IsString()) {
        return fail(error, source + ": \"" + key + "\" must be a string");
    }
    // The explicit length keeps a string whole even when it contains an escaped zero character.
    out->assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}

// Both bounds are inclusive, and `out` changes only after the value has passed. IsInt also turns
// down 8080.0, which JSON parsing stores as a double, and numbers beyond 32 bits. It has to be
// tested before GetInt, which requires an int.
bool takeInt(const rapidjson::Value& obj, const char* key, int* out, int lo, int hi,
             const std::string& source, std::string* error) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd()) {
        return true;
    }
    if (!it->value.IsInt() || it->value.GetInt() < lo || it->value.GetInt() > hi) {
        return fail(error, source + ": \"" + key + "\" must be an integer from " + std::to_string(lo) +
                               " to " + std::to_string(hi));
    }
    *out = it->value.GetInt();
    return true;
}

// False (with `error` naming it) when `obj` has a member not in `known`: a misspelt setting must
// not be ignored silently.
bool onlyKnown(const rapidjson::Value& obj, std::initializer_list<const char*> known,
               const std::string& prefix, const std::string& source, std::string* error) {
    for (const auto& m : obj.GetObject()) {
        const std::string name(m.name.GetString(), m.name.GetStringLength());
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return name == k; })) {
            // The prefix gives the full place of the key: "store." with "sandbx" is reported as
            // "store.sandbx".
            return fail(error, source + ": unknown key \"" + prefix + name + "\"");
        }
    }
    return true;
}

} // namespace

// An empty data folder means the current one, giving "sqlite:./vexbolt.sqlite"; a dataDir of
// "data" gives "sqlite:data/vexbolt.sqlite".
std::string ServerConfig::effectiveDatabaseUrl() const {
    if (!databaseUrl.empty()) {
        return databaseUrl;
    }
    return "sqlite:" + (dataDir.empty() ? std::string(".") : dataDir) + "/vexbolt.sqlite";
}

// The path doubles as the source name that starts each message from parse.
std::optional<ServerConfig> ServerConfig::loadFile(const std::string& path, const ServerConfig& base,
                                                   std::string* error) {
    std::string text;
    if (!readFile(path, &text)) {
        fail(error, path + ": cannot read");
        return std::nullopt;
    }
    return parse(text, path, base, error);
}

// All changes go to a copy of `base`, so a document that fails halfway leaves no partly applied
// settings behind.
std::optional<ServerConfig> ServerConfig::parse(const std::string& text, const std::string& source,
                                                const ServerConfig& base, std::string* error) {
    rapidjson::Document doc;
    // The iterative parser keeps its state on the heap, so deeply nested input cannot exhaust the
    // call stack while parsing.
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError()) {
        fail(error, source + ": not JSON (" + rapidjson::GetParseError_En(doc.GetParseError()) + " at byte " +
                        std::to_string(doc.GetErrorOffset()) + ")");
        return std::nullopt;
    }
    // The member lookups below require an object; an array or a bare number is valid JSON but must
    // stop here.
    if (!doc.IsObject()) {
        fail(error, source + ": must hold a JSON object");
        return std::nullopt;
    }
    ServerConfig c = base;
    // A new setting must be added to this list as well as read below, or documents that use it are
    // refused.
    if (!onlyKnown(doc,
                   {"listen",
                    "port",
                    "data_dir",
                    "database",
                    "keys",
                    "daily_secret",
                    "packages_dir",
                    "public_url",
                    "site_dir",
                    "app_id",
                    "ad_rules",
                    "updates",
                    "store",
                    "workers",
                    "io_threads",
                    "header_timeout_seconds",
                    "body_timeout_seconds",
                    "idle_timeout_seconds",
                    "max_connections",
                    "address_writes_per_minute",
                    "address_write_burst",
                    "player_writes_per_minute",
                    "player_write_burst",
                    "trusted_proxies"},
                   "", source, error)) {
        return std::nullopt;
    }
    // Handles the key names and "enabled"; "sandbox" is read in a second block further down.
    if (auto store = doc.FindMember("store"); store != doc.MemberEnd()) {
        // The type is tested first because onlyKnown walks the value as an object.
        if (!store->value.IsObject() ||
            !onlyKnown(store->value, {"enabled", "sandbox"}, "store.", source, error)) {
            // For an unknown key onlyKnown has already written its message, so only the wrong type
            // still needs one.
            if (!store->value.IsObject()) {
                fail(error, source + ": \"store\" must be an object");
            }
            return std::nullopt;
        }
        if (auto enabled = store->value.FindMember("enabled"); enabled != store->value.MemberEnd()) {
            if (!enabled->value.IsBool()) {
                fail(error, source + ": \"store.enabled\" must be true or false");
                return std::nullopt;
            }
            c.storeEnabled = enabled->value.GetBool();
        }
    }
    // The chain stops at the first bad value, so one message names one setting. A rate of 0 a
    // minute is allowed and switches that limit off in TokenBuckets::take, while a burst must be
    // at least 1.
    if (!takeString(doc, "listen", &c.listenAddress, source, error) ||
        !takeInt(doc, "port", &c.port, 0, 65535, source, error) ||
        !takeString(doc, "data_dir", &c.dataDir, source, error) ||
        !takeString(doc, "database", &c.databaseUrl, source, error) ||
        !takeString(doc, "packages_dir", &c.packagesDir, source, error) ||
        !takeString(doc, "public_url", &c.publicUrl, source, error) ||
        !takeString(doc, "site_dir", &c.siteDir, source, error) ||
        !takeString(doc, "app_id", &c.appId, source, error) ||
        !takeString(doc, "daily_secret", &c.dailySecret, source, error) ||
        !takeInt(doc, "workers", &c.workers, 1, 1024, source, error) ||
        !takeInt(doc, "io_threads", &c.ioThreads, 1, 64, source, error) ||
        !takeInt(doc, "header_timeout_seconds", &c.headerTimeoutSeconds, 1, 3600, source, error) ||
        !takeInt(doc, "body_timeout_seconds", &c.bodyTimeoutSeconds, 1, 3600, source, error) ||
        !takeInt(doc, "idle_timeout_seconds", &c.idleTimeoutSeconds, 1, 3600, source, error) ||
        !takeInt(doc, "max_connections", &c.maxConnections, 1, 1000000, source, error) ||
        !takeInt(doc, "address_writes_per_minute", &c.addressWritesPerMinute, 0, 1000000, source, error) ||
        !takeInt(doc, "address_write_burst", &c.addressWriteBurst, 1, 1000000, source, error) ||
        !takeInt(doc, "player_writes_per_minute", &c.playerWritesPerMinute, 0, 1000000, source, error) ||
        !takeInt(doc, "player_write_burst", &c.playerWriteBurst, 1, 1000000, source, error)) {
        return std::nullopt;
    }
    // Tests the merged value, so a URL inherited from the base is checked and completed as well.
    if (!c.publicUrl.empty()) {
        const bool scheme = c.publicUrl.rfind("http://", 0) == 0 || c.publicUrl.rfind("https://", 0) == 0;
        const bool plain = c.publicUrl.find_first_of(" \t\r\n\"<>\\?#") == std::string::npos;
        if (!scheme || !plain || c.publicUrl.find("://") + 3 == c.publicUrl.size()) {
            fail(error, source + ": \"public_url\" must be an http:// or https:// URL with no query");
            return std::nullopt;
        }
        // After this a non-empty publicUrl always ends in a slash: one ending in "/game" becomes
        // "/game/".
        if (c.publicUrl.back() != '/') {
            c.publicUrl += '/';
        }
    }
    if (auto proxies = doc.FindMember("trusted_proxies"); proxies != doc.MemberEnd()) {
        if (!proxies->value.IsArray()) {
            fail(error, source + ": \"trusted_proxies\" must be an array of addresses");
            return std::nullopt;
        }
        // A given list replaces the base's instead of adding to it, so an empty array removes all
        // proxies. Entries are kept as written, and WriteLimits::clientAddress compares them as
        // text with the connection's address.
        c.trustedProxies.clear();
        for (const auto& a : proxies->value.GetArray()) {
            if (!a.IsString()) {
                fail(error, source + ": \"trusted_proxies\" must be an array of addresses");
                return std::nullopt;
            }
            c.trustedProxies.emplace_back(a.GetString(), a.GetStringLength());
        }
    }
    // Each key is optional here and keeps the base's value when absent; check decides later
    // whether the needed ones are set.
    if (auto keys = doc.FindMember("keys"); keys != doc.MemberEnd()) {
        if (!keys->value.IsObject()) {
            fail(error, source + ": \"keys\" must be an object");
            return std::nullopt;
        }
        if (!onlyKnown(keys->value, {"server", "user", "content", "store_verification"}, "keys.", source,
                       error) ||
            !takeString(keys->value, "server", &c.serverKey, source, error) ||
            !takeString(keys->value, "user", &c.userKey, source, error) ||
            !takeString(keys->value, "content", &c.contentKey, source, error) ||
            !takeString(keys->value, "store_verification", &c.storeVerificationKey, source, error)) {
            return std::nullopt;
        }
    }
    if (auto store = doc.FindMember("store"); store != doc.MemberEnd()) {
        const rapidjson::Value& v = store->value;
        // The block above has already refused a non-object, so what can still fail here is a
        // "sandbox" that is not a boolean. HasMember goes first because operator[] requires the
        // member to exist.
        const bool good = v.IsObject() && (!v.HasMember("sandbox") || v["sandbox"].IsBool());
        if (!good) {
            fail(error, source + ": \"store\" must be an object with a boolean \"sandbox\"");
            return std::nullopt;
        }
        if (v.HasMember("sandbox")) {
            c.storeSandbox = v["sandbox"].GetBool();
        }
    }
    if (auto ads = doc.FindMember("ad_rules"); ads != doc.MemberEnd()) {
        if (!ads->value.IsArray()) {
            fail(error, source + ": \"ad_rules\" must be an array");
            return std::nullopt;
        }
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        // The rules are stored as compact JSON text. Only the outer array is checked here, not its
        // elements.
        ads->value.Accept(writer);
        c.adRulesJson = buffer.GetString();
    }
    if (auto updates = doc.FindMember("updates"); updates != doc.MemberEnd()) {
        if (!updates->value.IsObject()) {
            fail(error, source + ": \"updates\" must be an object of platforms");
            return std::nullopt;
        }
        // As with the proxies, the whole table is replaced: platforms known only to the base are
        // gone afterwards.
        c.updates.clear();
        for (const auto& platform : updates->value.GetObject()) {
            if (!platform.value.IsObject()) {
                fail(error, source + ": \"updates\" platform entries must be objects of versions");
                return std::nullopt;
            }
            // Creates the entry even when the platform lists no versions.
            auto& versions = c.updates[platform.name.GetString()];
            for (const auto& version : platform.value.GetObject()) {
                // Serves as the source name for the checks below, so a bad status in version 1.2
                // of "android" is reported under "updates.android.1.2".
                const std::string where =
                    source + ": updates." + platform.name.GetString() + "." + version.name.GetString();
                if (!version.value.IsObject()) {
                    fail(error, where + " must be an object");
                    return std::nullopt;
                }
                // Starts from UpdateRule's defaults, so omitted fields do not come from the base's
                // rule for that version.
                UpdateRule rule;
                if (!onlyKnown(version.value, {"status", "version", "url", "content"}, "", where, error) ||
                    !takeInt(version.value, "status", &rule.status, 0, 2, where, error) ||
                    !takeString(version.value, "version", &rule.version, where, error) ||
                    !takeString(version.value, "url", &rule.url, where, error) ||
                    !takeString(version.value, "content", &rule.content, where, error)) {
                    return std::nullopt;
                }
                // If a version is listed twice under a platform, the later entry wins.
                versions[version.name.GetString()] = rule;
            }
        }
    }
    return c;
}

// Call this once all layers are merged, including loadGameKeys if the keys come from there; parse
// does not call it. It also looks at the disk, so the result depends on the packages folder at
// that moment.
bool ServerConfig::check(std::string* error) const {
    if (serverKey.empty() || userKey.empty()) {
        return fail(error, "the server and user payload keys are not set");
    }
    // A sandbox-only store signs and checks its receipts with a key of its own.
    if (storeEnabled && !storeSandbox && storeVerificationKey.empty()) {
        return fail(error, "the store is enabled but \"keys.store_verification\" is not set (set it, or "
                           "\"store\": {\"enabled\": false})");
    }
    // Unlike the verification key, the content key is needed in sandbox mode too.
    if (storeEnabled && contentKey.empty()) {
        return fail(error, "the store is enabled but \"keys.content\" is not set (set it, or "
                           "\"store\": {\"enabled\": false})");
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    if (packagesDir.empty() || !fs::is_directory(packagesDir, ec)) {
        return fail(error, "the packages folder \"" + packagesDir + "\" does not exist");
    }
    bool any = false;
    // The error_code overloads report trouble without throwing; a folder that cannot be listed
    // ends the loop and is reported as holding no packages unless one was already found.
    // Subfolders are not searched.
    for (fs::directory_iterator it(packagesDir, ec), end; !ec && it != end; it.increment(ec)) {
        // The extension is compared exactly, so "a.ZIP" does not count, and neither does a
        // directory named "a.zip".
        any = any || (it->path().extension() == ".zip" && it->is_regular_file(ec));
    }
    if (!any) {
        return fail(error, "the packages folder \"" + packagesDir + "\" holds no packages (.zip files)");
    }
    return true;
}

// `config` must not be null. The server and user keys overwrite what it holds, so settings meant
// to win over the game's file have to be applied afterwards, for example by passing this
// configuration to parse as the base.
bool ServerConfig::loadGameKeys(const std::string& gameJsonPath, ServerConfig* config, std::string* error) {
    std::string text;
    if (!readFile(gameJsonPath, &text)) {
        return fail(error, gameJsonPath + ": cannot read");
    }
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    // The order matters: each test makes the next one valid, since member access needs an object
    // and operator[] an existing member.
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("keys") || !doc["keys"].IsObject()) {
        return fail(error, gameJsonPath + ": no \"keys\" object");
    }
    const auto& keys = doc["keys"];
    // Both required keys are checked before anything is written, so a failed call leaves `config`
    // unchanged.
    if (!keys.HasMember("server") || !keys["server"].IsString() || !keys.HasMember("user") ||
        !keys["user"].IsString()) {
        return fail(error, gameJsonPath + ": \"keys.server\" and \"keys.user\" must be strings");
    }
    config->serverKey = keys["server"].GetString();
    config->userKey = keys["user"].GetString();
    // Optional: a missing or non-string content key is no error and keeps the value already in
    // `config`.
    if (keys.HasMember("content") && keys["content"].IsString()) {
        config->contentKey = keys["content"].GetString();
    }
    // Optional in the same way. The game's file keeps this key under "store" as
    // "verification_key", whereas parse reads it from "keys" as "store_verification".
    if (doc.HasMember("store") && doc["store"].IsObject() && doc["store"].HasMember("verification_key") &&
        doc["store"]["verification_key"].IsString()) {
        config->storeVerificationKey = doc["store"]["verification_key"].GetString();
    }
    return true;
}

} // namespace vexbolt::server
