#include <dlfcn.h>

#include "engine/application.h"
#include "engine/log.h"
#include "platform.h"
#include "sdl/sdl_display.h"

namespace engine::platform {
namespace {

// Sanitizer builds only: the GL stack is loaded for good, so the leak checker
// can still name the driver libraries at exit (their process-wide caches are
// listed in tests/lsan.supp) after SDL has closed them.
void pinGlLibraries() {
#if defined(__SANITIZE_ADDRESS__)
    static bool pinned = false;
    if (pinned) {
        return;
    }
    pinned = true;
    for (const char* library : {"libEGL.so.1", "libEGL_mesa.so.0", "libGLESv2.so.2", "libglapi.so.0",
                                "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
        dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
#endif
}

} // namespace

std::unique_ptr<Display> openSoftwareDisplay(const DisplayConfig& config) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, config.width, config.height, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = surface != nullptr ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (renderer == nullptr) {
        logError(std::string("display: cannot create the software renderer: ") + SDL_GetError());
        if (surface != nullptr) {
            SDL_FreeSurface(surface);
        }
        return nullptr;
    }
    return std::make_unique<sdl::SdlDisplay>(nullptr, surface, renderer, true, false);
}

std::unique_ptr<Display> openOffscreenDisplay(const DisplayConfig& config) {
    // The offscreen driver needs no display server; the GLES2 renderer draws
    // through EGL into a pbuffer (llvmpipe on machines without a GPU). Hints
    // must be in place before the video subsystem starts.
    pinGlLibraries();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
    // Asking for a driver by name turns SDL's own batching off unless asked for.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::string why;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("no offscreen video: ") + SDL_GetError();
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        // SDL's renderer never tests depth or stencil. Without those buffers the software GL
        // driver sets each draw up more lightly (no clipping against the frame, screen-aligned
        // rectangles without edge tests): a busy play frame draws about a fifth faster, with the
        // same pixels.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        window = SDL_CreateWindow(applicationName().c_str(), 0, 0, config.width, config.height,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window == nullptr) {
            why = std::string("no EGL window: ") + SDL_GetError();
        } else {
            renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
            if (renderer == nullptr) {
                why = std::string("no OpenGL ES 2 renderer: ") + SDL_GetError();
            }
        }
    }
    if (renderer != nullptr) {
        return std::make_unique<sdl::SdlDisplay>(window, nullptr, renderer, true, true);
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    logWarning("display: " + why);
    return nullptr;
}

} // namespace engine::platform
