// Timestamps of the start-up's stages, for finding where the time to the first frame goes.
// Silent unless the environment has VEXBOLT_STARTUP_TRACE set (to anything but "0"): then each
// stage logs one line "startup: STAGE at T ms (+D ms)", T counted from the process's start.
#pragma once

namespace vexbolt::desktop {

// Notes that `stage` has just ended. Cheap when the trace is off.
void traceStartup(const char* stage);

} // namespace vexbolt::desktop
