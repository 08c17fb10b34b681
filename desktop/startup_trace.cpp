/*
 * Logs how long the start-up has taken each time a stage ends, counted from the process's start
 * and from the previous report. The environment is read once, on the first call, and the result
 * stays in one static Trace. When tracing is on, every report moves lastMs forward for the next.
 * Times come from the boot clock because the kernel gives the process's start on that clock.
 */
#include "startup_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/log.h"

namespace vexbolt::desktop {
namespace {

double nowMs(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The process's start on the boot clock, in milliseconds (field 22 of /proc/self/stat, in clock
// ticks); now when it cannot be read.
double processStartMs() {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name (field 2) may hold spaces: count fields after its closing parenthesis.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return nowMs(CLOCK_BOOTTIME);
    }
    const char* p = text.c_str() + close + 1;
    // p starts at the space before field 3, and each pass moves it to the space before the next
    // field. After 19 passes it stands before field 22, and strtod skips that space.
    for (int field = 3; field < 22 && *p != '\0'; ++field) {
        p = std::strchr(p + 1, ' ');
        if (p == nullptr) {
            return nowMs(CLOCK_BOOTTIME);
        }
    }
    const double ticks = std::strtod(p, nullptr);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    // At 100 ticks a second, 12345 ticks are 123450 ms.
    return perSecond > 0 ? ticks * 1000.0 / static_cast<double>(perSecond) : nowMs(CLOCK_BOOTTIME);
}

struct Trace {
    bool on = false;
    double startMs = 0;
    double lastMs = 0;
};

Trace& trace() {
    static Trace t = [] {
        Trace made;
        const char* value = std::getenv("VEXBOLT_STARTUP_TRACE");
        made.on = value != nullptr && std::strcmp(value, "0") != 0;
        if (made.on) {
            made.startMs = processStartMs();
            made.lastMs = made.startMs;
        }
        return made;
    }();
    return t;
}

} // namespace

void traceStartup(const char* stage) {
    Trace& t = trace();
    if (!t.on) {
        return;
    }
    const double now = nowMs(CLOCK_BOOTTIME);
    char line[160];
    std::snprintf(line, sizeof line, "startup: %s at %.1f ms (+%.1f ms)", stage, now - t.startMs,
                  now - t.lastMs);
    t.lastMs = now;
    engine::logInfo(line);
}

} // namespace vexbolt::desktop
