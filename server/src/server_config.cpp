#include "server/server_config.h"

#include <fstream>
#include <sstream>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace vexbolt::server {

namespace {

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
        return true;
    }
    if (!it->value.IsString()) {
        return fail(error, source + ": \"" + key + "\" must be a string");
    }
    out->assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}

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

} // namespace

std::string ServerConfig::effectiveDatabaseUrl() const {
    if (!databaseUrl.empty()) {
        return databaseUrl;
    }
    return "sqlite:" + (dataDir.empty() ? std::string(".") : dataDir) + "/vexbolt.sqlite";
}

std::optional<ServerConfig> ServerConfig::loadFile(const std::string& path, const ServerConfig& base,
                                                   std::string* error) {
    std::string text;
    if (!readFile(path, &text)) {
        fail(error, path + ": cannot read");
        return std::nullopt;
    }
    return parse(text, path, base, error);
}

std::optional<ServerConfig> ServerConfig::parse(const std::string& text, const std::string& source,
                                                const ServerConfig& base, std::string* error) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError()) {
        fail(error, source + ": not JSON (" + rapidjson::GetParseError_En(doc.GetParseError()) + " at byte " +
                        std::to_string(doc.GetErrorOffset()) + ")");
        return std::nullopt;
    }
    if (!doc.IsObject()) {
        fail(error, source + ": must hold a JSON object");
        return std::nullopt;
    }
    ServerConfig c = base;
    if (!takeString(doc, "listen", &c.listenAddress, source, error) ||
        !takeInt(doc, "port", &c.port, 0, 65535, source, error) ||
        !takeString(doc, "data_dir", &c.dataDir, source, error) ||
        !takeString(doc, "database", &c.databaseUrl, source, error) ||
        !takeString(doc, "packages_dir", &c.packagesDir, source, error) ||
        !takeString(doc, "app_id", &c.appId, source, error) ||
        !takeString(doc, "daily_secret", &c.dailySecret, source, error) ||
        !takeInt(doc, "workers", &c.workers, 1, 1024, source, error) ||
        !takeInt(doc, "read_timeout_seconds", &c.readTimeoutSeconds, 1, 3600, source, error) ||
        !takeInt(doc, "request_deadline_seconds", &c.requestDeadlineSeconds, 1, 3600, source, error)) {
        return std::nullopt;
    }
    if (auto keys = doc.FindMember("keys"); keys != doc.MemberEnd()) {
        if (!keys->value.IsObject()) {
            fail(error, source + ": \"keys\" must be an object");
            return std::nullopt;
        }
        if (!takeString(keys->value, "server", &c.serverKey, source, error) ||
            !takeString(keys->value, "user", &c.userKey, source, error) ||
            !takeString(keys->value, "content", &c.contentKey, source, error) ||
            !takeString(keys->value, "store_verification", &c.storeVerificationKey, source, error)) {
            return std::nullopt;
        }
    }
    if (auto ads = doc.FindMember("ad_rules"); ads != doc.MemberEnd()) {
        if (!ads->value.IsArray()) {
            fail(error, source + ": \"ad_rules\" must be an array");
            return std::nullopt;
        }
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        ads->value.Accept(writer);
        c.adRulesJson = buffer.GetString();
    }
    if (auto updates = doc.FindMember("updates"); updates != doc.MemberEnd()) {
        if (!updates->value.IsObject()) {
            fail(error, source + ": \"updates\" must be an object of platforms");
            return std::nullopt;
        }
        c.updates.clear();
        for (const auto& platform : updates->value.GetObject()) {
            if (!platform.value.IsObject()) {
                fail(error, source + ": \"updates\" platform entries must be objects of versions");
                return std::nullopt;
            }
            auto& versions = c.updates[platform.name.GetString()];
            for (const auto& version : platform.value.GetObject()) {
                const std::string where =
                    source + ": updates." + platform.name.GetString() + "." + version.name.GetString();
                if (!version.value.IsObject()) {
                    fail(error, where + " must be an object");
                    return std::nullopt;
                }
                UpdateRule rule;
                if (!takeInt(version.value, "status", &rule.status, 0, 2, where, error) ||
                    !takeString(version.value, "version", &rule.version, where, error) ||
                    !takeString(version.value, "url", &rule.url, where, error) ||
                    !takeString(version.value, "content", &rule.content, where, error)) {
                    return std::nullopt;
                }
                versions[version.name.GetString()] = rule;
            }
        }
    }
    return c;
}

bool ServerConfig::loadGameKeys(const std::string& gameJsonPath, ServerConfig* config, std::string* error) {
    std::string text;
    if (!readFile(gameJsonPath, &text)) {
        return fail(error, gameJsonPath + ": cannot read");
    }
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("keys") || !doc["keys"].IsObject()) {
        return fail(error, gameJsonPath + ": no \"keys\" object");
    }
    const auto& keys = doc["keys"];
    if (!keys.HasMember("server") || !keys["server"].IsString() || !keys.HasMember("user") ||
        !keys["user"].IsString()) {
        return fail(error, gameJsonPath + ": \"keys.server\" and \"keys.user\" must be strings");
    }
    config->serverKey = keys["server"].GetString();
    config->userKey = keys["user"].GetString();
    if (keys.HasMember("content") && keys["content"].IsString()) {
        config->contentKey = keys["content"].GetString();
    }
    if (doc.HasMember("store") && doc["store"].IsObject() && doc["store"].HasMember("verification_key") &&
        doc["store"]["verification_key"].IsString()) {
        config->storeVerificationKey = doc["store"]["verification_key"].GetString();
    }
    return true;
}

} // namespace vexbolt::server
