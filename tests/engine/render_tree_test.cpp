#include "engine/render_tree.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "draw_fixture.h"
#include "engine/image.h"
#include "engine/progress_bar.h"
#include "engine/sprite.h"
#include "recording_renderer.h"

using namespace engine;
using vexbolt::test::headlessDisplay;

namespace {

constexpr Color4B kBlue{0, 0, 255, 255};

// Compares red, green and blue but not alpha. The tolerance is per channel and inclusive, leaving
// room for rounding and filtering.
bool near(Color4B a, Color4B b, int tolerance = 8) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::string describe(Color4B c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a);
}

enum class Driver { OpenGles2, Software };

// A driver added to the enum needs its own branch here and in the suite's name function below;
// otherwise it draws on the OpenGles2 display and shares that name.
Display& displayFor(Driver driver) {
    return driver == Driver::Software ? vexbolt::test::softwareDisplay() : headlessDisplay();
}

// Renders `root` on a 128x128 headless display (one world unit per pixel).
RefPtr<Image> render(Node* root, Driver driver = Driver::OpenGles2) {
    Renderer& renderer = displayFor(driver).renderer();
    renderer.beginFrame({128, 128}, {0, 0, 0, 255});
    drawNodeTree(renderer, root);
    renderer.endFrame();
    return RefPtr<Image>(renderer.readPixels());
}

// The pixel at world point (x, y) (y up).
Color4B at(const Image& image, int x, int y) {
    // Image row 0 is the top, so on a 128-pixel-high image world y = 0 reads row 127.
    return image.pixelAt(x, image.height() - 1 - y);
}

// The smallest node that asks for clipping, so the clip test does not depend on a real widget.
class ClipNode : public Node {
public:
    static ClipNode* create() { return autoreleased(new ClipNode()); }
    bool clipsChildren() const override { return true; }
};

// Every drawing test runs on both drivers the game draws with.
class RenderTreeTest : public ::testing::TestWithParam<Driver> {
protected:
    // Sprites and bars look their frames up by name, so the atlas has to be loaded before a test
    // creates them.
    void SetUp() override { vexbolt::test::loadDrawAtlas(); }
    Renderer& renderer() { return displayFor(GetParam()).renderer(); }
    RefPtr<Image> draw(Node* root) { return render(root, GetParam()); }
};

