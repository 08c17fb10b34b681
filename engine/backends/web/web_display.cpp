/*
 * Opens an SDL window on the page's canvas and presents it to the engine as a display. Drawing,
 * pixel size and presenting are forwarded to an inner SDL display built on the same window and
 * renderer, while events are handled here. Each pump drains SDL's queue and turns fingers and the
 * left mouse button into one touch stream in design space, so the stage sees at most one touch
 * down at a time. A resize only changes the SDL window; the stage learns of it from the size event
 * that a later pump reads.
 */
#include "web/web_display.h"

#include <SDL.h>

#include <string>

#include "engine/input.h"
#include "engine/log.h"
#include "engine/stage.h"
#include "sdl/sdl_display.h"

namespace engine::web {

namespace {

class CanvasDisplay final : public Display {
public:
    CanvasDisplay(SDL_Window* window, SDL_Renderer* renderer)
        : window_(window), inner_(std::make_unique<sdl::SdlDisplay>(window, nullptr, renderer, false, true)) {
    }

    Renderer& renderer() override { return inner_->renderer(); }
    Size pixelSize() const override { return inner_->pixelSize(); }
    bool isHeadless() const override { return false; }
    void* nativeRenderer() const override { return inner_->nativeRenderer(); }
    void present() override { inner_->present(); }
    void pumpEvents(Stage& stage, const DisplayEvents& events) override;

    void resize(int cssWidth, int cssHeight) { SDL_SetWindowSize(window_, cssWidth, cssHeight); }

private:
    // A point of the canvas, as fractions of its size (SDL's finger coordinates), in design space.
    Vec2 toDesign(Stage& stage, float fx, float fy) const {
        // Fractions are scaled by device pixels and y is flipped, because SDL counts down from the
        // top and the frame counts up from the bottom. On an 800 × 600 pixel canvas, (0.25, 0.25)
        // becomes (200, 450) before the inverse transform takes it to design space.
        const Size pixels = pixelSize();
        Vec2 point(fx * pixels.width, pixels.height - fy * pixels.height);
        return stage.designToFrame().inverted().apply(point);
    }
    void begin(Stage& stage, SDL_FingerID finger, float fx, float fy) {
        InputDispatcher& input = stage.getInput();
        if (touching_) {
            input.touchEnded(last_); // the earlier finger's press ends where it is
        }
        // From here the earlier finger no longer matches finger_, so its later motion and release
        // are ignored and its touch cannot end twice.
        touching_ = true;
        finger_ = finger;
        last_ = toDesign(stage, fx, fy);
        input.touchBegan(last_);
    }
    void move(Stage& stage, SDL_FingerID finger, float fx, float fy) {
        if (touching_ && finger == finger_) {
            last_ = toDesign(stage, fx, fy);
            stage.getInput().touchMoved(last_);
        }
    }
    void end(Stage& stage, SDL_FingerID finger, float fx, float fy) {
        if (touching_ && finger == finger_) {
            touching_ = false;
            last_ = toDesign(stage, fx, fy);
            stage.getInput().touchEnded(last_);
        }
    }

    SDL_Window* window_;
    std::unique_ptr<sdl::SdlDisplay> inner_;
    // The one live touch: finger_ and last_ mean something only while touching_ is true. last_ is
    // kept because a second finger's event does not carry the first one's position.
    bool touching_ = false;
    SDL_FingerID finger_ = 0;
    Vec2 last_;
};

// The mouse's own finger id: SDL's touch ids are never negative.
constexpr SDL_FingerID kMouseFinger = -2;

void CanvasDisplay::pumpEvents(Stage& stage, const DisplayEvents& events) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
        case SDL_QUIT:
            if (events.onQuit) {
                events.onQuit();
            }
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                event.window.event == SDL_WINDOWEVENT_RESIZED) {
                // The size is asked for in device pixels; the event's own numbers are in window
                // units, which differ on a high-density screen.
                stage.resizeFrame(pixelSize());
                if (events.onResize) {
                    events.onResize();
                }
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                stage.markDirty();
            }
            break;
        case SDL_FINGERDOWN:
            begin(stage, event.tfinger.fingerId, event.tfinger.x, event.tfinger.y);
            break;
        case SDL_FINGERMOTION:
            move(stage, event.tfinger.fingerId, event.tfinger.x, event.tfinger.y);
            break;
        case SDL_FINGERUP:
            end(stage, event.tfinger.fingerId, event.tfinger.x, event.tfinger.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION: {
            // Both structs keep `which` at the same place in the event union, so this test holds
            // for buttons and motion alike.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.motion.which == SDL_TOUCH_MOUSEID) {
                break; // a finger, already handled as one
            }
            int w = 0, h = 0;
            // Mouse positions are in window units, so they are divided by the window size, not by
            // pixelSize(): x = 100 in a window 400 wide gives 0.25.
            SDL_GetWindowSize(window_, &w, &h);
            if (w <= 0 || h <= 0) {
                break;
            }
            if (event.type == SDL_MOUSEMOTION) {
                // Hovering with no button down reaches move() too, which drops it because no touch
                // of kMouseFinger is live.
                move(stage, kMouseFinger, static_cast<float>(event.motion.x) / w,
                     static_cast<float>(event.motion.y) / h);
            } else if (event.button.button == SDL_BUTTON_LEFT) {
                const float fx = static_cast<float>(event.button.x) / w;
                const float fy = static_cast<float>(event.button.y) / h;
                if (event.type == SDL_MOUSEBUTTONDOWN) {
                    begin(stage, kMouseFinger, fx, fy);
                } else {
                    end(stage, kMouseFinger, fx, fy);
                }
            }
            break;
        }
        case SDL_KEYDOWN:
            // A held key repeats its down event; only the first counts, so one press gives one
            // keyPressed.
            if (event.key.repeat == 0) {
                if (KeyCode key = sdl::keyFromSdl(event.key.keysym.sym); key != KeyCode::None) {
                    stage.getInput().keyPressed(key);
                }
            }
            break;
        case SDL_KEYUP:
            if (KeyCode key = sdl::keyFromSdl(event.key.keysym.sym); key != KeyCode::None) {
                stage.getInput().keyReleased(key);
            }
            break;
        default:
            break;
        }
    }
}

} // namespace

std::unique_ptr<Display> openCanvasDisplay(int cssWidth, int cssHeight) {
    // Fingers are reported as fingers only; the page's own text input never starts.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // Otherwise a mouse press could also arrive as a finger and begin a second touch beside the
    // kMouseFinger one.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        logError(std::string("display: cannot start video: ") + SDL_GetError());
        return nullptr;
    }
    // Must follow the video start, which can itself switch text input on.
    SDL_StopTextInput();
    SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, cssWidth,
                                          cssHeight, SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        logError(std::string("display: cannot use the canvas: ") + SDL_GetError());
        return nullptr;
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) {
        logWarning(std::string("display: no WebGL renderer (") + SDL_GetError() +
                   "), using the software one");
        // The warning above reads SDL_GetError() first, since this second attempt may replace the
        // message.
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer == nullptr) {
        logError(std::string("display: cannot create a renderer: ") + SDL_GetError());
        // No display exists yet to take the window over, so it is destroyed here.
        SDL_DestroyWindow(window);
        return nullptr;
    }
    return std::make_unique<CanvasDisplay>(window, renderer);
}

void resizeCanvasDisplay(Display& display, int cssWidth, int cssHeight) {
    // The cast is unchecked: `display` must come from openCanvasDisplay.
    static_cast<CanvasDisplay&>(display).resize(cssWidth, cssHeight);
}

} // namespace engine::web
