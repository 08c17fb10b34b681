#include <cstdio>
#include <string>
#include <vector>

#include "app.h"
#include "display_loop.h"
#include "engine/application.h"
#include "options.h"
#include "startup_trace.h"

int main(int argc, char** argv) {
    // Before anything else: a stop asked for while the program starts up is not lost.
    vexbolt::desktop::installStopHandler();
    vexbolt::desktop::traceStartup("main");
    engine::setApplicationName("vexbolt");
    std::vector<std::string> args(argv + 1, argv + argc);
    vexbolt::desktop::ParseResult parsed = vexbolt::desktop::parseOptions(args);
    if (!parsed.options) {
        std::fputs(parsed.message.c_str(), parsed.exitCode == 0 ? stdout : stderr);
        return parsed.exitCode;
    }
    return vexbolt::desktop::runApp(*parsed.options);
}
