#include "profile/ProfileEnvironment.h"

#include <ctime>

#include "content/GameSettings.h"
#include "engine/log.h"
#include "engine/settings.h"

namespace vexbolt {

namespace {

struct State {
    ProfileEnvironment::Clock clock;
    engine::RefPtr<ProfileServer> server;
    bool reportedMissingKey = false;
};

State& state() {
    static State s;
    return s;
}

} // namespace

engine::SettingsStore& ProfileEnvironment::store() {
    return engine::SettingsStore::instance();
}

int64_t ProfileEnvironment::now() {
    const Clock& clock = state().clock;
    return clock ? clock() : static_cast<int64_t>(std::time(nullptr));
}

void ProfileEnvironment::setClock(Clock clock) {
    state().clock = std::move(clock);
}

ProfileServer* ProfileEnvironment::server() {
    State& s = state();
    if (!s.server) {
        s.server = OfflineProfileServer::create();
    }
    return s.server.get();
}

void ProfileEnvironment::setServer(ProfileServer* server) {
    state().server = server;
}

std::optional<std::string> ProfileEnvironment::saveKey() {
    const GameSettings* settings = GameSettings::shared();
    if (settings == nullptr) {
        State& s = state();
        if (!s.reportedMissingKey) {
            s.reportedMissingKey = true;
            engine::logError("profile: no game settings, so no local save key; the profile is not saved");
        }
        return std::nullopt;
    }
    return settings->saveKey;
}

void ProfileEnvironment::resetForTesting() {
    State& s = state();
    s.clock = nullptr;
    s.server.reset();
    s.reportedMissingKey = false;
}

} // namespace vexbolt
