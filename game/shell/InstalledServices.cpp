#include "shell/InstalledServices.h"

namespace vexbolt {

InstalledServices::InstalledServices() {
    Services::install(&services_);
}

InstalledServices::~InstalledServices() {
    services_.clear();
    if (Services::isInstalled(&services_)) {
        Services::install(nullptr);
    }
}

} // namespace vexbolt
