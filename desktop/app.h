#pragma once

#include "options.h"

namespace vexbolt::desktop {

// Runs the program as the options say; returns the process exit code.
int runApp(const Options& options);

} // namespace vexbolt::desktop
