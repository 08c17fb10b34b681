#include "art_pack.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// A transparent picture with the given pixels set to (10 * x, 10 * y, 7, alpha).
art::Image picture(int width, int height, const std::vector<std::pair<int, int>>& shown,
                   uint8_t alpha = 255) {
    art::Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    for (auto [x, y] : shown) {
        uint8_t* p = image.pixel(x, y);
        p[0] = static_cast<uint8_t>(10 * x);
        p[1] = static_cast<uint8_t>(10 * y);
        p[2] = 7;
        p[3] = alpha;
    }
    return image;
}

// The packer keeps what shows of a part and one transparent pixel round it, within the picture.
TEST(ArtPackTrim, KeepsTheVisiblePixelsWithATransparentBorder) {
    struct Case {
        const char* name;
        art::Image image;
        art::TrimRect want;
    };
    const Case cases[] = {
        {"a block inside", picture(8, 6, {{3, 2}, {4, 3}}), {2, 1, 4, 4}},
        {"one corner to the other", picture(8, 6, {{0, 0}, {7, 5}}), {0, 0, 8, 6}},
        {"touching the right edge", picture(8, 6, {{7, 3}}), {6, 2, 2, 3}},
        {"barely visible pixels count", picture(8, 6, {{5, 1}}, 1), {4, 0, 3, 3}},
        {"nothing visible", picture(8, 6, {}), {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const art::TrimRect got = art::visibleBounds(c.image, 1);
        EXPECT_EQ(got.x, c.want.x);
        EXPECT_EQ(got.y, c.want.y);
        EXPECT_EQ(got.width, c.want.width);
        EXPECT_EQ(got.height, c.want.height);
    }
}

TEST(ArtPackTrim, CropCopiesTheRectangleRowByRow) {
    const art::Image image = picture(8, 6, {{3, 2}, {4, 3}});
    const art::Image part = art::crop(image, art::visibleBounds(image, 1));
    ASSERT_EQ(part.width, 4);
    ASSERT_EQ(part.height, 4);
    // (3, 2) and (4, 3) of the picture sit one pixel in from the part's top-left corner.
    EXPECT_EQ(part.pixel(1, 1)[0], 30);
    EXPECT_EQ(part.pixel(1, 1)[1], 20);
    EXPECT_EQ(part.pixel(2, 2)[0], 40);
    EXPECT_EQ(part.pixel(2, 2)[3], 255);
    EXPECT_EQ(part.pixel(0, 0)[3], 0);
    EXPECT_EQ(part.pixel(3, 3)[3], 0);
}

} // namespace
