#include "sdl/sdl_display.h"
#include "sdl/sdl_x11.h"

#include <algorithm>
#include <string>

#include "engine/application.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/stage.h"
#include "platform.h"

namespace engine {

namespace sdl {

// Takes ownership of the handles; callers pass either a window or a surface and null for the
// other. ownsVideo is true when the caller started the video subsystem and the destructor has to
// end it.
SdlDisplay::SdlDisplay(SDL_Window* window, SDL_Surface* surface, SDL_Renderer* renderer, bool headless,
                       bool ownsVideo)
    : window_(window), surface_(surface), renderer_(std::make_unique<SdlRenderer>(renderer)),
      headless_(headless), ownsVideo_(ownsVideo) {}

SdlDisplay::~SdlDisplay() {
    // Reset by hand, because a member would otherwise outlive this body and the renderer would go
    // after the window or surface it draws on.
    renderer_.reset();
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
    if (surface_ != nullptr) {
        SDL_FreeSurface(surface_);
    }
    if (ownsVideo_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

void SdlDisplay::present() {
    // A display on a plain surface has no screen to show, so nothing happens for it here.
    if (surface_ == nullptr) {
        SDL_RenderPresent(renderer_->sdlRenderer());
        if (headless_) {
            // Nothing throttles an offscreen surface: without waiting for the frame to be drawn,
            // a software GL driver queues frame after frame and its memory grows without bound.
            // Reading one pixel back waits for it.
            uint32_t pixel = 0;
            SDL_Rect one{0, 0, 1, 1};
            SDL_RenderReadPixels(renderer_->sdlRenderer(), &one, SDL_PIXELFORMAT_RGBA32, &pixel, 4);
        }
    }
}

// Empty areas leave width and height as the caller set them. An area of 400 by 992 first gives w =
// 558, which is too wide, so the width becomes 400 and the height 711.
void fitPortrait(int areaWidth, int areaHeight, int& width, int& height) {
    if (areaWidth <= 0 || areaHeight <= 0) {
        return;
    }
    // 9:16, the shape the screens were drawn for, as large as the area allows.
    int h = areaHeight;
    int w = h * 9 / 16;
    if (w > areaWidth) {
        w = areaWidth;
        h = w * 16 / 9;
    }
    // The minimum of 16 wins over the area, which keeps a tiny area from giving a zero size.
    width = std::max(w, 16);
    height = std::max(h, 16);
}

KeyCode keyFromSdl(SDL_Keycode key) {
    switch (key) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        return KeyCode::Back;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return KeyCode::Enter;
    case SDLK_BACKSPACE:
        return KeyCode::Backspace;
    case SDLK_TAB:
        return KeyCode::Tab;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return KeyCode::Shift;
    case SDLK_LEFT:
        return KeyCode::Left;
    case SDLK_RIGHT:
        return KeyCode::Right;
    case SDLK_UP:
        return KeyCode::Up;
    case SDLK_DOWN:
        return KeyCode::Down;
    case SDLK_MENU:
        return KeyCode::Menu;
    default:
        break;
    }
    // For printable ASCII, SDL's key codes equal the unshifted character. The named keys handled
    // above must come first, and callers drop KeyCode::None.
    if (key >= 32 && key <= 126) {
        return keyForChar(static_cast<char>(key));
    }
    return KeyCode::None;
}

bool SdlDisplay::isFullScreen() const {
    return window_ != nullptr &&
           (coveringScreen_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0);
}

bool SdlDisplay::fullScreenIsManaged() const {
    // Without a window manager SDL would draw for the whole screen while the window stays where
    // it was.
    return windowManagerRuns(window_);
}

void SdlDisplay::setFullScreen(bool fullScreen) {
    if (window_ == nullptr || headless_ || fullScreen == isFullScreen()) {
        return;
    }
    if (coveringScreen_) {
        // Back to the window as it was.
        coveringScreen_ = false;
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        return;
    }
    if (fullScreen && !fullScreenIsManaged()) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) != 0) {
            logWarning(std::string("display: cannot switch full screen: ") + SDL_GetError());
            return;
        }
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        coveringScreen_ = true;
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
        SDL_RaiseWindow(window_);
        return;
    }
    if (SDL_SetWindowFullscreen(window_, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        logWarning(std::string("display: cannot switch full screen: ") + SDL_GetError());
    }
}

void SdlDisplay::toggleFullScreen() {
    setFullScreen(!isFullScreen());
}

// Drains the whole event queue. The handlers in events are optional, so each is tested before it
// is called.
void SdlDisplay::pumpEvents(Stage& stage, const DisplayEvents& events) {
    InputDispatcher& input = stage.getInput();
    // Mouse positions are in window units with y down, the design has y up. With a window 1280
    // high and a frame 640 high the scale is 2, so (100, 320) becomes (50, 480), before the
    // stage's own transform is undone.
    auto toDesign = [&](int x, int y) {
        const Size frame = stage.frameDesignSize();
        int w = 0, h = 0;
        if (window_ != nullptr) {
            SDL_GetWindowSize(window_, &w, &h);
        }
        // Without a window or a usable height, a scale of 1 avoids dividing by zero.
        float scale = h > 0 && frame.height > 0 ? static_cast<float>(h) / frame.height : 1.0f;
        Vec2 point(static_cast<float>(x) / scale, frame.height - static_cast<float>(y) / scale);
        return stage.designToFrame().inverted().apply(point);
    };
    // Only the net change over one pump is reported: SDL hides and shows a new
    // window while it sets it up, which must not look like a trip to the background.
    const bool wasBackground = background_;
    auto toBackground = [&](bool background) { background_ = background; };
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
        case SDL_QUIT:
            if (events.onQuit) {
                events.onQuit();
            }
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST:
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN:
                // The button release may go elsewhere once focus is lost, so the touch is
                // cancelled now; clearing mouseDown_ makes a late motion or release pass
                // unnoticed.
                if (mouseDown_) {
                    mouseDown_ = false;
                    input.touchCancelled();
                }
                toBackground(true);
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN:
                toBackground(false);
                break;
            case SDL_WINDOWEVENT_CLOSE:
                // SDL also sends SDL_QUIT when the last window closes, so onQuit has to bear being
                // called twice.
                if (events.onQuit) {
                    events.onQuit();
                }
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                // The stage takes the new pixel size first, so onResize already sees it.
                stage.resizeFrame(pixelSize());
                if (events.onResize) {
                    events.onResize();
                }
                break;
            case SDL_WINDOWEVENT_EXPOSED:
                // The window's contents may be lost when it is uncovered, so a still scene has to
                // be drawn again.
                stage.markDirty();
                break;
            default:
                break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            // mouseDown_ keeps one touch at a time: moves and releases count only after a press
            // seen here.
            if (event.button.button == SDL_BUTTON_LEFT && !mouseDown_) {
                mouseDown_ = true;
                input.touchBegan(toDesign(event.button.x, event.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown_) {
                input.touchMoved(toDesign(event.motion.x, event.motion.y));
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                input.touchEnded(toDesign(event.button.x, event.button.y));
            }
            break;
        case SDL_KEYDOWN:
            // F11 and Alt+Enter switch full screen; the game never sees them.
            if (event.key.keysym.sym == SDLK_F11 ||
                (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT) != 0)) {
                // Repeats are swallowed as well, so holding the key switches once instead of
                // flickering.
                if (event.key.repeat == 0) {
                    toggleFullScreen();
                }
                break;
            }
            // The game gets one press however long a key is held; SDL's repeats are dropped.
            if (event.key.repeat == 0) {
                if (KeyCode key = keyFromSdl(event.key.keysym.sym); key != KeyCode::None) {
                    input.keyPressed(key);
                }
            }
            break;
        case SDL_KEYUP:
            if (event.key.keysym.sym == SDLK_F11 ||
                (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT) != 0)) {
                break;
            }
            if (KeyCode key = keyFromSdl(event.key.keysym.sym); key != KeyCode::None) {
                input.keyReleased(key);
            }
            break;
        default:
            break;
        }
    }
    // Runs once the queue is empty, so any cancelled touch has been delivered before the handler
    // hears of the change.
    if (background_ != wasBackground) {
        const auto& handler = background_ ? events.onBackground : events.onForeground;
        if (handler) {
            handler();
        }
    }
}

} // namespace sdl