TEST_P(RenderTreeTest, SpriteQuadrantsUnderRotationAndMirroring) {
    constexpr Color4B red{255, 0, 0, 255}, green{0, 255, 0, 255}, white{255, 255, 255, 255};
    struct Case {
        const char* name;
        float rotation;
        bool flipX, flipY;
        float scaleX, scaleY;
        Color4B topLeft, topRight, bottomLeft, bottomRight;
    };
    // Flips apply before the rotation. Flipping x turns the top row into green, red and the bottom
    // into white, blue; a clockwise quarter turn then brings the bottom left to the top left,
    // giving white, green over blue, red. In the other order the result would be red, blue over
    // green, white.
    const Case cases[] = {
        {"plain", 0, false, false, 4, 4, red, green, kBlue, white},
        {"rotated 90 clockwise", 90, false, false, 4, 4, kBlue, red, white, green},
        {"rotated 270 clockwise", 270, false, false, 4, 4, green, white, red, kBlue},
        {"rotated -90", -90, false, false, 4, 4, green, white, red, kBlue},
        {"flipped x", 0, true, false, 4, 4, green, red, white, kBlue},
        {"negative scale x", 0, false, false, -4, 4, green, red, white, kBlue},
        {"negative scale y", 0, false, false, 4, -4, kBlue, white, red, green},
        {"rotated 180", 180, false, false, 4, 4, white, kBlue, green, red},
        {"flipped x, rotated 90", 90, true, false, 4, 4, white, green, kBlue, red},
        {"flipped y, rotated 270", 270, false, true, 4, 4, white, green, kBlue, red},
        {"flipped both, rotated 90", 90, true, true, 4, 4, green, white, red, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<ColorLayer> layer = ColorLayer::create({0, 0, 0, 255}, 128, 128);
        Sprite* sprite = Sprite::createWithFrameName("quad colours.png");
        ASSERT_NE(sprite, nullptr);
        sprite->setPosition(40, 40);
        sprite->setScaleX(c.scaleX);
        sprite->setScaleY(c.scaleY);
        sprite->setRotation(c.rotation);
        sprite->setFlippedX(c.flipX);
        sprite->setFlippedY(c.flipY);
        layer->addChild(sprite);
        RefPtr<Image> image = draw(layer.get());
        ASSERT_TRUE(image);
        // The sprite spans 64 pixels around (40, 40), so 24 and 56 are the middles of its
        // quadrants, far from seams where filtering mixes colours.
        EXPECT_TRUE(near(at(*image, 24, 56), c.topLeft)) << describe(at(*image, 24, 56));
        EXPECT_TRUE(near(at(*image, 56, 56), c.topRight)) << describe(at(*image, 56, 56));
        EXPECT_TRUE(near(at(*image, 24, 24), c.bottomLeft)) << describe(at(*image, 24, 24));
        EXPECT_TRUE(near(at(*image, 56, 24), c.bottomRight)) << describe(at(*image, 56, 24));
        // Edges land on the expected pixels: 8..72 on both axes.
        EXPECT_TRUE(near(at(*image, 6, 40), {0, 0, 0, 255}));
        EXPECT_TRUE(near(at(*image, 74, 40), {0, 0, 0, 255}));
        // y = 40 is the seam between two quadrants, where their colours may blend, so this asks
        // just for something other than the black background.
        EXPECT_FALSE(near(at(*image, 10, 40), {0, 0, 0, 255}));
    }
}

TEST_P(RenderTreeTest, LayerOpacityColourZOrderAndVisibility) {
    RefPtr<ColorLayer> layer = ColorLayer::create(kBlue, 128, 128);
    // Under the layer (negative z): hidden by it.
    layer->addChild(ColorLayer::create({0, 255, 0, 255}, 128, 128), -1);
    ColorLayer* half = ColorLayer::create({255, 0, 0, 255}, 32, 32);
    half->setPosition(0, 0);
    half->setOpacity(128);
    layer->addChild(half);
    ColorLayer* tinted = ColorLayer::create({255, 255, 255, 255}, 32, 32);
    tinted->setPosition(64, 0);
    tinted->setColor({255, 255, 0});
    layer->addChild(tinted);
    ColorLayer* hidden = ColorLayer::create({255, 0, 0, 255}, 32, 32);
    hidden->setPosition(64, 64);
    hidden->setVisible(false);
    // The child is visible itself and covers (66, 66), so blue there shows that hiding a node
    // hides its subtree too.
    hidden->addChild(ColorLayer::create({0, 255, 0, 255}, 8, 8));
    layer->addChild(hidden);

    RefPtr<Image> image = draw(layer.get());
    ASSERT_TRUE(image);
    EXPECT_TRUE(near(at(*image, 100, 100), kBlue)) << describe(at(*image, 100, 100));
    // Red at opacity 128 over blue: 255 * 128 / 255 = 128 red, and the remaining 127 / 255 of the
    // blue gives 127.
    EXPECT_TRUE(near(at(*image, 16, 16), {128, 0, 127, 255})) << describe(at(*image, 16, 16));
    EXPECT_TRUE(near(at(*image, 80, 16), {255, 255, 0, 255})) << describe(at(*image, 80, 16));
    EXPECT_TRUE(near(at(*image, 66, 66), kBlue)) << describe(at(*image, 66, 66));
}

TEST_P(RenderTreeTest, ClippingKeepsChildrenInsideTheNode) {
    RefPtr<ColorLayer> layer = ColorLayer::create(kBlue, 128, 128);
    ClipNode* clip = ClipNode::create();
    clip->setContentSize({32, 32});
    clip->setPosition(32, 32);
    // Starting at (32, 32), this child would reach past the right and top edges of the picture.
    // The clip node ends at 64, so 63 is the last red pixel and 66 must show the layer.
    clip->addChild(ColorLayer::create({255, 0, 0, 255}, 128, 128));
    layer->addChild(clip);
    RefPtr<Image> image = draw(layer.get());
    ASSERT_TRUE(image);
    EXPECT_TRUE(near(at(*image, 40, 40), {255, 0, 0, 255}));
    EXPECT_TRUE(near(at(*image, 63, 63), {255, 0, 0, 255}));
    EXPECT_TRUE(near(at(*image, 66, 40), kBlue));
    EXPECT_TRUE(near(at(*image, 40, 66), kBlue));
    EXPECT_TRUE(near(at(*image, 100, 100), kBlue));
}

TEST_P(RenderTreeTest, ProgressBarShowsTheLeftPart) {
    RefPtr<ColorLayer> layer = ColorLayer::create(kBlue, 128, 128);
    ProgressBar* bar = ProgressBar::createWithFrameName("bar.png"); // 32x8 green
    ASSERT_NE(bar, nullptr);
    bar->setAnchorPoint({0, 0});
    bar->setScale(2); // 64x16 on screen
    bar->setPercentage(25);
    layer->addChild(bar);
    RefPtr<Image> image = draw(layer.get());
    // 25 percent of the 64 pixels on screen is 16, so x = 8 is inside the filled part and x = 20
    // is past it.
    EXPECT_TRUE(near(at(*image, 8, 8), {0, 255, 0, 255}));
    EXPECT_TRUE(near(at(*image, 20, 8), kBlue));
    // Values above 100 are clamped.
    bar->setPercentage(150);
    EXPECT_FLOAT_EQ(bar->getPercentage(), 100);
}

TEST_P(RenderTreeTest, CaptureWritesADecodablePngOfTheOutputSize) {
    RefPtr<ColorLayer> layer = ColorLayer::create({10, 200, 30, 255}, 128, 128);
    Renderer& renderer = this->renderer();
    renderer.beginFrame({128, 128}, {0, 0, 0, 255});
    drawNodeTree(renderer, layer.get());
    renderer.endFrame();
    vexbolt::test::TempDir dir;
    std::string path = dir.file("frame.png");
    // Captures what the renderer last drew, so the frame must be finished first.
    ASSERT_TRUE(captureFrame(renderer, path));
    RefPtr<Image> image = Image::createFromFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 128);
    EXPECT_EQ(image->height(), 128);
    // A tighter tolerance than elsewhere, because PNG is lossless and the area is one flat colour.
    EXPECT_TRUE(near(image->pixelAt(64, 64), {10, 200, 30, 255}, 2));
}

