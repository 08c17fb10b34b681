#pragma once

#include <cstdint>

namespace engine {
class Scene;
}

namespace vexbolt {

class Services;
class UserManager;

// What a platform calls at the three moments of the application's life: launch, going to the
// background and coming back. The shell keeps no state of its own: it reads and writes the player
// profile and the settings store ("enter"), so it behaves the same after a restart. Until the game
// has been entered in this run (the content is not set up yet) both handlers only stop and restart
// the frame loop.
class AppShell {
public:
    // The first atlas, loaded at launch; it holds the frames of the splash and loading screens.
    static constexpr const char* kFirstAtlas = "vexbolt_texture_0.plist";
    // Full energy and the seconds it takes to regain one unit.
    static constexpr int kFullLife = 5;
    static constexpr int kLifeSeconds = 300;

    // The engine has its surface: 60 frames a second, the search paths "img" then "fonts", the
    // first atlas, and the splash scene to run first (returned; the caller runs it). The start-up
    // screens work with `services` (the host's, which outlives them).
    static engine::Scene* applicationDidFinishLaunching(Services& services);
    // Stops the frame loop; once the game was entered, cancels the pending local notification and,
    // below full energy, schedules one for the moment the energy is full again. `services`: the
    // host's (its bridge and profile).
    static void applicationDidEnterBackground(Services& services);
    // Restarts the frame loop; once the game was entered, cancels the local notification, credits
    // the energy regained while away (saving the profile) and posts "k-notiffy-pause-to-game",
    // then "k-notiffy-refresh-to-game".
    static void applicationWillEnterForeground(Services& services);

    // The seconds until energy is full, as the background notification announces it: the periods
    // still missing, less the time already run in the current one (which counts as 0 once it is
    // longer than a period).
    static int secondsUntilFullLife(int life, int64_t now, int64_t saveTime);
    // Credits the energy regained since the profile's save time: one unit per whole period, up to
    // full. Short of full, the save time moves on by the periods credited, so the part of a period
    // already run carries over; reaching beyond full, the energy fills and the save time is now.
    // A save time in the future (the clock was set back) credits nothing. Does not save; true when
    // the energy changed.
    static bool creditRegainedLife(UserManager& user, int64_t now);
    // The notification text for the random number `r` (its two low bits choose one of four).
    static const char* lifeNotificationText(uint32_t r);
};

} // namespace vexbolt
