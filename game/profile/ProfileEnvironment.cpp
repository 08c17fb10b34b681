/*
 * Supplies the clock, game server, server URLs and save key that the profile code asks for. The
 * clock and server live in a state slot of the current services, created on first use, so another
 * set of services brings its own. Configured URLs are moved onto the server in use, and request
 * outcomes reported to `noteServerAnswer` decide when waiting data is sent.
 */
#include "profile/ProfileEnvironment.h"

#include <ctime>

#include "Services.h"
#include "codec/PayloadCodec.h"
#include "content/GameSettings.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "profile/GameResultBook.h"

namespace vexbolt {

// The environment of one set of services (Services::Slots::environment).
struct ProfileEnvironmentState {
    ProfileEnvironment::Clock clock;
    engine::RefPtr<ProfileServer> server;
    // Empty means offline to the URL methods. `useGameServer` sets it together with the server;
    // `setServer` leaves it unchanged.
    std::string baseUrl;
    // Limits the missing key error to one log line for each set of services, since `saveKey` is
    // asked on every record read and write.
    bool reportedMissingKey = false;
    // A request of this run found no server, and none has reached it since.
    bool serverMissed = false;
};

namespace {

using State = ProfileEnvironmentState;

State& state() {
    return Services::current().slots.environment.orEmplace();
}

std::string withoutTrailingSlash(std::string url) {
    // Removes all slashes at the end, so "host//" becomes "host" and a path starting with "/" can
    // be appended directly.
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

// `url` moved from the configured server onto the one in use, when it was on the configured one.
std::string onServerInUse(const std::string& url) {
    const GameSettings* settings = GameSettings::shared();
    const std::string& inUse = state().baseUrl;
    if (settings == nullptr || inUse.empty()) {
        return url;
    }
    const std::string configured = withoutTrailingSlash(settings->serverBaseUrl);
    // The prefix must end at a "/" or at the end of the URL. Otherwise a configured "host:80"
    // would also match "host:8080/ping" and turn it into a wrong address.
    if (!configured.empty() && url.compare(0, configured.size(), configured) == 0 &&
        (url.size() == configured.size() || url[configured.size()] == '/')) {
        return inUse + url.substr(configured.size());
    }
    return url;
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
    // Also covers `setServer` with null: the slot stays empty until this call fills it with the
    // offline server.
    if (!s.server) {
        s.server = OfflineProfileServer::create();
    }
    return s.server.get();
}

void ProfileEnvironment::setServer(ProfileServer* server) {
    state().server = server;
}

void ProfileEnvironment::useGameServer(const std::string& baseUrl) {
    State& s = state();
    s.baseUrl = withoutTrailingSlash(baseUrl);
    // The cast gives both branches of the conditional the same pointer type.
    s.server = s.baseUrl.empty() ? static_cast<ProfileServer*>(OfflineProfileServer::create())
                                 : HttpProfileServer::create(s.baseUrl);
}

const std::string& ProfileEnvironment::serverBaseUrl() {
    return state().baseUrl;
}

std::string ProfileEnvironment::probeUrl() {
    // Checked before the settings, so a configured probe URL is not used while offline.
    if (state().baseUrl.empty()) {
        return {}; // offline: there is no server to reach
    }
    const GameSettings* settings = GameSettings::shared();
    if (settings != nullptr && !settings->probeUrl.empty()) {
        return onServerInUse(settings->probeUrl);
    }
    return state().baseUrl + "/ping";
}

std::string ProfileEnvironment::avatarUrlFor(const std::string& userId) {
    const GameSettings* settings = GameSettings::shared();
    std::string host = settings != nullptr && !settings->avatarHost.empty()
                           ? onServerInUse(settings->avatarHost)
                           : state().baseUrl + "/avatars/";
    // The configured host may lack its last slash. The empty check must come first, because
    // `back()` on an empty string is undefined.
    if (host.empty() || host.back() != '/') {
        host += '/';
    }
    return host + PayloadCodec::percentEncode(userId) + ".png";
}

void ProfileEnvironment::noteServerAnswer(bool reached) {
    State& s = state();
    if (!reached) {
        s.serverMissed = true;
        return;
    }
    if (s.serverMissed) {
        // Cleared before sending, because the requests started below report here as well; with the
        // flag still set, their answers would start the sending again. Two misses followed by two
        // answers send once.
        s.serverMissed = false;
        engine::logInfo("profile: the game server answers again; sending what waited for it");
        sendPendingToServer();
    }
}

std::optional<std::string> ProfileEnvironment::saveKey() {
    const GameSettings* settings = GameSettings::shared();
    if (settings == nullptr) {
        State& s = state();
        if (!s.reportedMissingKey) {
            s.reportedMissingKey = true;
            engine::logError("profile: no game settings, so no local save key; the profile is not saved");
        }
        // Callers take the empty result as a sign to leave the stored records alone.
        return std::nullopt;
    }
    return settings->saveKey;
}

} // namespace vexbolt