namespace platform {

std::unique_ptr<Display> openWindowDisplay(const DisplayConfig& config) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        logError(std::string("display: cannot start video: ") + SDL_GetError());
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    int width = config.width;
    int height = config.height;
    if (config.fitUsableArea) {
        SDL_Rect usable{};
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            // Room for the title bar and frame, which exist only once a window does: guess them.
            top = 40;
            bottom = left = right = 8;
            sdl::fitPortrait(usable.w - left - right, usable.h - top - bottom, width, height);
        }
    }
    // The window is made for OpenGL from the start when the GL renderer is wanted: SDL would
    // otherwise destroy the shown window and make another when that renderer starts (a window
    // that flashes and is gone, whose id a desktop tool may already hold). Without GL at all the
    // window is made without it and the software renderer draws.
    const std::string title = config.title.empty() ? applicationName() : config.title;
    const Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE;
    SDL_Window* window = nullptr;
    if (!config.softwareRenderer) {
        // SDL's renderer never tests depth or stencil; without those buffers a software GL driver
        // (a machine with no graphics card) sets each draw up more lightly, as in headless runs.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                  height, flags | SDL_WINDOW_OPENGL);
    }
    if (window == nullptr) {
        window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                  height, flags);
    }
    if (window == nullptr) {
        logError(std::string("display: cannot open a window: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_Renderer* renderer = nullptr;
    if (!config.softwareRenderer) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (renderer == nullptr) {
            logWarning(std::string("display: no accelerated renderer (") + SDL_GetError() +
                       "), using the software one");
        }
    }
    if (renderer == nullptr) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer == nullptr) {
        logError(std::string("display: cannot create a renderer: ") + SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    return std::make_unique<sdl::SdlDisplay>(window, nullptr, renderer, false, true);
}

} // namespace platform
} // namespace engine
