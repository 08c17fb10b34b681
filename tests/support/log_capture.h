#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log.h"

namespace vexbolt::test {

// Catches the engine log while it lives: the lines at `lowest` or above are
// kept in `lines` (with their levels in `levels`) and nothing reaches stderr;
// lines below `lowest` are dropped. The destructor sends the log back to stderr.
// The log has one sink, so only one capture may live at a time.
class LogCapture {
public:
    explicit LogCapture(engine::LogLevel lowest = engine::LogLevel::Debug) {
        engine::setLogSink([this, lowest](engine::LogLevel level, std::string_view line) {
            if (level >= lowest) {
                std::lock_guard<std::mutex> lock(mutex_);
                lines.emplace_back(line);
                levels.push_back(level);
            }
        });
    }
    ~LogCapture() { engine::setLogSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The kept lines of exactly `level`, in order.
    std::vector<std::string> linesAt(engine::LogLevel level) const {
        std::vector<std::string> out;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (levels[i] == level) {
                out.push_back(lines[i]);
            }
        }
        return out;
    }

    std::vector<std::string> lines;
    std::vector<engine::LogLevel> levels;

private:
    std::mutex mutex_;
};

} // namespace vexbolt::test
