/*
 * Opens a display by trying each driver whose accepts test passes for the config, in table order,
 * until one returns a display. A null result from a driver means it failed and the next one gets
 * its turn; bad sizes are refused before any is tried.
 */
#include "engine/display.h"

#include <vector>

#include "engine/log.h"
#include "platform.h"

namespace engine {

namespace {

// The display drivers, in the order Display::open tries them: a window unless headless; headless,
// offscreen OpenGL ES 2 unless the software renderer is asked for, then software.
const std::vector<DisplayDriver>& displayDrivers() {
    static const std::vector<DisplayDriver> drivers = {
        {"a window", [](const DisplayConfig& config) { return !config.headless; },
         platform::openWindowDisplay},
        {"offscreen OpenGL ES 2",
         [](const DisplayConfig& config) { return config.headless && !config.softwareRenderer; },
         platform::openOffscreenDisplay},
        {"software", [](const DisplayConfig& config) { return config.headless; },
         platform::openSoftwareDisplay},
    };
    return drivers;
}

} // namespace

std::unique_ptr<Display> Display::open(const DisplayConfig& config) {
    if (config.width <= 0 || config.height <= 0) {
        logError("display: bad size " + std::to_string(config.width) + "x" + std::to_string(config.height));
        return nullptr;
    }
    // Names the last driver that failed, so the warning appears only on a real fallback. A
    // headless config without softwareRenderer can fall from offscreen to software; a windowed one
    // matches a single driver, so its failure goes straight to the error.
    const char* failed = nullptr;
    for (const DisplayDriver& driver : displayDrivers()) {
        if (!driver.accepts(config)) {
            continue;
        }
        if (failed != nullptr) {
            logWarning(std::string("display: ") + failed + " did not open; using " + driver.name +
                       (std::string(driver.name) == "software" ? " (slow)" : ""));
        }
        if (std::unique_ptr<Display> display = driver.open(config)) {
            return display;
        }
        failed = driver.name;
    }
    logError("display: no driver could open a display");
    return nullptr;
}

} // namespace engine
