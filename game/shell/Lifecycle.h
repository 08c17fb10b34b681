#pragma once

namespace vexbolt {

// The platform tells the shell the app came back to the foreground. Posts `notify::kPauseToGame`
// (the play screen opens its pause overlay), then `notify::kRefreshToGame` (the screens re-base
// their energy clock).
void applicationWillEnterForeground();

} // namespace vexbolt