TEST_P(RenderTreeTest, StageFrameDrawsTheFadeOverTheScene) {
    Stage& stage = Stage::instance();
    stage.setFrameSize({128, 128});
    RefPtr<Scene> first = Scene::create();
    first->addChild(ColorLayer::create({255, 255, 255, 255}));
    stage.runWithScene(first.get());
    Renderer& renderer = this->renderer();
    stage.replaceScene(Scene::create(), 1.0f);
    stage.step(0.25f); // half way to black
    renderStage(renderer, stage);
    RefPtr<Image> image = renderer.readPixels();
    ASSERT_TRUE(image);
    EXPECT_TRUE(near(image->pixelAt(64, 64), {128, 128, 128, 255}, 10)) << describe(image->pixelAt(64, 64));
}

// A node over a frozen screen keeps the drawing below it (the screen and its own backdrop) in a
// texture: the frames look the same as drawn in full, take fewer draws, and show a change below
// it or above it at once.
TEST_P(RenderTreeTest, ADrawingKeptBelowANodeLooksTheSameAndFollowsEveryChange) {
    Stage& stage = Stage::instance();
    stage.setFrameSize({128, 128});
    RefPtr<Scene> scene = Scene::create();
    scene->addChild(ColorLayer::create({40, 90, 200, 255}));
    std::vector<Sprite*> below;
    for (int i = 0; i < 12; ++i) {
        Sprite* sprite = Sprite::createWithFrameName("quad colours.png");
        ASSERT_NE(sprite, nullptr);
        sprite->setPosition(10.0f + 9 * i, 20.0f + 7 * (i % 5));
        sprite->setRotation(15.0f * i);
        sprite->setOpacity(static_cast<uint8_t>(120 + 10 * i));
        scene->addChild(sprite, i % 2 == 0 ? 0 : 1);
        below.push_back(sprite);
    }
    ColorLayer* backdrop = ColorLayer::create({0, 0, 0, 200}, 128, 128);
    scene->addChild(backdrop, 5);
    Sprite* above = Sprite::createWithFrameName("quad colours.png");
    above->setPosition(64, 64);
    above->setScale(3);
    backdrop->addChild(above);
    // Drawn after the backdrop's subtree: stays live too.
    ColorLayer* badge = ColorLayer::create({255, 255, 0, 255}, 10, 10);
    scene->addChild(badge, 6);
    stage.runWithScene(scene.get());
    Renderer& renderer = this->renderer();

    auto frame = [&]() {
        renderStage(renderer, stage);
        return RefPtr<Image>(renderer.readPixels());
    };
    // Every frame as drawn with nothing kept, then again with the drawing kept (the first frame of
    // a new state draws in full, the second keeps it, the third draws from the kept texture).
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        backdrop->setKeepsDrawingBelow(false);
        renderStage(renderer, stage);
        const size_t fullDraws = renderer.batchCount();
        RefPtr<Image> full = frame();
        backdrop->setKeepsDrawingBelow(true);
        frame();
        RefPtr<Image> keeping = frame();
        RefPtr<Image> kept = frame();
        const size_t keptDraws = renderer.batchCount();
        ASSERT_TRUE(full && keeping && kept);
        EXPECT_EQ(keeping->pixels(), full->pixels());
        EXPECT_EQ(kept->pixels(), full->pixels());
        EXPECT_LT(keptDraws, fullDraws);
    };
    check("the first drawing");
    below[3]->setPosition(90, 90);
    check("a sprite below moved");
    below[5]->setVisible(false);
    check("a sprite below hidden");
    above->setRotation(30);
    check("the sprite above turned");
    badge->setPosition(100, 10);
    check("what comes after moved");

    // A change below shows at the very next frame, from the kept drawing too.
    frame();
    frame();
    below[0]->setPosition(64, 64);
    RefPtr<Image> next = frame();
    backdrop->setKeepsDrawingBelow(false);
    RefPtr<Image> full = frame();
    ASSERT_TRUE(next && full);
    EXPECT_EQ(next->pixels(), full->pixels());
}

