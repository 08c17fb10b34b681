#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <sys/wait.h>

#include "engine/image.h"
#include "engine/ref.h"
#include "test_paths.h"

namespace {

// Distinct colours in a coarse sample of the picture: a blank or one-colour frame has one or two.
size_t sampledColours(const engine::Image& image) {
    std::set<uint32_t> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            engine::Color4B c = image.pixelAt(x, y);
            colours.insert(static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b);
        }
    }
    return colours.size();
}

// The gallery runs headless over the built art: every page is announced, nothing is reported missing, and
// the screenshots of an atlas page, the play-screen mock-up and a skeleton page decode at the frame's size
// and show different pictures.
TEST(ArtGallery, RunsHeadlessOverTheBuiltArtAndSavesItsPages) {
    vexbolt::test::TempDir dir;
    const std::string log = dir.file("log.txt");
    const std::string shots[] = {dir.file("atlas.png"), dir.file("play.png"), dir.file("skeletons.png")};
    EXPECT_EQ(vexbolt::test::runVexbolt("--headless --scene gallery --data-dir " + dir.file("data") +
                                            " --window 360x640 --seconds 72 --screenshot " + shots[0] +
                                            "@1 --screenshot " + shots[1] + "@59 --screenshot " + shots[2] +
                                            "@71",
                                        log),
              0);

    std::string output = vexbolt::test::readFile(log);
    EXPECT_NE(output.find("gallery: page 1/"), std::string::npos) << output;
    EXPECT_NE(output.find("Play screen: Normal"), std::string::npos);
    EXPECT_NE(output.find("Super boss"), std::string::npos);
    EXPECT_EQ(output.find("not built"), std::string::npos) << output;
    EXPECT_EQ(output.find("[vexbolt warning]"), std::string::npos) << output;
    EXPECT_EQ(output.find("[vexbolt error]"), std::string::npos) << output;

    std::set<std::vector<uint8_t>> pictures;
    for (const std::string& shot : shots) {
        engine::RefPtr<engine::Image> image = engine::Image::createFromFile(shot);
        ASSERT_TRUE(image) << shot;
        EXPECT_EQ(image->width(), 360);
        EXPECT_EQ(image->height(), 640);
        EXPECT_GT(sampledColours(*image), 50u) << shot;
        pictures.insert(image->pixels());
    }
    EXPECT_EQ(pictures.size(), 3u);
}

} // namespace
