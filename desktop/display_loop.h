#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Display;
class Scene;
} // namespace engine

namespace vexbolt::desktop {

// `--screenshot FILE@SECONDS`: save the frame shown at that game time.
struct Screenshot {
    std::string file;
    double seconds = 0;
};

// "FILE@SECONDS" (the last '@' splits); empty when malformed.
std::optional<Screenshot> parseScreenshotSpec(const std::string& text);
// "WxH" with both between 16 and 8192; false when malformed.
bool parseWindowSpec(const std::string& text, int& width, int& height);

// The longest run and the latest screenshot accepted on the command line, in game seconds: a day.
inline constexpr double kMaxRunSeconds = 86400;

struct DisplayLoopOptions {
    bool headless = false;
    int width = 450;
    int height = 800;
    // A window at the largest 9:16 size that fits the screen instead of width x height.
    bool fitScreen = false;
    // Game seconds to run; negative: until the game quits (headless with
    // screenshots: until the last one is saved).
    double seconds = -1;
    double fps = 60;
    std::vector<Screenshot> screenshots;
    // Headless only: draw every frame. Otherwise headless runs draw just the
    // frames saved as screenshots, so long scripted runs cost update time only.
    bool renderEveryFrame = false;
    // What the application does when the window loses focus or is minimised, and when it comes back.
    std::function<void()> onBackground;
    std::function<void()> onForeground;
    // Called before every frame's step, after the window's events (also headless).
    std::function<void()> onFrame;
    // The window was resized (the stage knows the new frame size already).
    std::function<void()> onResize;
};

// Opens the window (or the headless display), sizes the stage to it, runs the
// scene `makeScene` builds (called once the design size is known) and draws
// its frames. In a window: real time at `fps`, with measured frame times
// clamped after a stall; headless: frames of exactly 1/fps game seconds.
// SIGTERM and SIGINT (once installStopHandler ran) end the run after the frame under way, as the
// end of its time does.
// Returns the process exit code (1 when no display could be opened or a screenshot could not be
// written).
int runDisplayLoop(const DisplayLoopOptions& options, const std::function<engine::Scene*()>& makeScene);

// Makes SIGTERM and SIGINT ask the display loop to stop, so that the run ends through the normal
// exit path and saves. The program installs it first thing, so a signal that comes while it still
// starts up (before any loop runs) is kept and stops the loop at its first frame. SDL leaves a
// handler that is already in place alone.
void installStopHandler();
bool stopRequested();

// Draws the running scene now and saves it as a PNG file at `path` (the game's
// screenshot sharing). False when no display loop runs or the file could not be written.
bool captureScreen(const std::string& path);
// The display captureScreen draws on, for a program that runs frames of its own instead of
// runDisplayLoop (the browser's); null: none.
void setCaptureDisplay(engine::Display* display);

} // namespace vexbolt::desktop
