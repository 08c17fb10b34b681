#include <cstdio>
#include <string>
#include <vector>

#include "app.h"
#include "engine/application.h"
#include "options.h"
#include "startup_trace.h"

int main(int argc, char** argv) {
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
