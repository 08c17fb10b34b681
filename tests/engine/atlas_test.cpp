/*
 * Checks how sprite atlases are loaded, looked up, prefetched and dropped, using the shared
 * Atlases and TextureCache objects. Frames come from a plist and point into a texture page that
 * the cache holds, so the tests watch both objects and the log together. The expected counts start
 * from nothing, 12 frames after one good file and 0 after bad ones, so the shared objects must be
 * empty when a test begins.
 */
#include "engine/atlas.h"

#include <gtest/gtest.h>

#include <optional>

#include "draw_fixture.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "log_capture.h"
#include "test_paths.h"

using namespace engine;
using vexbolt::test::fixturePath;

namespace {

class AtlasTest : public ::testing::Test {
protected:
    void SetUp() override { log_.emplace(); }
    void TearDown() override { log_.reset(); }
    std::optional<vexbolt::test::LogCapture> log_;
};

TEST_F(AtlasTest, LoadsFramesByExactNameWithTrimming) {
    ASSERT_TRUE(Atlases::instance().addFile(fixturePath("draw/atlas.plist")));
    EXPECT_EQ(Atlases::instance().frameCount(), 12u);

    SpriteFrame* life = Atlases::instance().getFrame("life limit.png");
    ASSERT_NE(life, nullptr);
    EXPECT_EQ(life->getRect(), Rect(24, 16, 16, 16));
    EXPECT_EQ(life->getTexture()->width(), 64);
    SpriteFrame* mode = Atlases::instance().getFrame("CHOOSE MODE.png");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->getOriginalSize(), Size(16, 8));
    // findFrame() reports a miss only by its null result, unlike getFrame(), which also logs; the
    // empty log checked at the end depends on that. Upper and lower case count in names.
    EXPECT_EQ(Atlases::instance().findFrame("choose mode.png"), nullptr);

    // 8x8 pixels inside a 16x16 original, moved right 2 and down 2 from the centre.
    SpriteFrame* trimmed = Atlases::instance().getFrame("trimmed.png");
    ASSERT_NE(trimmed, nullptr);
    EXPECT_EQ(trimmed->getOriginalSize(), Size(16, 16));
    // Centred, the 8x8 pixels would start at (4, 4) in the 16x16 original; 2 to the right gives x
    // 6, and 2 down gives y 2 because y grows upwards.
    EXPECT_EQ(trimmed->trimmedDestination(), Rect(6, 2, 8, 8));
    Sprite* sprite = Sprite::createWithFrame(trimmed);
    EXPECT_EQ(sprite->getContentSize(), Size(16, 16));
    EXPECT_TRUE(log_->lines.empty());
}

TEST_F(AtlasTest, MissingFrameGivesNullAndOneLogLine) {
    ASSERT_TRUE(Atlases::instance().addFile(fixturePath("draw/atlas.plist")));
    EXPECT_EQ(Atlases::instance().getFrame("no such frame.png"), nullptr);
    ASSERT_EQ(log_->lines.size(), 1u);
    EXPECT_NE(log_->lines[0].find("no such frame.png"), std::string::npos);
    EXPECT_EQ(Sprite::createWithFrameName("also missing.png"), nullptr);
}

