#include "engine/image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "engine/log.h"

namespace engine {
namespace {

// Converts a decoded surface to straight RGBA rows; null on failure.
Image* imageFromSurface(SDL_Surface* surface) {
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (rgba == nullptr) {
        return nullptr;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(rgba->w) * rgba->h * 4);
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(pixels.data() + static_cast<size_t>(y) * rgba->w * 4,
                    static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
                    static_cast<size_t>(rgba->w) * 4);
    }
    SDL_UnlockSurface(rgba);
    Image* image = Image::create(rgba->w, rgba->h, std::move(pixels));
    SDL_FreeSurface(rgba);
    return image;
}

bool endsWith(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (text.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != suffix[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

Image* Image::create(int width, int height, std::vector<uint8_t> rgba) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) {
        return nullptr;
    }
    Image* image = new Image();
    image->width_ = width;
    image->height_ = height;
    image->pixels_ = std::move(rgba);
    return autoreleased(image);
}

Image* Image::createFromFile(const std::string& path) {
    SDL_Surface* surface = IMG_Load(path.c_str());
    if (surface == nullptr) {
        logError("image: cannot decode " + path + ": " + IMG_GetError());
        return nullptr;
    }
    Image* image = imageFromSurface(surface);
    SDL_FreeSurface(surface);
    if (image == nullptr) {
        logError("image: cannot convert " + path);
    }
    return image;
}

Image* Image::createFromData(const unsigned char* data, size_t size, std::string_view sourceName) {
    if (data == nullptr || size == 0) {
        logError("image: no data in " + std::string(sourceName));
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    SDL_Surface* surface = rw != nullptr ? IMG_Load_RW(rw, 1) : nullptr;
    if (surface == nullptr) {
        logError("image: cannot decode " + std::string(sourceName) + ": " + IMG_GetError());
        return nullptr;
    }
    Image* image = imageFromSurface(surface);
    SDL_FreeSurface(surface);
    return image;
}

Color4B Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return {0, 0, 0, 0};
    }
    const uint8_t* p = pixels_.data() + (static_cast<size_t>(y) * width_ + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

bool Image::saveToFile(const std::string& path) const {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(pixels_.data()), width_, height_, 32, width_ * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) {
        logError("image: cannot save " + path + ": " + SDL_GetError());
        return false;
    }
    int rc;
    if (endsWith(path, ".jpg") || endsWith(path, ".jpeg")) {
        rc = IMG_SaveJPG(surface, path.c_str(), 90);
    } else {
        rc = IMG_SavePNG(surface, path.c_str());
    }
    SDL_FreeSurface(surface);
    if (rc != 0) {
        logError("image: cannot save " + path + ": " + IMG_GetError());
        return false;
    }
    return true;
}

} // namespace engine
