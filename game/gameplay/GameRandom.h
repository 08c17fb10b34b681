#pragma once

#include <cstdint>

namespace vexbolt {

// The game's one source of random numbers: a PCG32 generator (64-bit state,
// uniformly distributed 32-bit outputs). Every draw of the game goes through
// `GameRandom::shared()`, so `--seed N` makes a whole game reproducible. Ranges
// are taken by reducing a draw modulo the range, as the game's odds are stated.
class GameRandom {
public:
    explicit GameRandom(uint64_t seed);

    // Restarts the sequence from `seed`; the same seed gives the same draws.
    void seed(uint64_t seed);
    // The next uniformly distributed 32-bit number.
    uint32_t next();
    // next() % range; 0 when `range` is 0.
    uint32_t nextBelow(uint32_t range);

    // The process-wide generator. Seeded from the system's entropy on first use
    // unless `shared().seed(n)` was called (the desktop's `--seed`).
    static GameRandom& shared();

private:
    uint64_t state_ = 0;
    uint64_t increment_ = 0;
};

} // namespace vexbolt
