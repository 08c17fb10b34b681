#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "engine/image_codec.h"
#include "platform.h"

namespace engine::sdl {
namespace {

// Copies a surface already in straight RGBA rows; one pass, no zero-fill first.
void copyRows(SDL_Surface* surface, DecodedPixels& out) {
    const size_t row = static_cast<size_t>(surface->w) * 4;
    const auto* pixels = static_cast<const uint8_t*>(surface->pixels);
    out.width = surface->w;
    out.height = surface->h;
    if (static_cast<size_t>(surface->pitch) == row) {
        out.rgba.assign(pixels, pixels + row * static_cast<size_t>(surface->h));
        return;
    }
    out.rgba.clear();
    out.rgba.reserve(row * static_cast<size_t>(surface->h));
    for (int y = 0; y < surface->h; ++y) {
        const uint8_t* start = pixels + static_cast<size_t>(y) * surface->pitch;
        out.rgba.insert(out.rgba.end(), start, start + row);
    }
}

// Converts a decoded surface to straight RGBA rows. PNG pages with alpha arrive in that format
// already and are copied once; anything else is converted first.
bool fromSurface(SDL_Surface* surface, DecodedPixels& out, std::string& error) {
    if (surface->format->format == SDL_PIXELFORMAT_RGBA32 && !SDL_MUSTLOCK(surface)) {
        copyRows(surface, out);
        SDL_FreeSurface(surface);
        return true;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surface);
    if (rgba == nullptr) {
        error = std::string("cannot convert: ") + SDL_GetError();
        return false;
    }
    SDL_LockSurface(rgba);
    copyRows(rgba, out);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return true;
}

class SdlImageCodec final : public ImageCodec {
public:
    // The decoders load on first use, which is not safe from two threads at once: load them now.
    SdlImageCodec() { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); }

    bool decodeFile(const std::string& path, DecodedPixels& out, std::string& error) override {
        SDL_Surface* surface = IMG_Load(path.c_str());
        if (surface == nullptr) {
            error = IMG_GetError();
            return false;
        }
        return fromSurface(surface, out, error);
    }

    bool decodeMemory(const unsigned char* data, size_t size, DecodedPixels& out,
                      std::string& error) override {
        SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
        SDL_Surface* surface = rw != nullptr ? IMG_Load_RW(rw, 1) : nullptr;
        if (surface == nullptr) {
            error = IMG_GetError();
            return false;
        }
        return fromSurface(surface, out, error);
    }

    bool save(const std::string& path, int width, int height, const uint8_t* rgba, bool jpeg,
              std::string& error) override {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), width, height,
                                                                  32, width * 4, SDL_PIXELFORMAT_RGBA32);
        if (surface == nullptr) {
            error = SDL_GetError();
            return false;
        }
        int rc = jpeg ? IMG_SaveJPG(surface, path.c_str(), 90) : IMG_SavePNG(surface, path.c_str());
        SDL_FreeSurface(surface);
        if (rc != 0) {
            error = IMG_GetError();
            return false;
        }
        return true;
    }
};

} // namespace
} // namespace engine::sdl

namespace engine::platform {

std::unique_ptr<ImageCodec> makeImageCodec() {
    return std::make_unique<sdl::SdlImageCodec>();
}

} // namespace engine::platform
