#include "engine/label.h"

#include <gtest/gtest.h>

#include "draw_fixture.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/render_tree.h"

using namespace engine;
using vexbolt::test::testFontPath;

namespace {

TEST(LabelTest, MeasuresFromTheFontWithoutRendering) {
    Label* one = Label::createWithTTF("W", testFontPath(), 32);
    Label* three = Label::createWithTTF("WWW", testFontPath(), 32);
    Label* big = Label::createWithTTF("W", testFontPath(), 64);
    ASSERT_TRUE(one && three && big);
    EXPECT_GT(one->getContentSize().width, 20);
    EXPECT_NEAR(three->getContentSize().width, 3 * one->getContentSize().width, 2);
    EXPECT_NEAR(big->getContentSize().width, 2 * one->getContentSize().width, 2);
    EXPECT_FLOAT_EQ(one->getContentSize().height, one->getLineHeight());
    EXPECT_EQ(one->renderCount(), 0);

    // An outline adds its width on every side.
    float plain = one->getContentSize().width;
    one->enableOutline({0, 0, 0, 255}, 3);
    EXPECT_FLOAT_EQ(one->getContentSize().width, plain + 6);
    EXPECT_FLOAT_EQ(one->getContentSize().height, one->getLineHeight() + 6);
}

TEST(LabelTest, WrapsAtSpacesAndExplicitBreaks) {
    struct Case {
        const char* text;
        float wrap;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"alpha beta gamma delta", 0, {"alpha beta gamma delta"}},
        {"alpha beta gamma delta", 160, {"alpha beta", "gamma delta"}},
        {"one\ntwo", 0, {"one", "two"}},
        {"one\n\nthree", 0, {"one", "", "three"}},
        {"abcdefghijklmnopqrstuvwxyz", 100, {}}, // broken inside the word, checked below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Label* label = Label::createWithTTF(c.text, testFontPath(), 24, c.wrap);
        ASSERT_NE(label, nullptr);
        if (!c.lines.empty()) {
            EXPECT_EQ(label->getLines(), c.lines);
        } else {
            EXPECT_GT(label->getLines().size(), 1u);
            std::string joined;
            for (const std::string& line : label->getLines()) {
                joined += line;
            }
            EXPECT_EQ(joined, c.text);
        }
        // Unconstrained height: one line height per line; width is the wrap width when set.
        EXPECT_FLOAT_EQ(label->getContentSize().height, label->getLineHeight() * label->getLines().size());
        if (c.wrap > 0) {
            EXPECT_FLOAT_EQ(label->getContentSize().width, c.wrap);
            for (const std::string& line : label->getLines()) {
                EXPECT_LE(Label::createWithTTF(line, testFontPath(), 24)->getContentSize().width, c.wrap);
            }
        }
    }
}

TEST(LabelTest, RendersOnlyAfterAChange) {
    vexbolt::test::RecordingRenderer recorder;
    Label* label = Label::createWithTTF("Score", testFontPath(), 24);
    DrawState state;
    label->draw(recorder, state);
    label->draw(recorder, state);
    EXPECT_EQ(label->renderCount(), 1);
    label->setString("Score");
    label->setAlignment(TextAlign::Left);
    label->draw(recorder, state);
    EXPECT_EQ(label->renderCount(), 1);
    label->setString("Score 10");
    label->setTextColor({255, 0, 0, 255});
    label->draw(recorder, state);
    EXPECT_EQ(label->renderCount(), 2);
    ASSERT_FALSE(recorder.calls.empty());
    Texture* texture = recorder.calls.back().texture;
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), static_cast<int>(std::ceil(label->getContentSize().width)));
}

TEST(LabelTest, DrawsGlyphPixelsInItsColour) {
    Display& display = vexbolt::test::headlessDisplay();
    Renderer& renderer = display.renderer();
    RefPtr<Label> label = Label::createWithTTF("II", testFontPath(), 64);
    label->setTextColor({255, 0, 0, 255});
    label->setAnchorPoint({0, 0});
    renderer.beginFrame({128, 128}, {0, 0, 0, 255});
    drawNodeTree(renderer, label.get());
    renderer.endFrame();
    RefPtr<Image> image = renderer.readPixels();
    ASSERT_TRUE(image);
    int red = 0, other = 0;
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            Color4B c = image->pixelAt(x, y);
            if (c.r > 200 && c.g < 40 && c.b < 40) {
                ++red;
            } else if (c.g > 40 || c.b > 40) {
                ++other;
            }
        }
    }
    EXPECT_GT(red, 100);
    EXPECT_EQ(other, 0);
}

TEST(LabelTest, MissingFontGivesNull) {
    setLogSink([](LogLevel, std::string_view) {});
    EXPECT_EQ(Label::createWithTTF("x", "/no/such/font.ttf", 12), nullptr);
    setLogSink({});
    EXPECT_NE(Label::createWithSystemFont("x", 12), nullptr);
}

} // namespace
