#include "engine/image.h"

#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/texture.h"
#include "log_capture.h"
#include "test_paths.h"

using namespace engine;

namespace {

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

    ASSERT_TRUE(original->saveToFile(dir.file("g.JPG")));
    std::string bytes = vexbolt::test::readFile(dir.file("g.JPG"));
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF); // a JPEG, not a PNG named .JPG
    RefPtr<Image> jpg =
        Image::createFromData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), "g.JPG");
    ASSERT_TRUE(jpg);
    EXPECT_EQ(jpg->width(), 24);
    Color4B a = original->pixelAt(5, 5), b = jpg->pixelAt(5, 5);
    EXPECT_NEAR(a.r, b.r, 12);
    EXPECT_NEAR(a.g, b.g, 12);
    EXPECT_EQ(b.a, 255);
}

TEST(ImageTest, BadInputGivesNull) {
    vexbolt::test::LogCapture log;
    vexbolt::test::TempDir dir;
    const std::string garbage = "\x89PNG\r\n\x1a\n truncated";
    EXPECT_FALSE(
        Image::createFromData(reinterpret_cast<const unsigned char*>(garbage.data()), garbage.size()));
    EXPECT_FALSE(Image::createFromData(nullptr, 0));
    EXPECT_FALSE(Image::createFromFile(dir.file("missing.png")));
    EXPECT_FALSE(Image::create(2, 2, std::vector<uint8_t>(3)));
    EXPECT_FALSE(gradient()->saveToFile(dir.file("no/such/folder/x.png")));
}

} // namespace

TEST(TextureCacheTest, PreloadDecodesSeveralFilesSideBySideAndSkipsBadOnes) {
    vexbolt::test::TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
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
        EXPECT_EQ(texture->pixels()[5], static_cast<uint8_t>(40 * i + 1));
        EXPECT_EQ(texture->sourceFile(), files[static_cast<size_t>(i)]);
        EXPECT_EQ(cache.addImage(files[static_cast<size_t>(i)]), texture);
    }
    EXPECT_EQ(cache.find(dir.file("broken.png")), nullptr);
    {
        vexbolt::test::LogCapture log;
        EXPECT_EQ(cache.addImage(dir.file("broken.png")), nullptr); // reported when asked for
        EXPECT_EQ(log.linesAt(LogLevel::Error).size(), 1u);
    }
    cache.removeUnusedTextures();
}