// Every channel of every pixel within `tolerance` (a layer kept in a texture is blended from colours
// already multiplied by their alpha, which rounds its soft edges a little apart).
void expectNearPixels(const Image& got, const Image& want, int tolerance) {
    ASSERT_EQ(got.pixels().size(), want.pixels().size());
    int worst = 0;
    for (size_t i = 0; i < got.pixels().size(); ++i) {
        worst = std::max(worst, std::abs(got.pixels()[i] - want.pixels()[i]));
    }
    EXPECT_LE(worst, tolerance);
}

// A layer that stands still (soft, turned, half-transparent sprites on a half-transparent back) is
// drawn from a texture: it looks as drawn node by node, takes fewer draws, and shows any change of
// its own, of its place or of the frame's mapping (a resized window) from the next frame on.
TEST_P(RenderTreeTest, ALayerKeptInATextureLooksTheSameAndFollowsEveryChange) {
    Stage& stage = Stage::instance();
    stage.setFrameSize({128, 128});
    RefPtr<Scene> scene = Scene::create();
    scene->addChild(ColorLayer::create({200, 120, 40, 255}));
    Node* layer = Node::create();
    layer->setPosition(8, 6);
    scene->addChild(layer, 1);
    layer->addChild(ColorLayer::create({20, 200, 90, 150}, 100, 50));
    std::vector<Sprite*> keys;
    for (int i = 0; i < 10; ++i) {
        Sprite* sprite = Sprite::createWithFrameName("quad colours.png");
        ASSERT_NE(sprite, nullptr);
        sprite->setPosition(8.0f + 10 * i, 10.0f + 6 * (i % 4));
        sprite->setRotation(20.0f * i);
        sprite->setOpacity(static_cast<uint8_t>(100 + 15 * i));
        layer->addChild(sprite);
        keys.push_back(sprite);
        // Plain colour between the pictures: every key is a few draws of its own.
        ColorLayer* mark = ColorLayer::create({250, 250, 250, 90}, 4, 4);
        mark->setPosition(8.0f + 10 * i, 4);
        layer->addChild(mark);
    }
    Sprite* mover = Sprite::createWithFrameName("quad colours.png");
    mover->setPosition(40, 40);
    scene->addChild(mover, 2);
    stage.runWithScene(scene.get());
    Renderer& renderer = this->renderer();
    auto frame = [&]() {
        renderStage(renderer, stage);
        return RefPtr<Image>(renderer.readPixels());
    };
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        layer->setCachesDrawing(false);
        renderStage(renderer, stage);
        const size_t fullDraws = renderer.batchCount();
        RefPtr<Image> full = frame();
        layer->setCachesDrawing(true);
        RefPtr<Image> first = frame();
        RefPtr<Image> keeping = frame();
        RefPtr<Image> kept = frame();
        ASSERT_TRUE(full && first && keeping && kept);
        expectNearPixels(*first, *full, 0);
        expectNearPixels(*keeping, *full, 2);
        expectNearPixels(*kept, *full, 2);
        if (renderer.keepsLayers()) {
            EXPECT_LT(renderer.batchCount(), fullDraws);
        }
    };
    check("the first drawing");
    keys[4]->setRotation(70);
    check("a sprite of the layer turned");
    layer->setPosition(20, 30);
    check("the layer moved");
    mover->setPosition(60, 20);
    check("a sprite over it moved");

    // A change inside, or a new mapping of the frame, shows at once.
    layer->setCachesDrawing(true);
    frame();
    frame();
    keys[0]->setPosition(70, 40);
    RefPtr<Image> next = frame();
    layer->setCachesDrawing(false);
    RefPtr<Image> full = frame();
    ASSERT_TRUE(next && full);
    expectNearPixels(*next, *full, 0);
    layer->setCachesDrawing(true);
    frame();
    frame();
    stage.setFrameSize({96, 128});
    next = frame();
    layer->setCachesDrawing(false);
    full = frame();
    ASSERT_TRUE(next && full);
    expectNearPixels(*next, *full, 0);
    stage.setFrameSize({128, 128});
}

