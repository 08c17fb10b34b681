// What the SDL backend asks of X11 directly. Kept apart because the X headers define macros
// (None, Bool, Status) that collide with the engine's names. libX11 is looked up at run time, as
// SDL itself does, so nothing links against it.
#include "sdl/sdl_x11.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace engine::sdl {

bool windowManagerRuns(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return true;
    }
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return true;
    }
    auto internAtom = reinterpret_cast<decltype(&XInternAtom)>(dlsym(library, "XInternAtom"));
    auto getProperty = reinterpret_cast<decltype(&XGetWindowProperty)>(dlsym(library, "XGetWindowProperty"));
    auto rootOf = reinterpret_cast<decltype(&XDefaultRootWindow)>(dlsym(library, "XDefaultRootWindow"));
    auto release = reinterpret_cast<decltype(&XFree)>(dlsym(library, "XFree"));
    bool runs = true;
    if (internAtom != nullptr && getProperty != nullptr && rootOf != nullptr && release != nullptr) {
        // A window manager keeps its check window named on the root window.
        Display* display = info.info.x11.display;
        const Atom check = internAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
        runs = false;
        if (check != None) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (getProperty(display, rootOf(display), check, 0, 1, False, AnyPropertyType, &type, &format,
                            &count, &after, &data) == Success) {
                runs = data != nullptr && count > 0;
            }
            if (data != nullptr) {
                release(data);
            }
        }
    }
    dlclose(library);
    return runs;
#else
    (void)window;
    return true;
#endif
}

} // namespace engine::sdl
