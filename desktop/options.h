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
    // `--autoplay[=LPM[,read=S][,slip=N]]`: letters per minute of the autoplayer (0 = off), the
    // seconds it reads each new word before typing it, and one slip in N keys (0: none).
    int autoplayLpm = 0;
    double autoplayReadSeconds = 0;
    int autoplaySlipEvery = 0;
    // `--difficulty standard|adaptive`: sets the game's difficulty setting at start; empty: as stored.
    std::string difficulty;
    // `--player NAME`: sign in as NAME (no dialog) when nobody is logged in at start.
    std::string playerName;
    // `--report FILE`: JSON written at exit.
    std::string reportFile;
    // `--server URL`: talk to this game server instead of starting the embedded one.
    std::string serverUrl;
    // `--no-server`: no game server at all; the game runs offline.
    bool noServer = false;
    // `--allow-second`: when another copy runs on the data folder, play as a guest on a temporary
    // one without asking (headless runs otherwise exit with kExitSecondCopy).
    bool allowSecond = false;
    // `--save-loop`: headless, the profile gains a gold piece and is saved at every frame (the
    // crash-safety trials kill the program while it saves).
    bool saveLoop = false;
};

// The exit code of a copy that found the data folder in use by another and did not play.
constexpr int kExitSecondCopy = 3;

struct ParseResult {
    std::optional<Options> options;
    // Set when parsing failed or help was asked for: print it and exit with `exitCode`.
    std::string message;
    int exitCode = 0;
};

ParseResult parseOptions(const std::vector<std::string>& args);
std::string usageText();

} // namespace vexbolt::desktop