// A node that covers what is below it: what it hides wholly is not drawn, a backdrop it hides the
// bottom of is drawn above it only, and the frame looks the same. A cover shown half transparent
// or turned hides nothing.
TEST_P(RenderTreeTest, CoversLeaveOutWhatTheyHideAndTheFrameLooksTheSame) {
    Stage& stage = Stage::instance();
    stage.setFrameSize({128, 128});
    RefPtr<Scene> scene = Scene::create();
    const Size visible = stage.getVisibleSize();
    const Vec2 origin = stage.getVisibleOrigin();
    ColorLayer* backdrop = ColorLayer::create({200, 120, 40, 255}, visible.width, visible.height);
    backdrop->setPosition(origin);
    scene->addChild(backdrop);
    const float panelHeight = visible.height * 0.375f;
    Sprite* hidden = Sprite::createWithFrameName("quad colours.png");
    ASSERT_NE(hidden, nullptr);
    hidden->setPosition(origin.x + visible.width / 2, origin.y + visible.height * 0.05f + panelHeight / 2);
    scene->addChild(hidden);
    // A band across the frame, a little above its bottom edge (as a keyboard with rounded corners).
    const float gap = visible.height * 0.05f;
    ColorLayer* panel = ColorLayer::create({30, 40, 90, 255}, visible.width, panelHeight);
    panel->setPosition(origin.x, origin.y + gap);
    scene->addChild(panel, 1);
    Sprite* onTop = Sprite::createWithFrameName("quad colours.png");
    onTop->setPosition(origin.x + visible.width / 2, origin.y + panelHeight);
    scene->addChild(onTop, 2);
    stage.runWithScene(scene.get());

    auto drawsOf = [&](Node* node) {
        vexbolt::test::RecordingRenderer recorder({128, 128});
        renderStage(recorder, stage);
        int calls = 0;
        for (const auto& call : recorder.calls) {
            calls += call.texture == static_cast<Sprite*>(node)->getTexture() ? 1 : 0;
        }
        return std::make_pair(calls, recorder.clipChanges);
    };
    Renderer& renderer = this->renderer();
    auto frame = [&]() {
        renderStage(renderer, stage);
        return RefPtr<Image>(renderer.readPixels());
    };
    RefPtr<Image> full = frame();
    panel->setCoversBelow(true);
    RefPtr<Image> covered = frame();
    ASSERT_TRUE(full && covered);
    expectNearPixels(*covered, *full, 0);
    auto [spriteDraws, clips] = drawsOf(hidden);
    EXPECT_EQ(spriteDraws, 1); // the one on top only
    // The backdrop is drawn below the panel and above it, not under it.
    ASSERT_EQ(clips.size(), 4u);
    const Rect below = stage.designToFrame().applyToRect({origin.x, origin.y, visible.width, gap});
    const Rect above = stage.designToFrame().applyToRect(
        {origin.x, origin.y + gap + panelHeight, visible.width, visible.height - gap - panelHeight});
    for (auto [clip, want] : {std::pair{clips[0].rect, below}, {clips[2].rect, above}}) {
        EXPECT_NEAR(clip.minY(), want.minY(), 1e-3);
        EXPECT_NEAR(clip.size.height, want.size.height, 1e-3);
    }

    for (auto [opacity, rotation] : {std::pair<uint8_t, float>{200, 0}, {255, 10}}) {
        panel->setOpacity(opacity);
        panel->setRotation(rotation);
        auto [draws, none] = drawsOf(hidden);
        EXPECT_EQ(draws, 2) << int(opacity) << " " << rotation;
        EXPECT_TRUE(none.empty());
    }
    panel->setCoversBelow(false);
}

