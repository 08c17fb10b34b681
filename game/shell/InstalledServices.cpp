/*
 * Makes its own services current, then brings the earlier set back.
 */
#include "shell/InstalledServices.h"

namespace vexbolt {

InstalledServices::InstalledServices() : previous_(Services::install(&services_)) {}

InstalledServices::~InstalledServices() {
    services_.clear();
    // A set installed since stays current.
    if (Services::isInstalled(&services_)) {
        Services::install(previous_);
    }
}

} // namespace vexbolt
