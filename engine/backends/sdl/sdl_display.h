#pragma once

#include <SDL.h>

#include <memory>

#include "engine/display.h"
#include "engine/input.h"
#include "sdl/sdl_renderer.h"

namespace engine::sdl {

// A display made of an SDL window (shown, or on the offscreen video driver) or
// of a plain surface (the software fallback), and its renderer.
class SdlDisplay final : public Display {
public:
    // Takes over all three; `window` or `surface` may be null.
    SdlDisplay(SDL_Window* window, SDL_Surface* surface, SDL_Renderer* renderer, bool headless,
               bool ownsVideo);
    ~SdlDisplay() override;

    Renderer& renderer() override { return *renderer_; }
    Size pixelSize() const override { return renderer_->outputSize(); }
    bool isHeadless() const override { return headless_; }
    void* nativeRenderer() const override { return renderer_->sdlRenderer(); }
    void present() override;
    void pumpEvents(Stage& stage, const DisplayEvents& events) override;
    bool isFullScreen() const override;
    void setFullScreen(bool fullScreen) override;

private:
    void toggleFullScreen();
    // True when something acts on a full-screen request (a window manager, or a platform without
    // one); false on X11 with no window manager, where the window must cover the screen itself.
    bool fullScreenIsManaged() const;

    SDL_Window* window_;
    SDL_Surface* surface_;
    std::unique_ptr<SdlRenderer> renderer_;
    bool headless_;
    bool ownsVideo_;
    bool background_ = false;
    bool mouseDown_ = false;
    // Full screen made by moving a borderless window over the display, and the window's place and
    // size before, given back on leaving.
    bool coveringScreen_ = false;
    SDL_Rect windowed_{};
};

// The largest 9:16 portrait size that fits `areaWidth` x `areaHeight` pixels; leaves `width` and
// `height` as they are when the area is empty.
void fitPortrait(int areaWidth, int areaHeight, int& width, int& height);

// The SDL key code as an engine key (KeyCode::None for keys the game ignores).
KeyCode keyFromSdl(SDL_Keycode key);

} // namespace engine::sdl
