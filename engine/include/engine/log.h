#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

// Writes one line to standard error (or the installed sink), prefixed with the level.
void log(LogLevel level, std::string_view message);
inline void logInfo(std::string_view message) {
    log(LogLevel::Info, message);
}
inline void logWarning(std::string_view message) {
    log(LogLevel::Warning, message);
}
inline void logError(std::string_view message) {
    log(LogLevel::Error, message);
}

// One message from pieces of text, appended in order into one string. It allocates once, and GCC
// 12's optimiser warns falsely (-Warray-bounds) on the temporaries of `std::string(a) + b` chains.
template <typename... Pieces> std::string joinText(const Pieces&... pieces) {
    std::string out;
    out.reserve((std::string_view(pieces).size() + ...));
    (out.append(std::string_view(pieces)), ...);
    return out;
}

// Replaces the sink (tests capture lines with it); an empty function restores stderr.
using LogSink = std::function<void(LogLevel, std::string_view)>;
void setLogSink(LogSink sink);
// Lines below this level are dropped. Default: Info.
void setLogLevel(LogLevel level);

} // namespace engine
