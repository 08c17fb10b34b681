#include "reset_world.h"

#include <memory>

#include "Services.h"
#include "engine/atlas.h"
#include "engine/audio.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/ref.h"
#include "engine/settings.h"
#include "engine/stage.h"
#include "engine/texture.h"
#include "model/GameRandom.h"
#include "shell/InstalledServices.h"

namespace vexbolt::test {
namespace {

// The services of the test that runs; a fresh set after every reset.
std::unique_ptr<InstalledServices>& testServices() {
    static std::unique_ptr<InstalledServices> installed;
    return installed;
}

// The next play screen draws its waves from the shared generator again: an armed stream is started
// by the first call and ended by the second.
void dropWaveStreams() {
    GameRandom::startWaveStream();
    GameRandom::startWaveStream();
}

} // namespace

// The services in use forget every member but the host side (users before what they use, see
// Services::clear), then the settings store goes, since it was what they saved into. The set
// itself stays, so whatever holds it (the shell's screens) still reaches it.
void forgetLoadedState() {
    Services& services = Services::current();
    Services::Slots& slots = services.slots;
    Owned<ProfileEnvironmentState> environment = std::move(slots.environment);
    Owned<NativeBridge> bridge = std::move(slots.bridge);
    InAppStore* store = slots.inAppStore;
    const bool contentReady = slots.contentReady;
    engine::HttpClient* http = slots.http;
    services.clear();
    slots.environment = std::move(environment);
    slots.bridge = std::move(bridge);
    slots.inAppStore = store;
    slots.contentReady = contentReady;
    slots.http = http;
    dropWaveStreams();
    engine::SettingsStore::resetForTesting();
}

void restartProfile() {
    Services::Slots& slots = Services::current().slots;
    slots.profile.reset();
    slots.scoreBooks.reset();
}

void forgetGameSettings() {
    Services::Slots& slots = Services::current().slots;
    slots.settings.reset();
    slots.settingsLooked = false;
}

// The order, and why:
// 1. Network first: stops the HTTP worker and drops the callbacks of requests in flight, so no
//    answer arrives during the reset or into the next test, and the managers those callbacks
//    hold are let go.
// 2. The stage: the running scene exits and is cleaned up while every service still exists, so
//    screens that stop sounds, drop delegates or unregister observers on exit reach the services
//    they used instead of creating fresh ones; the main-thread queue, timers, actions, key
//    listeners and the frame size go with it.
// 3. The game's services, in one: the test's set ends (every manager, the installed settings, the
//    host bridge, the installed in-app store, the profile's clock and server, the content flag;
//    see Services::clear) while it is still current, and a fresh set is installed in place of
//    whatever is current then (the process's own set, for what ran before the first reset, or a
//    set a test installed itself), which is cleared first.
// 4. The engine's own: the wave streams of the shared generator, the settings store (it reopens
//    at the writable folder in use when next reached), the audio, the atlases and textures, and
//    the log sink (a test's sink may point into its fixture).
// 5. The file paths last: the settings store and the catalogue read them when they are next
//    created, so they must not change before those are gone.
// 6. The autorelease pool, so objects released above are freed before the next test.
void resetWorld() {
    engine::HttpClient::instance().resetForTesting();

    engine::Stage::resetForTesting();

    testServices().reset();
    Services::current().clear();
    Services::install(nullptr);
    testServices() = std::make_unique<InstalledServices>();

    dropWaveStreams();
    engine::SettingsStore::resetForTesting();
    engine::Audio::setShared(nullptr);
    engine::Atlases::instance().removeAll();
    engine::TextureCache::instance().removeAll();
    engine::setLogSink({});

    engine::Files& files = engine::Files::instance();
    files.setSearchPaths({});
    files.setWritablePath("");
    files.setResourceRoot("");

    engine::AutoreleasePool::drain();
}

} // namespace vexbolt::test
