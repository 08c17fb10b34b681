#pragma once

namespace vexbolt::test {

// Puts every process-wide object of the engine and the game back as a fresh process has it:
// no running scene, no timers, no pending requests, no manager, no installed settings, clock,
// server, audio, atlases or store, the default file paths. The test listener calls it after every
// test, so a test starts from a fresh world without resetting anything by hand; a test that
// simulates a restart mid-test resets the one manager it restarts.
void resetWorld();

// What quitting the program forgets, for a test that restarts it midway: every manager, the
// installed game settings and the settings store, so each loads again from the data folder when
// next used. The stage, the file paths, the clock, the game server, the audio, the installed
// in-app store and the host bridge a test set up all stay; the caller handles the scene.
void forgetLoadedState();

} // namespace vexbolt::test
