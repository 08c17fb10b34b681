/*
 * Drops messages below a minimum level and hands the rest to an installed sink or, when none is
 * set, formats them to stderr. One mutex covers both calling and replacing the sink.
 */
#include "engine/log.h"

#include "engine/application.h"

#include <cstdio>
#include <mutex>

namespace engine {
namespace {

// A function-local static is built on first use, so logging also works during other files' static
// initialization.
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
LogSink& sink() {
    static LogSink s;
    return s;
}
LogLevel gMinLevel = LogLevel::Info;

const char* levelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return "debug";
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "?";
}

} // namespace

void log(LogLevel level, std::string_view message) {
    if (level < gMinLevel) {
        return;
    }
    std::lock_guard<std::mutex> lock(sinkMutex());
    if (sink()) {
        // The sink runs with this non-recursive mutex held, so it must not log or call setLogSink
        // itself.
        sink()(level, message);
        return;
    }
    std::fprintf(stderr, "[%s %s] %.*s\n", applicationName().c_str(), levelName(level),
                 static_cast<int>(message.size()), message.data());
}

void setLogSink(LogSink newSink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    sink() = std::move(newSink);
}

void setLogLevel(LogLevel level) {
    gMinLevel = level;
}

} // namespace engine
