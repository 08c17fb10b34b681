#pragma once

namespace vexbolt::test {

// Puts every process-wide object of the engine and the game back as a fresh process has it:
// no running scene, no timers, no pending requests, no manager, no installed settings, clock,
// server, audio, atlases or store, the default file paths. The test listener calls it after every
// test, so a test starts from a fresh world without resetting anything by hand; a test that
// simulates a restart mid-test resets the one manager it restarts.
void resetWorld();

} // namespace vexbolt::test
