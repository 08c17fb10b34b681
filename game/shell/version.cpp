/*
 * Returns the program's version text, which VEXBOLT_VERSION supplies at compile time.
 */
#include "shell/version.h"

namespace vexbolt {

const char* gameVersion() {
    return VEXBOLT_VERSION;
}

} // namespace vexbolt
