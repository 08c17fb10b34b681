// Timing a piece of work against its floor (the same essential work with the least machinery)
// in one run, each iteration running both in an order that alternates, so that the load of the
// machine weighs on both alike.
#pragma once

#include <chrono>

namespace bench {

// Runs `ours` and `floor` once each, in an order that alternates with `iteration`,
// and adds their times in milliseconds to `oursMs` and `floorMs`.
template <class Ours, class Floor>
void timeAgainstFloor(long iteration, Ours&& ours, Floor&& floor, double& oursMs, double& floorMs) {
    using Clock = std::chrono::steady_clock;
    auto timed = [](auto&& draw) {
        auto t0 = Clock::now();
        draw();
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    if (iteration % 2 == 0) {
        oursMs += timed(ours);
        floorMs += timed(floor);
    } else {
        floorMs += timed(floor);
        oursMs += timed(ours);
    }
}

} // namespace bench
