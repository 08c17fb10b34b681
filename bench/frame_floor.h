// Shared by the drawing benchmarks: waiting for a frame to be drawn, and timing
// our drawing against its floor (the same work sent by bare SDL calls) so that
// the load of the machine weighs on both alike.
#pragma once

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>

namespace bench {

// One frame at 60 frames a second, in milliseconds.
constexpr double kFrameBudgetMs = 1000.0 / 60.0;

// Waits for the frame to be drawn (llvmpipe works asynchronously).
inline void finishFrame(SDL_Renderer* sdl) {
    uint32_t pixel = 0;
    SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(sdl, &one, SDL_PIXELFORMAT_RGBA32, &pixel, 4);
    benchmark::DoNotOptimize(pixel);
}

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
