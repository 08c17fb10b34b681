#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"

namespace engine {

// A decoded picture in memory: straight (not premultiplied) RGBA, 8 bits a
// channel, rows from the top.
class Image : public RefCounted {
public:
    // Decodes a PNG or JPG file (path as given, not searched). Null and one log line on failure.
    static Image* createFromFile(const std::string& path);
    // Decodes PNG or JPG bytes held in memory. Null and one log line on failure.
    static Image* createFromData(const unsigned char* data, size_t size,
                                 std::string_view sourceName = "memory");
    // Wraps pixels; `rgba` must hold width * height * 4 bytes.
    static Image* create(int width, int height, std::vector<uint8_t> rgba);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    std::vector<uint8_t>& mutablePixels() { return pixels_; }
    // The pixel at column x, row y counted from the top; transparent black outside.
    Color4B pixelAt(int x, int y) const;

    // Writes the image as PNG, or as JPG when the name ends in .jpg or .jpeg
    // (quality 90). False and one log line on failure.
    bool saveToFile(const std::string& path) const;

private:
    Image() = default;

    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
};

} // namespace engine
