/*
 * Checks that images survive saving and loading, that PNGs of many kinds decode to known samples,
 * that bad input gives null, and that the texture cache preloads files. The decoding cases use
 * PNGs put together byte by byte, so the encoder and decoder cannot hide a shared misreading of
 * the format from them. The cache is a single instance for the process, so its test uses files in
 * a folder of its own and clears up at the end.
 */
#include "engine/image.h"

#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/texture.h"
#include "log_capture.h"
#include "test_paths.h"

using namespace engine;

namespace {

// Red reaches 230 and green 225, so neither wraps around in its byte. The right half has alpha
// 128, which the PNG must keep; the smooth ramps lose little in a JPEG.
RefPtr<Image> gradient() {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 24; ++x) {
            pixels.insert(pixels.end(), {static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y * 15), 90,
                                         static_cast<uint8_t>(x < 12 ? 255 : 128)});
        }
    }
    return RefPtr<Image>(Image::create(24, 16, std::move(pixels)));
}

TEST(ImageTest, PngRoundTripIsExactAndJpgIsClose) {
    vexbolt::test::TempDir dir;
    RefPtr<Image> original = gradient();
    ASSERT_TRUE(original->saveToFile(dir.file("g.png")));
    RefPtr<Image> png = Image::createFromFile(dir.file("g.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->pixels(), original->pixels());

    // The capital letters are deliberate: the extension picks the format and must do so in either
    // case.
    ASSERT_TRUE(original->saveToFile(dir.file("g.JPG")));
    std::string bytes = vexbolt::test::readFile(dir.file("g.JPG"));
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF); // a JPEG, not a PNG named .JPG
    RefPtr<Image> jpg =
        Image::createFromData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), "g.JPG");
    ASSERT_TRUE(jpg);
    EXPECT_EQ(jpg->width(), 24);
    // Taken from the opaque half, where the original is (50, 75, 90, 255). JPEG stores no alpha,
    // so the decoded pixel has to come back opaque.
    Color4B a = original->pixelAt(5, 5), b = jpg->pixelAt(5, 5);
    EXPECT_NEAR(a.r, b.r, 12);
    EXPECT_NEAR(a.g, b.g, 12);
    EXPECT_EQ(b.a, 255);
}

// A PNG built by hand: the rows unfiltered in one stored deflate block, so every kind of file
// can be written without an encoder. `extra` chunks go between IHDR and IDAT.
struct Chunk {
    std::string type;
    std::string data;
};

// The CRC-32 that closes each PNG chunk, worked out bit by bit without a table.
uint32_t crc32Of(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) {
            // `0u - (crc & 1u)` is all ones if the lowest bit is set and 0 if not, so the
            // polynomial is applied only when a 1 is shifted out.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::string bigEndian(uint32_t v) {
    // Built from a list of chars, so zero bytes stay in the string: 100000 becomes 00 01 86 A0.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string handMadePng(int width, int height, int depth, int colourType, const std::string& rows,
                        const std::vector<Chunk>& extra = {}) {
    // The length counts the data alone, but the checksum covers type and data.
    auto chunk = [](const std::string& type, const std::string& data) {
        return bigEndian(static_cast<uint32_t>(data.size())) + type + data + bigEndian(crc32Of(type + data));
    };
    std::string header = bigEndian(width) + bigEndian(height) + static_cast<char>(depth) +
                         static_cast<char>(colourType) + std::string(3, '\0');
    // Adler-32 of the uncompressed rows, which ends the zlib stream.
    uint32_t a = 1, b = 0;
    for (unsigned char byte : rows) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block has a 16-bit length, so `rows`, filter bytes included, must not exceed 65,535
    // bytes.
    const uint16_t length = static_cast<uint16_t>(rows.size());
    // Zlib header 78 01, then 01 for a last, stored block. The length and its complement go low
    // byte first, unlike the rest of a PNG: 9 bytes of rows give 09 00 F6 FF.
    std::string zlib = std::string("\x78\x01\x01", 3) + static_cast<char>(length & 0xFF) +
                       static_cast<char>(length >> 8) + static_cast<char>(~length & 0xFF) +
                       static_cast<char>((~length >> 8) & 0xFF) + rows + bigEndian((b << 16) | a);
    std::string png = "\x89PNG\r\n\x1a\n" + chunk("IHDR", header);
    for (const Chunk& c : extra) {
        png += chunk(c.type, c.data);
    }
    return png + chunk("IDAT", zlib) + chunk("IEND", "");
}

