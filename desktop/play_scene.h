#pragma once

#include <functional>
#include <memory>
#include <string>

#include "autoplay.h"
#include "keyboard_mapping.h"
#include "shell/ScreenFlow.h"

namespace engine {
class Scene;
}

namespace vexbolt {
class GameLayer;
class Services;
class PlayTyping;
} // namespace vexbolt

namespace vexbolt::desktop {

// The game opened straight from the command line (`--scene home|normal|timeattack`), with the
// build's staged content on the search paths as if the packages had been unpacked, the atlases
// loaded, the profile of the data folder and the screens connected to one another (the session
// installs the shell's `ScreenFlow` for its lifetime). Every play
// scene, the first and those started later from the home screen or "play again", gets the
// autoplayer when asked for.
class PlaySession {
public:
    // `packagesDir`: the staged content packages; empty: those installed beside the program.
    explicit PlaySession(std::string packagesDir = {});
    ~PlaySession();
    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;

    // True for "home", "normal", "timeattack" and "daily" (the home scene, then the daily
    // challenge's game once the game server answered).
    static bool isPlayScene(const std::string& name);

    // The scene named, with `lettersPerMinute` > 0 autoplaying every game. Null for another name.
    engine::Scene* createScene(const std::string& name, int lettersPerMinute);
    // The game's own start: the shell's launch and its splash scene, which leads through the
    // loading screen (and the package downloads) to the home screen; the screens are connected
    // as for the other scenes, working with `services` (the host's). `homeShown` runs whenever a
    // home scene is built.
    engine::Scene* createStartUp(Services& services, int lettersPerMinute,
                                 std::function<void()> homeShown = {});

    // Asks for today's daily challenge and starts its game: counted unless used, practice with the
    // last challenge known when the server cannot be reached. With `afterLogin`, once the login
    // under way has completed (for a player signed in at start).
    void startDaily(bool afterLogin);

    // The play screen of the running scene, or null.
    static GameLayer* runningScreen();
    // The typing interface of that play screen, or null: what the hosts' keyboards type through.
    static PlayTyping* runningTyping();
    AutoPlayer* autoplayer() const { return autoplayer_.get(); }
    // The autoplayer's habits for the games from now on.
    void setAutoplayHabits(AutoPlayer::Habits habits) { habits_ = habits; }

private:
    void installFlow();
    void runDaily(bool afterLogin);
    // When autoplaying, adds the autoplayer to a new play scene.
    void attachToPlayScene(engine::Scene* scene);

    std::string packagesDir_;
    int lettersPerMinute_ = 0;
    AutoPlayer::Habits habits_;
    std::function<void()> homeShown_;
    engine::RefPtr<AutoPlayer> autoplayer_;
    engine::RefPtr<engine::Scene> dailyHome_; // the home scene of "daily", until its game starts
    std::unique_ptr<ScreenFlow> flow_;        // the screen router while the session lives
};

} // namespace vexbolt::desktop