TEST_F(AtlasTest, BadFilesAddNothing) {
    const char* files[] = {"draw/truncated.plist", "draw/outside.plist", "draw/does-not-exist.plist"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        // Emptied for each file, so every bad file has to log a line of its own.
        log_->lines.clear();
        EXPECT_FALSE(Atlases::instance().addFile(fixturePath(file)));
        EXPECT_EQ(Atlases::instance().frameCount(), 0u);
        EXPECT_FALSE(Atlases::instance().isLoaded(fixturePath(file)));
        EXPECT_GE(log_->lines.size(), 1u);
    }
    // Good XML of the wrong shape.
    Texture* texture = Texture::create(1, 1, {0, 0, 0, 0});
    EXPECT_FALSE(Atlases::instance().addFromText("<plist><dict><key>frames</key><array/></dict></plist>",
                                                 texture, "array-frames"));
    EXPECT_FALSE(Atlases::instance().addFromText(
        "<plist><dict><key>frames</key><dict><key>a</key><dict><key>x</key><string>0</string></dict></dict>"
        "</dict></plist>",
        texture, "string-x"));
    // Positions whose sum with the size overflows lie outside the texture all the same.
    for (const char* xy :
         {"<key>x</key><integer>9223372036854775807</integer><key>y</key><integer>0</integer>",
          "<key>x</key><integer>0</integer><key>y</key><integer>9223372036854775807</integer>"}) {
        // A 1x1 frame at (0, 0) would fit the 1x1 texture, so the coordinate alone makes the frame
        // wrong. 9223372036854775807 is the largest signed 64-bit integer, so a bounds test that
        // adds the size 1 to it in that type would overflow.
        EXPECT_FALSE(Atlases::instance().addFromText(
            std::string("<plist><dict><key>frames</key><dict><key>a</key><dict>") + xy +
                "<key>w</key><integer>1</integer><key>h</key><integer>1</integer></dict></dict></dict></"
                "plist>",
            texture, "overflow"))
            << xy;
    }
    EXPECT_EQ(Atlases::instance().frameCount(), 0u);
}

TEST_F(AtlasTest, PrefetchedPagesAreTakenOverWithTheirPixels) {
    const std::string page = fixturePath("draw/atlas.png");
    Image* plain = Image::createFromFile(page);
    ASSERT_NE(plain, nullptr);

    Atlases::instance().prefetchFiles({fixturePath("draw/atlas.plist")});
    ASSERT_TRUE(Atlases::instance().addFile(fixturePath("draw/atlas.plist")));
    Texture* texture = Atlases::instance().getFrame("life limit.png")->getTexture();
    EXPECT_EQ(texture, TextureCache::instance().addImage(page)) << "one texture for the page";
    ASSERT_EQ(texture->width(), plain->width());
    EXPECT_EQ(texture->pixels(), plain->pixels());

    // A page that does not decode is reported when the atlas is added, as without a prefetch.
    vexbolt::test::TempDir dir;
    // Starts with the PNG signature but has no valid image after it, so the failure comes from
    // decoding and not from a missing file.
    vexbolt::test::writeFile(dir.file("broken.png"), "\x89PNG\r\n\x1a\n not really");
    std::string plist = vexbolt::test::readFile(fixturePath("draw/atlas.plist"));
    // The 9 is the length of atlas.png; the new plist goes beside the broken page and differs from
    // the good one in that name alone.
    plist.replace(plist.find("atlas.png"), 9, "broken.png");
    vexbolt::test::writeFile(dir.file("broken.plist"), plist);
    Atlases::instance().prefetchFiles({dir.file("broken.plist")});
    // Cleared after the prefetch, so lines logged before addFile() starts do not count below.
    log_->lines.clear();
    EXPECT_FALSE(Atlases::instance().addFile(dir.file("broken.plist")));
    EXPECT_GE(log_->lines.size(), 1u);

    // Decodes nobody took are waited for when everything is dropped.
    Atlases::instance().prefetchFiles({fixturePath("draw/atlas.plist"), fixturePath("draw/sparks.plist")});
    TextureCache::instance().removeAll();
    EXPECT_EQ(TextureCache::instance().size(), 0u);
}

TEST_F(AtlasTest, RemoveUnusedReleasesOnlyUnheldAtlasesAndTextures) {
    ASSERT_TRUE(Atlases::instance().addFile(fixturePath("draw/atlas.plist")));
    EXPECT_EQ(TextureCache::instance().size(), 1u);
    {
        RefPtr<Sprite> held = Sprite::createWithFrameName("red.png");
        // The autorelease pool also refers to the new sprite; draining it leaves held as the only
        // owner, so leaving the block frees the sprite and lets go of its frame.
        AutoreleasePool::drain();
        EXPECT_EQ(Atlases::instance().removeUnused(), 0u);
        EXPECT_TRUE(Atlases::instance().hasFrame("red.png"));
    }
    EXPECT_EQ(Atlases::instance().removeUnused(), 1u);
    EXPECT_EQ(Atlases::instance().frameCount(), 0u);
    // The page goes together with the atlas that used it, with no separate call to the texture
    // cache.
    EXPECT_EQ(TextureCache::instance().size(), 0u);
}

} // namespace
