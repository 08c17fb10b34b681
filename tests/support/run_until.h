#pragma once

#include <functional>

#include "engine/stage.h"

namespace vexbolt::test {

// Runs `frame` until `done` holds (asked before every frame) or `seconds` of the stage's virtual
// time have passed; true when `done` held. `frame` is one frame as the caller's program runs it
// (waiting for requests, reading the keyboard, ...) and must move the stage's clock on.
inline bool runUntil(const std::function<bool()>& done, double seconds, const std::function<void()>& frame) {
    const double end = engine::Stage::instance().getTotalTime() + seconds;
    while (!done()) {
        if (engine::Stage::instance().getTotalTime() >= end) {
            return false;
        }
        frame();
    }
    return true;
}

} // namespace vexbolt::test