// Every kind of PNG decodes to the samples it holds, whichever decoder the codec picks for it:
// no gamma or colour-space conversion, 16-bit samples cut to their high byte.
TEST(ImageTest, PngsOfEveryKindDecodeToTheirSamples) {
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* what;
        std::string png;
        Bytes rgba; // two pixels
    };
    // Each row starts with its filter byte. The count form is needed, as a "\0" literal would make
    // an empty string; samples with zero bytes are given a length below for the same reason.
    const std::string row = std::string(1, '\0'); // filter type "none"
    const Case cases[] = {
        {"8-bit RGBA",
         handMadePng(2, 1, 8, 6, row + "\x10\x20\x30\x40\xF0\xE0\xD0\xC0"),
         {0x10, 0x20, 0x30, 0x40, 0xF0, 0xE0, 0xD0, 0xC0}},
        {"8-bit grey",
         handMadePng(2, 1, 8, 0, row + std::string("\x00\x80", 2)),
         {0, 0, 0, 255, 0x80, 0x80, 0x80, 255}},
        {"palette with transparency",
         handMadePng(
             2, 1, 8, 3, row + std::string("\x01\x00", 2),
             {{"PLTE", std::string("\x01\x02\x03\x0A\x0B\x0C", 6)}, {"tRNS", std::string("\x7F", 1)}}),
         {0x0A, 0x0B, 0x0C, 255, 0x01, 0x02, 0x03, 0x7F}},
        {"16-bit RGBA",
         handMadePng(2, 1, 16, 6,
                     row + "\xAB\xCD\x12\x34\x56\x78\xFF\xFF" +
                         std::string("\x00\x01\x80\x80\x7F\x7F\x40\x00", 8)),
         {0xAB, 0x12, 0x56, 0xFF, 0x00, 0x80, 0x7F, 0x40}},
        {"8-bit RGB tagged linear (gamma 1.0)",
         handMadePng(2, 1, 8, 2, row + "\x40\x80\xC0\x20\x60\xA0", {{"gAMA", bigEndian(100000)}}),
         {0x40, 0x80, 0xC0, 255, 0x20, 0x60, 0xA0, 255}},
    };
    vexbolt::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<Image> fromBytes =
            Image::createFromData(reinterpret_cast<const unsigned char*>(c.png.data()), c.png.size());
        ASSERT_TRUE(fromBytes);
        EXPECT_EQ(fromBytes->width(), 2);
        EXPECT_EQ(fromBytes->pixels(), c.rgba);
        vexbolt::test::writeFile(dir.file("case.png"), c.png);
        RefPtr<Image> fromFile = Image::createFromFile(dir.file("case.png"));
        ASSERT_TRUE(fromFile);
        EXPECT_EQ(fromFile->pixels(), c.rgba);
    }
}

TEST(ImageTest, BadInputGivesNull) {
    vexbolt::test::LogCapture log;
    vexbolt::test::TempDir dir;
    // The signature is right and the rest is not, so the data looks like a PNG until it is
    // decoded.
    const std::string garbage = "\x89PNG\r\n\x1a\n truncated";
    EXPECT_FALSE(
        Image::createFromData(reinterpret_cast<const unsigned char*>(garbage.data()), garbage.size()));
    EXPECT_FALSE(Image::createFromData(nullptr, 0));
    EXPECT_FALSE(Image::createFromFile(dir.file("missing.png")));
    // 2 x 2 RGBA pixels take 16 bytes, not 3.
    EXPECT_FALSE(Image::create(2, 2, std::vector<uint8_t>(3)));
    EXPECT_FALSE(gradient()->saveToFile(dir.file("no/such/folder/x.png")));
}

} // namespace

TEST(TextureCacheTest, PreloadDecodesSeveralFilesSideBySideAndSkipsBadOnes) {
    vexbolt::test::TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        // Each image has its own width and one value in all its bytes: 1, 41, 81 and 121.
        std::vector<uint8_t> rgba(static_cast<size_t>(8 + i) * 4 * 4, static_cast<uint8_t>(40 * i + 1));
        RefPtr<Image> image = Image::create(8 + i, 4, rgba);
        files.push_back(dir.file("page" + std::to_string(i) + ".png"));
        ASSERT_TRUE(image->saveToFile(files.back()));
    }
    vexbolt::test::writeFile(dir.file("broken.png"), "not a picture");
    files.push_back(dir.file("broken.png"));
    files.push_back(files[0]); // twice: decoded once

    TextureCache& cache = TextureCache::instance();
    cache.preload(files);
    for (int i = 0; i < 4; ++i) {
        Texture* texture = cache.find(files[static_cast<size_t>(i)]);
        ASSERT_NE(texture, nullptr) << i;
        EXPECT_EQ(texture->width(), 8 + i);
        // Alpha has the same value as the colours, so premultiplied pixels would show: 41 would
        // turn into about 7.
        EXPECT_EQ(texture->pixels()[5], static_cast<uint8_t>(40 * i + 1));
        EXPECT_EQ(texture->sourceFile(), files[static_cast<size_t>(i)]);
        EXPECT_EQ(cache.addImage(files[static_cast<size_t>(i)]), texture);
    }
    EXPECT_EQ(cache.find(dir.file("broken.png")), nullptr);
    {
        // Capturing starts after the preload, so the one expected error comes from `addImage()`.
        vexbolt::test::LogCapture log;
        EXPECT_EQ(cache.addImage(dir.file("broken.png")), nullptr); // reported when asked for
        EXPECT_EQ(log.linesAt(LogLevel::Error).size(), 1u);
    }
    // The cache outlives this test, so its textures are not left to later ones.
    cache.removeUnusedTextures();
}
