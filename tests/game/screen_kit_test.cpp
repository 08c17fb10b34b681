#include "screens/ScreenKit.h"

#include <functional>
#include <string>

#include "log_capture.h"
#include "screens_test_support.h"

namespace vexbolt {
namespace {

// How many warnings of `log` name `text`.
size_t linesNaming(const test::LogCapture& log, const std::string& text) {
    size_t n = 0;
    for (const std::string& line : log.linesAt(engine::LogLevel::Warning)) {
        // The comparison adds 0 or 1, so a line that holds the text twice still counts once.
        n += line.find(text) != std::string::npos;
    }
    return n;
}

class ScreenKitTest : public test::ScreenTest {
protected:
    void SetUp() override {
        test::ScreenTest::SetUp();
        resetMissingArtForTesting();
    }
    void TearDown() override {
        resetMissingArtForTesting();
        test::ScreenTest::TearDown();
    }
};

TEST_F(ScreenKitTest, AMissingFrameIsAnEmptyStandInLoggedOncePerName) {
    struct Case {
        const char* maker;
        std::function<engine::Node*(const char*)> make;
    };
    const Case cases[] = {
        {"sprite", [](const char* name) { return createSprite(name); }},
        {"nine-slice", [](const char* name) { return createNineSlice(name); }},
        {"button", [](const char* name) { return createButton(name, name, name); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maker);
        // Each maker asks for the same two names; without this the second maker would find them
        // already reported and its counts would be 0.
        resetMissingArtForTesting();
        test::LogCapture log;
        EXPECT_FALSE(hasArt("gone.png"));
        // The button passes the name for three frames, so its three rounds ask for it nine times
        // and still may log one line.
        for (int i = 0; i < 3; ++i) {
            engine::Node* node = c.make("gone.png");
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->getContentSize(), engine::Size(32, 32));
        }
        c.make("also gone.png");
        // The quotes belong to the search: the line for "also gone.png" ends in the same letters,
        // but has no quote right before "gone".
        EXPECT_EQ(linesNaming(log, "\"gone.png\""), 1u);
        EXPECT_EQ(linesNaming(log, "\"also gone.png\""), 1u);
        EXPECT_EQ(log.lines.size(), 2u) << "nothing else is logged, the atlas's own line included";
    }

    // A loaded frame is the atlas's own and logs nothing.
    test::LogCapture log;
    EXPECT_TRUE(hasArt("bt_ok.png"));
    EXPECT_EQ(artFrame("bt_ok.png"), engine::Atlases::instance().findFrame("bt_ok.png"));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ScreenKitTest, AStandInButtonStillTakesTaps) {
    int taps = 0;
    engine::Button* button =
        addButton(scene(), "gone.png", 3, [&](engine::Button*, engine::TouchPhase phase) {
            // Adds 1 for the Ended phase and 0 for others, so one whole tap counts as one.
            taps += phase == engine::TouchPhase::Ended;
        });
    button->setPosition(200, 200);
    tap(button);
    EXPECT_EQ(taps, 1);
}

TEST_F(ScreenKitTest, AFontThatCannotBeOpenedFallsBackKeepingAlignmentAndWrapAndIsLoggedOnce) {
    // The screen tests have no fonts on their search paths: the asked font and the game's font are
    // both missing, so the text is drawn in the built-in font.
    test::LogCapture log;
    // The second round asks for the same two missing fonts again and must add no warning for
    // either.
    for (int i = 0; i < 2; ++i) {
        engine::Label* label = createLabel("Sure?", 32, engine::TextAlign::Right, 150, "no-such.ttf");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), "Sure?");
        EXPECT_EQ(label->getAlignment(), engine::TextAlign::Right);
        EXPECT_FLOAT_EQ(label->getWrapWidth(), 150);
    }
    EXPECT_EQ(linesNaming(log, "\"no-such.ttf\""), 1u);
    EXPECT_EQ(linesNaming(log, std::string("\"") + kScreenFont + "\""), 1u);
}

} // namespace
} // namespace vexbolt
