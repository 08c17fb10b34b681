#pragma once

#include <string>

#include "engine/atlas.h"
#include "engine/display.h"
#include "engine/renderer.h"
#include "engine/stage.h"
#include "recording_renderer.h"
#include "test_paths.h"

namespace vexbolt::test {

// Loads the drawing test atlas (tests/fixtures/draw/atlas.plist) once.
inline void loadDrawAtlas() {
    engine::Atlases::instance().addFile(fixturePath("draw/atlas.plist"));
}

// A system font, so tests that use it need the Liberation fonts installed at this path.
inline const char* testFontPath() {
    return "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
}

// One headless display of 128x128 pixels for the whole test program.
inline engine::Display& headlessDisplay() {
    // release() gives up ownership on purpose of the static pointer: the display is not destroyed
    // at exit, so it stays valid during static destruction.
    static engine::Display* display = [] {
        engine::DisplayConfig config;
        config.width = 128;
        config.height = 128;
        config.headless = true;
        return engine::Display::open(config).release();
    }();
    return *display;
}

// The same, drawn by SDL's software renderer.
inline engine::Display& softwareDisplay() {
    static engine::Display* display = [] {
        engine::DisplayConfig config;
        config.width = 128;
        config.height = 128;
        config.headless = true;
        config.softwareRenderer = true;
        return engine::Display::open(config).release();
    }();
    return *display;
}

} // namespace vexbolt::test
