/*
 * Reads image files or memory blocks into tightly packed RGBA rows, and writes such rows out as
 * PNG or JPEG, using SDL_image. Both decoding methods obtain a surface and pass it to one shared
 * conversion, which frees it. Saving goes the other way, wrapping the caller's pixels in a
 * temporary surface. Failures return false with the library's message in `error`.
 */
#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "engine/image_codec.h"
#include "platform.h"

namespace engine::sdl {
namespace {

// Converts a decoded surface to straight RGBA rows.
bool fromSurface(SDL_Surface* surface, DecodedPixels& out, std::string& error) {
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    // The input surface is owned by this function from here on and is freed even when the
    // conversion failed, so callers must not touch it again.
    SDL_FreeSurface(surface);
    if (rgba == nullptr) {
        error = std::string("cannot convert: ") + SDL_GetError();
        return false;
    }
    out.width = rgba->w;
    out.height = rgba->h;
    out.rgba.resize(static_cast<size_t>(rgba->w) * rgba->h * 4);
    SDL_LockSurface(rgba);
    // Copied row by row because SDL may pad its rows: a 3-pixel row holds 12 bytes of pixels,
    // while pitch can be larger. The output has no padding.
    for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(out.rgba.data() + static_cast<size_t>(y) * rgba->w * 4,
                    static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
                    static_cast<size_t>(rgba->w) * 4);
    }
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
        // Reads straight from `data` without copying it, so the block must stay valid until
        // decoding ends. A null pointer or zero size gives no stream and ends in the error path.
        SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
        // The 1 makes SDL_image close the stream, whether or not decoding works.
        SDL_Surface* surface = rw != nullptr ? IMG_Load_RW(rw, 1) : nullptr;
        if (surface == nullptr) {
            error = IMG_GetError();
            return false;
        }
        return fromSurface(surface, out, error);
    }

    bool save(const std::string& path, int width, int height, const uint8_t* rgba, bool jpeg,
              std::string& error) override {
        // The surface borrows the caller's pixels, with rows of exactly width * 4 bytes. The
        // const_cast is there for SDL's signature; saving only reads them, and freeing the surface
        // leaves them alone.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), width, height,
                                                                  32, width * 4, SDL_PIXELFORMAT_RGBA32);
        if (surface == nullptr) {
            error = SDL_GetError();
            return false;
        }
        // 90 is the JPEG quality out of 100. JPEG has no alpha channel, so transparency is kept
        // only by PNG.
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
