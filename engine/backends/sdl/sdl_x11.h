#pragma once

#include <SDL.h>

namespace engine::sdl {

// False only for a window on an X11 display where no window manager runs (a bare X server such as
// Xvfb): then nothing acts on a full-screen request, nor moves or decorates the window. True on
// other platforms and whenever it cannot be told.
bool windowManagerRuns(SDL_Window* window);

} // namespace engine::sdl
