// SDL_mixer and SDL_image, loaded at their first use rather than with the program. Between them
// they pull in some twenty libraries (sound fonts, trackers, TIFF, WebP, ...) whose loading costs
// every start several milliseconds before main, while a headless run never plays a sound and
// only a screenshot or a picture that is not a PNG needs SDL_image. The functions of the two
// libraries the engine calls are defined here under their own names and forward to the library,
// opened by the first call; without it they fail the way the library reports a failure, with
// SDL_GetError saying that the library is missing.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <mutex>
#include <string>

namespace {

class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* name) : name_(name) {}
    // The library's `symbol`, or null when the library or the symbol is missing.
    void* find(const char* symbol) {
        std::call_once(opened_, [this] {
            handle_ = ::dlopen(name_, RTLD_NOW | RTLD_LOCAL);
            if (handle_ == nullptr) {
                const char* why = ::dlerror();
                problem_ = why != nullptr ? why : std::string(name_) + " could not be loaded";
            }
        });
        return handle_ != nullptr ? ::dlsym(handle_, symbol) : nullptr;
    }
    // Sets SDL's error to why the library could not be loaded.
    void tell() const { SDL_SetError("%s", problem_.empty() ? name_ : problem_.c_str()); }

private:
    const char* name_;
    std::once_flag opened_;
    void* handle_ = nullptr;
    std::string problem_;
};

LoadedLibrary& mixer() {
    static LoadedLibrary library("libSDL2_mixer-2.0.so.0");
    return library;
}

LoadedLibrary& image() {
    static LoadedLibrary library("libSDL2_image-2.0.so.0");
    return library;
}

} // namespace

// Each forwarder resolves its function once. `fallback` is what it answers without the library.
#define VEXBOLT_LOADED_CALL(library, name, fallback, ...)                                                    \
    static const auto real = reinterpret_cast<decltype(&name)>(library().find(#name));                       \
    if (real == nullptr) {                                                                                   \
        library().tell();                                                                                    \
        return fallback;                                                                                     \
    }                                                                                                        \
    return real(__VA_ARGS__)

#define VEXBOLT_LOADED_CALL_VOID(library, name, ...)                                                         \
    static const auto real = reinterpret_cast<decltype(&name)>(library().find(#name));                       \
    if (real != nullptr) {                                                                                   \
        real(__VA_ARGS__);                                                                                   \
    }

extern "C" {

int Mix_Init(int flags) {
    VEXBOLT_LOADED_CALL(mixer, Mix_Init, 0, flags);
}
void Mix_Quit(void) {
    VEXBOLT_LOADED_CALL_VOID(mixer, Mix_Quit);
}
int Mix_OpenAudio(int frequency, Uint16 format, int channels, int chunksize) {
    VEXBOLT_LOADED_CALL(mixer, Mix_OpenAudio, -1, frequency, format, channels, chunksize);
}
void Mix_CloseAudio(void) {
    VEXBOLT_LOADED_CALL_VOID(mixer, Mix_CloseAudio);
}
int Mix_QuerySpec(int* frequency, Uint16* format, int* channels) {
    VEXBOLT_LOADED_CALL(mixer, Mix_QuerySpec, 0, frequency, format, channels);
}
int Mix_AllocateChannels(int numchans) {
    VEXBOLT_LOADED_CALL(mixer, Mix_AllocateChannels, 0, numchans);
}
Mix_Chunk* Mix_LoadWAV(const char* file) {
    VEXBOLT_LOADED_CALL(mixer, Mix_LoadWAV, nullptr, file);
}
Mix_Music* Mix_LoadMUS(const char* file) {
    VEXBOLT_LOADED_CALL(mixer, Mix_LoadMUS, nullptr, file);
}
Mix_Chunk* Mix_QuickLoad_RAW(Uint8* mem, Uint32 len) {
    VEXBOLT_LOADED_CALL(mixer, Mix_QuickLoad_RAW, nullptr, mem, len);
}
void Mix_FreeChunk(Mix_Chunk* chunk) {
    VEXBOLT_LOADED_CALL_VOID(mixer, Mix_FreeChunk, chunk);
}
void Mix_FreeMusic(Mix_Music* music) {
    VEXBOLT_LOADED_CALL_VOID(mixer, Mix_FreeMusic, music);
}
int Mix_PlayChannel(int channel, Mix_Chunk* chunk, int loops) {
    VEXBOLT_LOADED_CALL(mixer, Mix_PlayChannel, -1, channel, chunk, loops);
}
int Mix_PlayMusic(Mix_Music* music, int loops) {
    VEXBOLT_LOADED_CALL(mixer, Mix_PlayMusic, -1, music, loops);
}
int Mix_HaltChannel(int channel) {
    VEXBOLT_LOADED_CALL(mixer, Mix_HaltChannel, 0, channel);
}
int Mix_HaltMusic(void) {
    VEXBOLT_LOADED_CALL(mixer, Mix_HaltMusic, 0);
}
void Mix_Pause(int channel) {
    VEXBOLT_LOADED_CALL_VOID(mixer, Mix_Pause, channel);
}
void Mix_Resume(int channel) {
    VEXBOLT_LOADED_CALL_VOID(mixer, Mix_Resume, channel);
}
void Mix_PauseMusic(void) {
    VEXBOLT_LOADED_CALL_VOID(mixer, Mix_PauseMusic);
}
void Mix_ResumeMusic(void) {
    VEXBOLT_LOADED_CALL_VOID(mixer, Mix_ResumeMusic);
}
int Mix_PausedMusic(void) {
    VEXBOLT_LOADED_CALL(mixer, Mix_PausedMusic, 0);
}
int Mix_Playing(int channel) {
    VEXBOLT_LOADED_CALL(mixer, Mix_Playing, 0, channel);
}
int Mix_PlayingMusic(void) {
    VEXBOLT_LOADED_CALL(mixer, Mix_PlayingMusic, 0);
}
int Mix_SetPanning(int channel, Uint8 left, Uint8 right) {
    VEXBOLT_LOADED_CALL(mixer, Mix_SetPanning, 0, channel, left, right);
}
int Mix_Volume(int channel, int volume) {
    VEXBOLT_LOADED_CALL(mixer, Mix_Volume, 0, channel, volume);
}

int IMG_Init(int flags) {
    VEXBOLT_LOADED_CALL(image, IMG_Init, 0, flags);
}
SDL_Surface* IMG_Load(const char* file) {
    VEXBOLT_LOADED_CALL(image, IMG_Load, nullptr, file);
}
SDL_Surface* IMG_Load_RW(SDL_RWops* src, int freesrc) {
    if (image().find("IMG_Load_RW") == nullptr && freesrc != 0 && src != nullptr) {
        SDL_RWclose(src); // the caller handed it over
    }
    VEXBOLT_LOADED_CALL(image, IMG_Load_RW, nullptr, src, freesrc);
}
int IMG_SavePNG(SDL_Surface* surface, const char* file) {
    VEXBOLT_LOADED_CALL(image, IMG_SavePNG, -1, surface, file);
}
int IMG_SaveJPG(SDL_Surface* surface, const char* file, int quality) {
    VEXBOLT_LOADED_CALL(image, IMG_SaveJPG, -1, surface, file, quality);
}

} // extern "C"
