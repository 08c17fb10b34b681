/*
 * Opens a display by trying the platform's drivers in their listed order and returning the first
 * that succeeds, or null when the size is not positive or none opens.
 */
#include "engine/display.h"

#include "engine/log.h"
#include "platform.h"

namespace engine {

std::unique_ptr<Display> Display::open(const DisplayConfig& config) {
    if (config.width <= 0 || config.height <= 0) {
        logError("display: bad size " + std::to_string(config.width) + "x" + std::to_string(config.height));
        return nullptr;
    }
    const char* failed = nullptr;
    for (const DisplayDriver& driver : platform::displayDrivers()) {
        if (!driver.accepts(config)) {
            continue;
        }
        if (failed != nullptr) {
            // Only a driver that accepted the configuration and then failed is named here; one
            // that declined it is passed over silently.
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
