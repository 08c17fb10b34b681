/*
 * Holds RGBA images in memory and moves them to and from files through one shared codec. Loading
 * from a file or a byte buffer decodes into a temporary, then goes through create, which checks
 * the buffer size before an image exists. The codec is made on first use under a mutex. Codec
 * failures are logged and come back as null or false.
 */
#include "engine/image.h"

#include <cstring>
#include <mutex>

#include "engine/image_codec.h"
#include "engine/log.h"
#include "platform.h"

namespace engine {
namespace {

std::mutex& codecMutex() {
    // Allocated once and never deleted, so the mutex stays usable while other statics are
    // destroyed at exit.
    static auto* mutex = new std::mutex();
    return *mutex;
}

std::unique_ptr<ImageCodec>& installedCodec() {
    static auto* codec = new std::unique_ptr<ImageCodec>();
    return *codec;
}

// Only `text` is folded to lower case, so `suffix` must be lower case already: "A.JPG" matches
// ".jpg".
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

ImageCodec& imageCodec() {
    std::lock_guard<std::mutex> lock(codecMutex());
    if (!installedCodec()) {
        installedCodec() = platform::makeImageCodec();
    }
    return *installedCodec();
}

// The previous codec is destroyed here, so no reference returned earlier by imageCodec() may still
// be in use. After a null, the next imageCodec() call builds the platform codec again.
void setImageCodec(std::unique_ptr<ImageCodec> codec) {
    std::lock_guard<std::mutex> lock(codecMutex());
    installedCodec() = std::move(codec);
}

Image* Image::create(int width, int height, std::vector<uint8_t> rgba) {
    // A 2 x 3 image needs exactly 24 bytes. Widening to size_t first keeps the product from
    // overflowing int.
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
    DecodedPixels decoded;
    std::string error;
    if (!imageCodec().decodeFile(path, decoded, error)) {
        logError("image: cannot decode " + path + ": " + error);
        return nullptr;
    }
    return create(decoded.width, decoded.height, std::move(decoded.rgba));
}

Image* Image::createFromData(const unsigned char* data, size_t size, std::string_view sourceName) {
    if (data == nullptr || size == 0) {
        logError("image: no data in " + std::string(sourceName));
        return nullptr;
    }
    DecodedPixels decoded;
    std::string error;
    if (!imageCodec().decodeMemory(data, size, decoded, error)) {
        logError("image: cannot decode " + std::string(sourceName) + ": " + error);
        return nullptr;
    }
    return create(decoded.width, decoded.height, std::move(decoded.rgba));
}

Color4B Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return {0, 0, 0, 0};
    }
    // Rows follow one another, four bytes a pixel: with width 10, (3, 2) starts at byte (2 * 10 +
    // 3) * 4 = 92.
    const uint8_t* p = pixels_.data() + (static_cast<size_t>(y) * width_ + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

bool Image::saveToFile(const std::string& path) const {
    std::string error;
    if (!imageCodec().save(path, width_, height_, pixels_.data(),
                           endsWith(path, ".jpg") || endsWith(path, ".jpeg"), error)) {
        logError("image: cannot save " + path + ": " + error);
        return false;
    }
    return true;
}

} // namespace engine
