/*
 * Checks how labels measure, wrap, lay out and draw text in a test font. Most drawing tests use a
 * RecordingRenderer, which keeps the texture and vertices of each draw call in `calls`, so
 * geometry and batching are compared without pixels; one test renders to a headless display and
 * reads the image back. Expected sizes are mostly relations between labels, such as three letters
 * against one or size 64 against 32, so they depend little on the exact figures of the font.
 */
#include "engine/label.h"

#include <gtest/gtest.h>

#include "draw_fixture.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/render_tree.h"
#include "log_capture.h"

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
    // The size has been read several times by now and the counter is still zero, so measuring does
    // not go through the work that draw() counts.
    EXPECT_EQ(one->renderCount(), 0);

    // An outline adds its width on every side.
    float plain = one->getContentSize().width;
    // `plain` has to be read before this call, because the outline changes the content size: 3 on
    // the left and 3 on the right make the 6 below, and likewise for top and bottom.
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
    // A wrap of 0 means no limit, so only newlines break the text, and two in a row leave an empty
    // line between. When a line breaks at a space, that space belongs to neither line: at 160 the
    // result is "alpha beta" and "gamma delta".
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
            // Where a long word breaks depends on the glyph widths, so the test asks only for more
            // than one line and for pieces that join to the original, with no letter lost and no
            // hyphen added.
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
                // Each line is measured again as a separate label without a wrap, because the
                // wrapped label reports the wrap width itself and would hide a line that sticks
                // out.
                EXPECT_LE(Label::createWithTTF(line, testFontPath(), 24)->getContentSize().width, c.wrap);
            }
        }
    }
}

TEST(LabelTest, LaysOutOnlyAfterAChangeAndTintsWithoutOne) {
    vexbolt::test::RecordingRenderer recorder;
    Label* label = Label::createWithTTF("Score", testFontPath(), 24);
    DrawState state;
    label->draw(recorder, state);
    label->draw(recorder, state);
    EXPECT_EQ(label->renderCount(), 1);
    // Text it already has, left alignment and a new colour must all leave the count at 1, yet the
    // colour has to show in the vertices of the next draw.
    label->setString("Score");
    label->setAlignment(TextAlign::Left);
    label->setTextColor({255, 0, 0, 255});
    // Emptied so that calls[0] is the draw made after the setters and not one of the two before
    // them.
    recorder.calls.clear();
    label->draw(recorder, state);
    EXPECT_EQ(label->renderCount(), 1);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].vertices.size(), 5u * 4); // a quad a letter
    EXPECT_EQ(recorder.calls[0].vertices[0].color, (Color4B{255, 0, 0, 255}));
    label->setString("Score 10");
    label->draw(recorder, state);
    EXPECT_EQ(label->renderCount(), 2);
}

TEST(LabelTest, LabelsOfOneFontAndSizeDrawFromOneTexture) {
    vexbolt::test::RecordingRenderer recorder;
    DrawState state;
    std::vector<RefPtr<Label>> labels;
    for (const char* text : {"a", "b", "a", "quick", "fox"}) {
        labels.emplace_back(Label::createWithTTF(text, testFontPath(), 30));
        labels.back()->draw(recorder, state);
    }
    // An outline and a glow are layers drawn first, from the same texture.
    Label* outlined = Label::createWithTTF("ab", testFontPath(), 30);
    outlined->enableOutline({0, 0, 0, 255}, 2);
    outlined->enableGlow({0, 0, 255, 128});
    outlined->draw(recorder, state);
    Label* bigger = Label::createWithTTF("a", testFontPath(), 31);
    bigger->draw(recorder, state);

    // Five plain labels give calls 0 to 4, the outlined one gives glow 5, outline 6 and fill 7,
    // and the size 31 label gives call 8: nine in all.
    ASSERT_EQ(recorder.calls.size(), labels.size() + 3 + 1);
    // Stops before the last call, which belongs to the other font size and must use another
    // texture.
    for (size_t i = 0; i + 1 < recorder.calls.size(); ++i) {
        EXPECT_EQ(recorder.calls[i].texture, recorder.calls[0].texture) << i;
    }
    EXPECT_NE(recorder.calls.back().texture, recorder.calls[0].texture);
    const auto& glow = recorder.calls[labels.size()];
    const auto& fill = recorder.calls[labels.size() + 2];
    EXPECT_EQ(glow.vertices[0].color, (Color4B{0, 0, 255, 128}));
    EXPECT_EQ(fill.vertices[0].color, (Color4B{255, 255, 255, 255}));
    // The glow's quad of a letter is larger than its fill's.
    EXPECT_LT(glow.vertices[0].position.x, fill.vertices[0].position.x);
    EXPECT_GT(glow.vertices[2].position.y, fill.vertices[2].position.y);
}

TEST(LabelTest, GlyphQuadsSitInTheContentBoxAsTheFontPlacesThem) {
    vexbolt::test::RecordingRenderer recorder;
    Label* one = Label::createWithTTF("T", testFontPath(), 40);
    Label* pair = Label::createWithTTF("To", testFontPath(), 40); // a kerned pair
    Label* o = Label::createWithTTF("o", testFontPath(), 40);
    for (Label* label : {one, pair, o}) {
        label->draw(recorder, DrawState{});
    }
    ASSERT_EQ(recorder.calls.size(), 3u);
    const auto& t = recorder.calls[0].vertices;
    const auto& to = recorder.calls[1].vertices;
    // Four vertices a letter: 0 to 3 are the T and 4 to 7 the o.
    ASSERT_EQ(to.size(), 8u);
    // Every quad inside its label's box.
    for (const auto& [label, call] :
         {std::pair{one, &recorder.calls[0]}, std::pair{pair, &recorder.calls[1]}}) {
        for (const Vertex& v : call->vertices) {
            // One unit of slack is allowed sideways, where a glyph may reach past its advance, but
            // none in height.
            EXPECT_GE(v.position.x, -1);
            EXPECT_LE(v.position.x, label->getContentSize().width + 1);
            EXPECT_GE(v.position.y, 0);
            EXPECT_LE(v.position.y, label->getContentSize().height);
        }
    }
    EXPECT_EQ(to[0].position, t[0].position);
    // The o of "To" tucks under the T's bar: the pair is narrower than its letters side by side.
    float oLeft = to[4].position.x;
    // The quad of a lone o starts at the glyph's own left offset. Subtracting it leaves how far
    // the o was moved along the line in the pair, which is less than the T's width only if kerning
    // pulled it in.
    float oAloneLeft = recorder.calls[2].vertices[0].position.x;
    EXPECT_LT(oLeft - oAloneLeft, one->getContentSize().width);
    // The same shift, taken from the measured widths: measuring and drawing must apply the same
    // kerning.
    EXPECT_NEAR(oLeft - oAloneLeft, pair->getContentSize().width - o->getContentSize().width, 1);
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
            // Edge pixels blended with the black background are dark red, for example (120, 0, 0),
            // and count as neither; only green or blue in a pixel counts as a wrong colour.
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
    {
        vexbolt::test::LogCapture log;
        EXPECT_EQ(Label::createWithTTF("x", "/no/such/font.ttf", 12), nullptr);
        // A font file that cannot be found gives null and exactly one log line, with no fallback
        // to the system font.
        EXPECT_EQ(log.lines.size(), 1u);
    }
    EXPECT_NE(Label::createWithSystemFont("x", 12), nullptr);
}

} // namespace
