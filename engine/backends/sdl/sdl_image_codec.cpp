#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/files.h"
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

// PNG straight into the output rows through libpng's simplified reader, about a third faster
// than SDL_image, which decodes into a surface first (atlas pages are many megabytes). Only
// files the reader passes through unchanged take this way: 8-bit samples with no gamma,
// chromaticity or ICC profile to convert from. The others would be converted by it, so they go
// the SDL_image way (which keeps the samples as they are), as does anything that is no PNG.
enum class PngResult { Decoded, Failed, NotHandled };

uint32_t bigEndian32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// True for a PNG whose chunks before its pixels name no colour space to convert from.
bool isPlainPng(const unsigned char* data, size_t size) {
    if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        return false;
    }
    for (size_t at = 8; size - at >= 12;) {
        const uint32_t length = bigEndian32(data + at);
        const std::string_view type(reinterpret_cast<const char*>(data + at + 4), 4);
        if (type == "IDAT") {
            return true;
        }
        if (type == "gAMA" || type == "cHRM" || type == "iCCP" || length > size - at - 12) {
            return false;
        }
        at += 12 + length;
    }
    return false;
}

PngResult decodePng(const unsigned char* data, size_t size, DecodedPixels& out, std::string& error) {
    if (!isPlainPng(data, size)) {
        return PngResult::NotHandled;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, data, size) == 0) {
        error = image.message;
        png_image_free(&image);
        return PngResult::Failed;
    }
    if ((image.format & PNG_FORMAT_FLAG_LINEAR) != 0) {
        png_image_free(&image); // 16-bit samples
        return PngResult::NotHandled;
    }
    image.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) {
        error = image.message;
        png_image_free(&image);
        out = {};
        return PngResult::Failed;
    }
    png_image_free(&image);
    return PngResult::Decoded;
}

// The whole file; false when it cannot be read or is larger than any picture the game reads.
bool readFile(const std::string& path, std::vector<unsigned char>& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    unsigned char chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (out.size() + n > Files::kMaxReadBytes) {
            std::fclose(file);
            return false;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

class SdlImageCodec final : public ImageCodec {
public:
    // The decoders load on first use, which is not safe from two threads at once: load them now.
    SdlImageCodec() { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); }

    bool decodeFile(const std::string& path, DecodedPixels& out, std::string& error) override {
        std::vector<unsigned char> bytes;
        if (readFile(path, bytes)) {
            const PngResult result = decodePng(bytes.data(), bytes.size(), out, error);
            if (result != PngResult::NotHandled) {
                return result == PngResult::Decoded;
            }
        }
        SDL_Surface* surface = IMG_Load(path.c_str());
        if (surface == nullptr) {
            error = IMG_GetError();
            return false;
        }
        return fromSurface(surface, out, error);
    }

    bool decodeMemory(const unsigned char* data, size_t size, DecodedPixels& out,
                      std::string& error) override {
        const PngResult result = decodePng(data, size, out, error);
        if (result != PngResult::NotHandled) {
            return result == PngResult::Decoded;
        }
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
