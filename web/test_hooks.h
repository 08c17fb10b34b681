#pragma once

#include <string>

namespace vexbolt::web {

// Turns the test state on (the page's "test" parameter); off, testState() answers "{}".
void enableTestHooks();

// The running game as a browser test sees it, as JSON: "screen" ("home", "play" or "other"),
// "login", "name", "gold", "best" (Normal's best score), "modal" (a dialog stands), "paused" (in
// the background); the canvas positions, as [x, y] fractions from the top left, of
// "enter"/"escape" (the buttons those keys would press now), on the home screen "play" and, while
// the mode panel shows, "normal"; on the play screen "ended", "score", "typed" (letters typed),
// "tutorial" (the first game's tutorial runs), "bomb" (while its bomb lesson waits for a tap),
// "share" (the game-over panel's share button, once it shows); for
// the oldest enemy with letters left its "word" and the letters typed of it ("at"), the next
// "letter" to type, the "key" to tap for it and "nextKey" (the key of the letter after it, when
// that shows too).
std::string testState();

} // namespace vexbolt::web
