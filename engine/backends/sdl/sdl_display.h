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

private:
    SDL_Window* window_;
    SDL_Surface* surface_;
    std::unique_ptr<SdlRenderer> renderer_;
    bool headless_;
    bool ownsVideo_;
    bool background_ = false;
    bool mouseDown_ = false;
};

// The SDL key code as an engine key (KeyCode::None for keys the game ignores).
KeyCode keyFromSdl(SDL_Keycode key);

std::unique_ptr<Display> openWindowDisplay(const DisplayConfig& config);

} // namespace engine::sdl

namespace engine::headless {
// SDL's offscreen video driver with the OpenGL ES 2 renderer on EGL; SDL's
// software renderer on a plain surface when that fails (one log line).
std::unique_ptr<Display> openOffscreenDisplay(const DisplayConfig& config);
// A software renderer on a plain surface: no video driver at all.
std::unique_ptr<Display> openSoftwareDisplay(const DisplayConfig& config);
} // namespace engine::headless