// Draws of one texture join in one call across draws of another that they do not overlap; a draw
// that overlaps one in between waits its turn, so what is drawn later still shows on top.
TEST(SdlRendererBatches, DrawsStandingApartJoinAndOverlapsKeepTheirOrder) {
    vexbolt::test::loadDrawAtlas();
    Renderer& renderer = headlessDisplay().renderer();
    RefPtr<Node> root = Node::create();
    Sprite* first = Sprite::createWithFrameName("quad colours.png");
    ASSERT_NE(first, nullptr);
    first->setPosition(20, 20);
    root->addChild(first);
    ColorLayer* plate = ColorLayer::create({0, 0, 255, 255}, 20, 20);
    plate->setPosition(90, 90);
    root->addChild(plate);
    Sprite* second = Sprite::createWithFrameName("quad colours.png");
    second->setPosition(20, 90);
    root->addChild(second);

    RefPtr<Image> apart = render(root.get());
    ASSERT_TRUE(apart);
    EXPECT_EQ(renderer.batchCount(), 2u);
    EXPECT_TRUE(near(at(*apart, 100, 100), kBlue)) << describe(at(*apart, 100, 100));

    plate->setPosition(10, 80); // under the second sprite
    RefPtr<Image> overlapping = render(root.get());
    ASSERT_TRUE(overlapping);
    EXPECT_EQ(renderer.batchCount(), 3u);
    // The second sprite's top-right quarter (green) over the plate, the plate beside it.
    EXPECT_TRUE(near(at(*overlapping, 25, 95), {0, 255, 0, 255})) << describe(at(*overlapping, 25, 95));
    EXPECT_TRUE(near(at(*overlapping, 29, 99), kBlue)) << describe(at(*overlapping, 29, 99));
}

// The headless GL frame has no depth or stencil buffer: nothing draws with them, and with either
// one the software GL driver sets up every draw more slowly.
TEST(HeadlessGlDisplay, TheFrameHasNoDepthOrStencilBuffer) {
    Renderer& renderer = headlessDisplay().renderer();
    if (std::string_view(renderer.name()) != "opengles2") {
        GTEST_SKIP() << "no GL display here";
    }
    render(Node::create()); // the display's context current, drawing into the frame
    int depth = -1, stencil = -1;
    ASSERT_EQ(SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth), 0) << SDL_GetError();
    ASSERT_EQ(SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil), 0) << SDL_GetError();
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(stencil, 0);
}

// GoogleTest puts the returned name into the test's name, so it must be unique per driver and free
// of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Drivers, RenderTreeTest, ::testing::Values(Driver::OpenGles2, Driver::Software),
                         [](const ::testing::TestParamInfo<Driver>& info) {
                             return info.param == Driver::Software ? "Software" : "OpenGles2";
                         });

} // namespace

TEST(TextureMemory, FileTexturesLetGoOfTheirPixelsOnceUploadedAndReadThemAgain) {
    vexbolt::test::loadDrawAtlas();
    Texture* page = TextureCache::instance().addImage(vexbolt::test::fixturePath("draw/atlas.png"));
    ASSERT_NE(page, nullptr);
    // A separate decode of the same file, used as the reference for the pixels the texture reads
    // back.
    RefPtr<Image> file = Image::createFromFile(vexbolt::test::fixturePath("draw/atlas.png"));
    ASSERT_NE(file, nullptr);
    Sprite* sprite = Sprite::createWithFrameName("quad colours.png");
    ASSERT_NE(sprite, nullptr);
    // With the anchor at its corner the sprite lies fully inside the frame from the origin.
    sprite->setAnchorPoint({0, 0});
    RefPtr<Image> first = render(sprite);
    // Drawn once: the renderer holds the copy and the texture has let go of its own.
    EXPECT_FALSE(page->releasePixels());
    EXPECT_EQ(page->pixels(), file->pixels()); // read again from the file on demand
    RefPtr<Image> second = render(sprite);
    // Exact equality, since dropping and reloading the pixels must not change the drawing at all.
    EXPECT_EQ(first->pixels(), second->pixels());

    // Pixels made in memory (a label's text) have no file to come back from and stay.
    Texture* made = Texture::create(2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_NE(made, nullptr);
    // False here means the pixels may not be dropped; above it meant there were none left to drop.
    EXPECT_FALSE(made->releasePixels());
    EXPECT_EQ(made->pixels().size(), 8u);
}
