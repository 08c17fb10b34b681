#pragma once

// Shared set-up of the profile tests: game settings with test keys and a
// profile server that records requests and answers as a test tells it.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "content/GameSettings.h"
#include "engine/ref.h"
#include "engine/stage.h"
#include "profile/ProfileServer.h"

namespace vexbolt::test {

constexpr const char* kProfileContentKey = "c0ntentkey12";
constexpr const char* kProfileSaveKey = "s4vekey0test";

inline GameSettings profileTestSettings() {
    GameSettings settings;
    settings.contentKey = kProfileContentKey;
    settings.saveKey = kProfileSaveKey;
    settings.serverKey = "ServerKey0123456789abcdefghijklm";
    settings.userKey = "0123456789abcdef0123456789abcdef";
    settings.serverBaseUrl = "http://127.0.0.1:1";
    settings.probeUrl = "http://127.0.0.1:1/probe";
    settings.socialLoginHost = "http://127.0.0.1:1/";
    settings.avatarHost = "http://127.0.0.1:1/";
    settings.storeVerificationKey = "verify";
    settings.customSecret = "secret";
    return settings;
}

// Records every request and answers each path with its canned answer in `answers`, else with
// `answer` (a lost connection unless a test says otherwise).
class RecordingServer : public ProfileServer {
public:
    struct Request {
        std::string path;
        PayloadKey key;
        std::string payload;
    };
    static RecordingServer* create() { return engine::autoreleased(new RecordingServer()); }
    // Answers on a later turn of the main thread, as the HTTP client does (`Stage::step` runs it).
    void post(std::string_view path, PayloadKey key, const std::string& payload, Reply reply) override {
        requests.push_back({std::string(path), key, payload});
        auto it = answers.find(std::string(path));
        ServerResponse response = it != answers.end() ? it->second : answer;
        engine::Stage::instance().performInMainThread(
            [reply = std::move(reply), response = std::move(response)] { reply(response); });
    }
    // Lets every answer posted so far arrive (one frame of the stage).
    static void deliver() { engine::Stage::instance().step(0); }

    std::vector<Request> requests;
    std::map<std::string, ServerResponse> answers;
    ServerResponse answer;
};

} // namespace vexbolt::test
