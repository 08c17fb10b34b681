#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/geometry.h"
#include "engine/renderer.h"

namespace engine {

class Display;
class Stage;

struct DisplayConfig {
    // Window (or offscreen surface) size in pixels.
    int width = 450;
    int height = 800;
    // No window: an offscreen surface drawn by OpenGL ES 2 on EGL, or by the
    // software renderer when EGL is not available.
    bool headless = false;
    // Skips the accelerated paths and uses the software renderer.
    bool softwareRenderer = false;
    // A window: ignore width and height and open at the largest 9:16 size that fits the usable
    // area of the screen it opens on (falls back to width x height when that is unknown).
    bool fitUsableArea = false;
    // Window title; the application name when empty.
    std::string title{};
};

// One way of opening a display, as a platform offers it.
struct DisplayDriver {
    const char* name;
    bool (*accepts)(const DisplayConfig& config);
    std::unique_ptr<Display> (*open)(const DisplayConfig& config);
};

// What the window tells the application.
struct DisplayEvents {
    std::function<void()> onQuit;
    // Focus lost or minimised / focus regained or restored (each reported once per change).
    std::function<void()> onBackground;
    std::function<void()> onForeground;
    // The window's size changed (the stage has been told with Stage::resizeFrame).
    std::function<void()> onResize;
};

// A window or an offscreen surface, and the renderer that draws into it.
class Display {
public:
    // Opens the display with the first driver of the platform's table that takes the
    // configuration and opens (a window; offscreen OpenGL ES 2; software); null and a log
    // line when none could.
    static std::unique_ptr<Display> open(const DisplayConfig& config);
    virtual ~Display() = default;

    virtual Renderer& renderer() = 0;
    // Output size in pixels.
    virtual Size pixelSize() const = 0;
    virtual bool isHeadless() const = 0;
    // The backend's own renderer handle, for benchmarks that draw the same work with bare
    // backend calls.
    virtual void* nativeRenderer() const = 0;
    // Shows the finished frame.
    virtual void present() = 0;
    // Handles waiting window events: the mouse becomes a one-finger touch in
    // design space, keys go to the stage's key listeners (Escape is Back), and
    // closing, focus and minimising reach `events`.
    virtual void pumpEvents(Stage& stage, const DisplayEvents& events) = 0;
    // A window filling its screen without borders; headless displays never are.
    virtual bool isFullScreen() const { return false; }
    virtual void setFullScreen(bool fullScreen) { (void)fullScreen; }
};

// Frame time for the next step: the measured time, clamped to `maxStep` so a
// long stall (a breakpoint, a dragged window) does not make the game jump.
inline float clampFrameTime(double measuredSeconds, float maxStep = 0.1f) {
    if (measuredSeconds < 0) {
        return 0;
    }
    return measuredSeconds > maxStep ? maxStep : static_cast<float>(measuredSeconds);
}

} // namespace engine
