#pragma once

#include "Services.h"

namespace vexbolt {

// The services of one run of the game, built by the shell and installed as the current set for
// as long as this object lives. A host (the desktop program, the browser page) holds one for its
// run and hands `services()` to what it starts; a test holds one per test. When it goes, its
// members end while it is still the current set (so what their destructors reach is still there),
// and then the set installed before it is current again (that set must still exist).
class InstalledServices {
public:
    InstalledServices();
    ~InstalledServices();
    InstalledServices(const InstalledServices&) = delete;
    InstalledServices& operator=(const InstalledServices&) = delete;

    Services& services() { return services_; }

private:
    Services services_;
    // Null: the process's own set.
    Services* previous_;
};

} // namespace vexbolt
