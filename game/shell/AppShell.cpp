/*
 * Starts the game and carries the player's energy across the time the application spends in the
 * background. Launch prepares the frame rate, search paths and first atlas and returns the splash
 * scene. Going to the background turns the missing energy into a delay for a host notification;
 * coming back cancels it, credits whole periods and posts the refresh messages. Both sides work
 * from the life count and save time in the profile, so no timer has to run in between.
 */
#include "shell/AppShell.h"

#include <string>

#include "Notifications.h"
#include "Services.h"
#include "SettingsKeys.h"
#include "engine/atlas.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/notification.h"
#include "engine/settings.h"
#include "engine/stage.h"
#include "model/GameRandom.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"
#include "services/NativeBridge.h"
#include "shell/SplashScene.h"

namespace vexbolt {
namespace {

// The handlers act once the game has ever been entered ("enter") and, in this run, once its
// content is set up: before that (the splash or loading screen of a later start) the profile
// cannot be read yet, and the loading screen credits the energy itself on entering.
bool gameEntered(const Services& services) {
    return services.slots.contentReady && ProfileEnvironment::store().getBool(settings_key::kEnter, false);
}

} // namespace

engine::Scene* AppShell::applicationDidFinishLaunching(Services& services) {
    engine::Stage& stage = engine::Stage::instance();
    stage.setAnimationInterval(1.0f / 60.0f);
    engine::Files::instance().setSearchPaths({"img", "fonts"});
    if (!engine::Atlases::instance().isLoaded(kFirstAtlas) &&
        !engine::Atlases::instance().addFile(kFirstAtlas)) {
        engine::logError(std::string("launch: the first atlas ") + kFirstAtlas + " did not load");
    }
    return SplashScene::scene(services);
}

// At 3 units with 100 seconds run, 2 * 300 - 100 gives 500; with 700 seconds run the elapsed part
// counts as 0 and the result is 600.
int AppShell::secondsUntilFullLife(int life, int64_t now, int64_t saveTime) {
    int64_t elapsed = now - saveTime;
    if (elapsed > kLifeSeconds) {
        elapsed = 0;
    }
    return static_cast<int>((kFullLife - life) * kLifeSeconds - elapsed);
}

const char* AppShell::lifeNotificationText(uint32_t r) {
    static const char* const kTexts[] = {
        "Hello, your hero is ready to save the world. Please come back with us.",
        "Energy was recovered. Continue your adventure now!",
        "Hello there. Your friends are surpassing your score in Vexbolt. Let them know who you are!",
        "What are you waiting for? Go and kill the Boss to save the world in Vexbolt now!!!",
    };
    // The mask fits a table of exactly four entries, so changing their number means changing it
    // too; r = 6 gives index 2.
    return kTexts[r & 3u];
}

bool AppShell::creditRegainedLife(UserManager& user, int64_t now) {
    const int life = user.getCurrentLife();
    if (life >= kFullLife) {
        return false;
    }
    const int saveTime = user.getSaveTime();
    const int64_t periods = (now - saveTime) / kLifeSeconds;
    if (periods <= 0) {
        return false;
    }
    // With 3 units and a save time of 1000, now = 1700 gives 2 periods: exactly full, so the else
    // branch runs and the save time becomes 1600. At 1950 there are 3 periods, and only the 2
    // missing units are added.
    if (life + periods > kFullLife) {
        user.increaseLife(kFullLife - life); // the save time becomes now
    } else {
        const int n = static_cast<int>(periods);
        user.increaseLife(n);
        user.setSaveTime(saveTime + kLifeSeconds * n);
    }
    return true;
}

void AppShell::applicationDidEnterBackground(Services& services) {
    engine::Stage::instance().stopAnimation();
    if (!gameEntered(services)) {
        return;
    }
    NativeBridge& bridge = services.bridge();
    // Sent before the check for full energy, so an earlier notification is cancelled even when no
    // new one follows.
    bridge.sendMessageWithParams("RemoveOldLocalNotification", engine::Variant::Map{});
    const UserManager& user = services.profile();
    const int life = user.getCurrentLife();
    if (life >= kFullLife) {
        return;
    }
    const int delay = secondsUntilFullLife(life, ProfileEnvironment::now(), user.getSaveTime());
    const char* text = lifeNotificationText(GameRandom::shared().next());
    bridge.sendMessageWithParams("scheduleNotificationForLife",
                                 engine::Variant::Map{{"msg", text}, {"time_after", std::to_string(delay)}});
}

void AppShell::applicationWillEnterForeground(Services& services) {
    engine::Stage::instance().startAnimation();
    if (!gameEntered(services)) {
        return;
    }
    services.bridge().sendMessageWithParams("RemoveOldLocalNotification", engine::Variant::Map{});
    UserManager& user = services.profile();
    if (user.getCurrentLife() < kFullLife) {
        creditRegainedLife(user, ProfileEnvironment::now());
        // Saves whether or not a unit was credited, and before the posts below, so their receivers
        // find the profile already updated.
        user.saveLocalData();
    }
    engine::NotificationBus& bus = engine::NotificationBus::instance();
    bus.post(notify::kPauseToGame);
    bus.post(notify::kRefreshToGame);
}

} // namespace vexbolt
