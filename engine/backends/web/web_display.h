#pragma once

#include <memory>

#include "engine/display.h"

namespace engine::web {

// The page's canvas as the game's display: an SDL window on the browser video driver, backed by
// device pixels (CSS size × devicePixelRatio), drawn through SDL's renderer on WebGL.
//
// Input: every finger on the canvas is a touch of its own. The engine follows one touch at a
// time, so a finger that lands while another is down ends the earlier touch where that finger is
// and begins a new one: two fingers in quick succession are two presses. A mouse (a desktop
// browser) is a one-finger touch; keys go to the stage as on the desktop.
//
// `resizeToCss(width, height)` follows the page's layout: the page calls it (through the host)
// whenever the canvas's CSS size or the pixel ratio changes.
std::unique_ptr<Display> openCanvasDisplay(int cssWidth, int cssHeight);
void resizeCanvasDisplay(Display& display, int cssWidth, int cssHeight);

} // namespace engine::web
