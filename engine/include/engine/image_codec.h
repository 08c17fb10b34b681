#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Straight RGBA pixels, rows from the top, as a codec hands them over.
struct DecodedPixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// Reads and writes PNG and JPG. Implemented by a backend; `Image` goes through it.
// Decoding may run on several threads at once (atlas pages decode in parallel).
class ImageCodec {
public:
    virtual ~ImageCodec() = default;
    // False with `error` set when the file or bytes are no picture it can read.
    virtual bool decodeFile(const std::string& path, DecodedPixels& out, std::string& error) = 0;
    virtual bool decodeMemory(const unsigned char* data, size_t size, DecodedPixels& out,
                              std::string& error) = 0;
    // Writes PNG, or JPG (quality 90) when `jpeg`.
    virtual bool save(const std::string& path, int width, int height, const uint8_t* rgba, bool jpeg,
                      std::string& error) = 0;
};

// The codec in use: the backend's own until one is installed.
ImageCodec& imageCodec();
void setImageCodec(std::unique_ptr<ImageCodec> codec);

} // namespace engine
