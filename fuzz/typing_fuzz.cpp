// The typing history: the record the game keeps in its settings, and the game server's answer to
// "/gamevexbolt/typing/get", merged into the record and sent back.
//
// Input: one mode byte. Even: the rest is the stored record's JSON text, read at start and then
// extended by a game. Odd: the rest is the server's answer body (HTTP 200) for a logged-in player
// whose device holds two games.
#include <cstdlib>
#include <string>

#include "SettingsKeys.h"
#include "engine/ref.h"
#include "engine/settings.h"
#include "engine/stage.h"
#include "fuzz_support.h"
#include "profile/ProfileEnvironment.h"
#include "profile/TypingHistory.h"
#include "profile/UserManager.h"

using namespace vexbolt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProfile();
    if (size == 0) {
        return 0;
    }
    engine::AutoreleasePool::Scope pool;
    const std::string input(fuzz::text(data + 1, size - 1));
    fuzz::restartProfile();
    engine::SettingsStore::resetForTesting();
    fuzz::clearDataFolder();
    engine::SettingsStore& store = ProfileEnvironment::store();
    if ((data[0] & 1) == 0) {
        store.setString(settings_key::kTypingHistory, input);
        store.flush();
        TypingHistory::add({1700000000, 1, 1234, 0.9, 40});
        const auto games = TypingHistory::load();
        if (games.empty() || games.size() > TypingHistory::kMaxGames || games.back().score != 1234) {
            std::abort(); // the game just added is lost or the history outgrew its cap
        }
    } else {
        TypingHistory::save({{1600000000, 1, 10, 0.5, 20}, {1600000100, 2, 20, 0.75, 30}});
        UserManager::getInstance()->setUserInfo("u1", "Ann", "ann@example.com", "token",
                                                "http://127.0.0.1:1/a.png");
        engine::RefPtr<fuzz::AnsweringServer> server(fuzz::AnsweringServer::create());
        server->answers["/gamevexbolt/typing/get"] = {true, 200, input};
        ProfileEnvironment::setServer(server.get());
        TypingHistory::pullFromServer();
        engine::Stage::instance().step(0); // the answer arrives
        engine::Stage::instance().step(0); // and what it sent back is answered
        ProfileEnvironment::setServer(nullptr);
        if (TypingHistory::load().size() < 2) {
            std::abort(); // the server's answer cost the device its games
        }
    }
    fuzz::restartProfile();
    return 0;
}
