#pragma once

namespace vexbolt::test {

// Puts every process-wide object of the engine and the game back as a fresh process has it:
// no running scene, no timers, no pending requests, a fresh set of the game's services (no
// manager, no installed settings, clock, server or store), no audio or atlases, the default file
// paths. The test listener calls it after every test, so a test starts from a fresh world without
// resetting anything by hand; a test that simulates a restart mid-test ends the one member of the
// services it restarts (`Services::current().slots`, or `restartProfile`).
void resetWorld();

// What quitting the program forgets, for a test that restarts it midway: every member of the
// services in use (the managers and the installed game settings; the set itself stays) and the
// settings store, so each loads again from the data folder when next used. The stage, the file paths, the
// clock, the game server, the audio, the installed in-app store and the host bridge a test set up all stay,
// and so does the content flag; the caller handles the scene.
void forgetLoadedState();

// A restart of the profile alone: the current services forget the profile and its score books, so
// both load again from the settings store when next used.
void restartProfile();

// The installed game settings forgotten: the next use loads them from the resource root again.
void forgetGameSettings();

} // namespace vexbolt::test
