#include "reset_world.h"

#include "content/GameSettings.h"
#include "content/ModelManager.h"
#include "engine/atlas.h"
#include "engine/audio.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/ref.h"
#include "engine/settings.h"
#include "engine/stage.h"
#include "engine/texture.h"
#include "gameplay/ObjectManager.h"
#include "profile/CheckNetwork.h"
#include "profile/DailyChallenge.h"
#include "profile/DamagedRecords.h"
#include "profile/GameScoreManager.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"
#include "services/AdsManager.h"
#include "services/InAppPurchaseManager.h"
#include "services/NativeBridge.h"
#include "services/SoundManager.h"
#include "shell/ContentSetup.h"

namespace vexbolt::test {

// Users before what they use: the store manager (it credits the profile and listens on the bus),
// the ads rules, the reachability probe, the profile with its score books, the catalogue the
// profile read, the object cache, the sound switches; then the game settings and the settings
// store they were all built over.
void forgetLoadedState() {
    InAppPurchaseManager::resetForTesting();
    AdsManager::resetForTesting();
    CheckNetwork::resetForTesting();
    UserManager::resetForTesting();
    GameScoreManager::resetForTesting();
    DailyChallenge::resetForTesting();
    DamagedRecords::resetForTesting();
    ModelManager::resetForTesting();
    ObjectManager::resetForTesting();
    SoundManager::resetForTesting();
    GameSettings::resetForTesting();
    engine::SettingsStore::resetForTesting();
}

// The order, and why:
// 1. Network first: stops the HTTP worker and drops the callbacks of requests in flight, so no
//    answer arrives during the reset or into the next test, and the managers those callbacks
//    hold are let go.
// 2. The stage: the running scene exits and is cleaned up while every manager still exists, so
//    screens that stop sounds, drop delegates or unregister observers on exit reach the managers
//    they used instead of creating fresh ones after those were reset; the main-thread queue,
//    timers, actions, key listeners and the frame size go with it.
// 3. What the host installed: the in-app store (its owner, the test, is gone; forgetting it drops
//    the store manager too) and the host bridge's receiver and callbacks (they hold screens and
//    managers).
// 4. Every manager, the game settings and the settings store, as a quit program forgets them
//    (`forgetLoadedState`, in its own order); the settings store reopens at the writable folder
//    in use when next reached. Then the shell's "content is set up" flag that guards the profile
//    and the catalogue.
// 5. What the rest was built over: the profile's clock and server, the audio, the atlases and
//    textures, and the log sink (a test's sink may point into its fixture).
// 6. The file paths last: the settings store and the catalogue read them when they are next
//    created, so they must not change before those are gone.
// 7. The autorelease pool, so objects released above are freed before the next test.
void resetWorld() {
    engine::HttpClient::instance().resetForTesting();

    engine::Stage::resetForTesting();

    InAppPurchaseManager::installStore(nullptr);
    NativeBridge::resetForTesting();

    forgetLoadedState();
    resetGameContentReadyForTesting();

    ProfileEnvironment::resetForTesting();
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
