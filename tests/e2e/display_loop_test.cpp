/*
 * Checks the display loop's two text parsers, then makes a whole headless run and reads its
 * screenshots back from disk. The run steps the shared stage, whose clock the test reads
 * afterwards.
 */
#include "display_loop.h"

#include <gtest/gtest.h>

#include "engine/image.h"
#include "engine/node.h"
#include "engine/stage.h"
#include "test_paths.h"

using namespace vexbolt::desktop;

namespace {

TEST(DisplayLoopTest, ParsesWindowAndScreenshotSpecs) {
    int w = 0, h = 0;
    EXPECT_TRUE(parseWindowSpec("450x800", w, h));
    EXPECT_EQ(w, 450);
    EXPECT_EQ(h, 800);
    // Refused are a missing side, a third part, a zero or negative width, a capital X and a width
    // that is too large.
    for (const char* bad : {"450", "x800", "450x", "450x800x2", "0x800", "-4x800", "450X800", "9000x800"}) {
        EXPECT_FALSE(parseWindowSpec(bad, w, h)) << bad;
    }
    // The last @ divides the file from the time, so the file name may hold one itself.
    auto shot = parseScreenshotSpec("out/a@b.png@2.5");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->file, "out/a@b.png");
    EXPECT_DOUBLE_EQ(shot->seconds, 2.5);
    for (const char* bad : {"a.png", "a.png@", "@1", "a.png@-1", "a.png@x", "a.png@1s"}) {
        EXPECT_FALSE(parseScreenshotSpec(bad)) << bad;
    }
}

TEST(DisplayLoopTest, HeadlessRunSavesScreenshotsOfTheFrameSizeAndStops) {
    vexbolt::test::TempDir dir;
    DisplayLoopOptions options;
    options.headless = true;
    options.width = 90;
    options.height = 160;
    // Listed latest first, so the loop cannot rely on the order given. The times lie on either
    // side of the colour change at 0.3 s.
    options.screenshots = {{dir.file("late.png"), 0.5}, {dir.file("early.png"), 0.1}};
    int code = runDisplayLoop(options, [] {
        engine::Scene* scene = engine::Scene::create();
        // Red for the first 0.3 s, then green.
        auto* layer = engine::ColorLayer::create({255, 0, 0, 255});
        scene->addChild(layer);
        layer->scheduleOnce([layer](float) { layer->setFillColor({0, 255, 0, 255}); }, 0.3f, "turn green");
        return scene;
    });
    EXPECT_EQ(code, 0);
    // Without --seconds the run ends after the last screenshot.
    EXPECT_NEAR(engine::Stage::instance().getTotalTime(), 0.5, 1.0 / 60);
    engine::RefPtr<engine::Image> early = engine::Image::createFromFile(dir.file("early.png"));
    engine::RefPtr<engine::Image> late = engine::Image::createFromFile(dir.file("late.png"));
    ASSERT_TRUE(early && late);
    EXPECT_EQ(early->width(), 90);
    EXPECT_EQ(early->height(), 160);
    // Samples the middle of the 90 by 160 image.
    EXPECT_EQ(early->pixelAt(45, 80), (engine::Color4B{255, 0, 0, 255}));
    EXPECT_EQ(late->pixelAt(45, 80), (engine::Color4B{0, 255, 0, 255}));
}

} // namespace
