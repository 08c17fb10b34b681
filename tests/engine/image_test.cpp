#include "engine/image.h"

#include <gtest/gtest.h>

#include "engine/log.h"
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
    setLogSink([](LogLevel, std::string_view) {});
    vexbolt::test::TempDir dir;
    const std::string garbage = "\x89PNG\r\n\x1a\n truncated";
    EXPECT_FALSE(
        Image::createFromData(reinterpret_cast<const unsigned char*>(garbage.data()), garbage.size()));
    EXPECT_FALSE(Image::createFromData(nullptr, 0));
    EXPECT_FALSE(Image::createFromFile(dir.file("missing.png")));
    EXPECT_FALSE(Image::create(2, 2, std::vector<uint8_t>(3)));
    EXPECT_FALSE(gradient()->saveToFile(dir.file("no/such/folder/x.png")));
    setLogSink({});
}

} // namespace
