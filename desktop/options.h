#pragma once

#include <optional>
#include <string>
#include <vector>

#include "display_loop.h"

namespace vexbolt::desktop {

// What the command line asked for.
struct Options {
    bool headless = false;
    // Virtual seconds to run headless; negative: until the game quits.
    double seconds = -1;
    double fps = 60;
    std::string dataDir;
    // `--resources DIR`: the resource root; empty: the one installed beside the program.
    std::string resourcesDir;
    // The scene opened at start: "splash" (the game's own start-up: splash, loading with the update
    // check and the package downloads, then home), "home" (the home screen), "normal" or
    // "timeattack" (straight into a game), "daily" (the daily challenge's game), "gallery" (the art),
    // "widgets" (the widget gallery) or "empty".
    std::string scene = "splash";
    // `--window WxH`: the window's size in pixels (headless: the frame's).
    int windowWidth = 450;
    int windowHeight = 800;
    // False: a window opens at the largest 9:16 size that fits the screen.
    bool windowSizeGiven = false;
    // `--screenshot FILE@SECONDS`, repeatable.
    std::vector<Screenshot> screenshots;
    // `--no-video`: the desktop host fails every reward-video request.
    bool noVideo = false;
    // `--render`: headless, draw every frame (not only the screenshots).
    bool renderEveryFrame = false;
    // `--seed N`: the game's random numbers start from N.
    std::optional<unsigned long long> seed;
    // `--autoplay[=LPM]`: letters per minute of the autoplayer; 0 = off.
    int autoplayLpm = 0;
    // `--player NAME`: sign in as NAME (no dialog) when nobody is logged in at start.
    std::string playerName;
    // `--report FILE`: JSON written at exit.
    std::string reportFile;
    // `--server URL`: talk to this game server instead of starting the embedded one.
    std::string serverUrl;
    // `--no-server`: no game server at all; the game runs offline.
    bool noServer = false;
};

struct ParseResult {
    std::optional<Options> options;
    // Set when parsing failed or help was asked for: print it and exit with `exitCode`.
    std::string message;
    int exitCode = 0;
};

ParseResult parseOptions(const std::vector<std::string>& args);
std::string usageText();

} // namespace vexbolt::desktop
