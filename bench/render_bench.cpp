// One busy frame at 640x1136: a full-screen background, 300 sprites (a third
// rotated), 60 labels and 10 nine-slice panels, drawn through the node tree,
// against the floor: the same quads sent by bare SDL calls with no node tree.
// Both run on the headless OpenGL ES 2 path and on SDL's software renderer.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "engine/display.h"
#include "engine/label.h"
#include "engine/nine_slice.h"
#include "engine/render_tree.h"
#include "engine/sprite.h"
#include "frame_floor.h"

using namespace engine;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 1136;
constexpr int kSprites = 300;
constexpr int kLabels = 60;
constexpr int kPanels = 10;

// Fills a w x h RGBA image, four bytes per pixel and rows without padding. The casts to uint8_t
// wrap the colours at 256: with seed 7, x = 100 gives red 307 - 256 = 51. Seed 0 is the opaque
// case; other seeds get an alpha that depends on the distance from the centre of the whole image.
std::vector<uint8_t> pattern(int w, int h, uint8_t seed) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 3 + seed);
            p[1] = static_cast<uint8_t>(y * 5 + seed);
            p[2] = static_cast<uint8_t>((x ^ y) + seed);
            // Soft round sprites: alpha falls off towards the corners.
            float dx = (x + 0.5f) / w - 0.5f, dy = (y + 0.5f) / h - 0.5f;
            // dx and dy run from about -0.5 to 0.5, so the factor is near 1 at the centre and near
            // 0 at a corner, where 1 - 2 * (0.25 + 0.25) = 0. The max guards the cast against a
            // negative rounding result.
            p[3] = seed == 0 ? 255 : static_cast<uint8_t>(std::max(0.0f, 1 - 2 * (dx * dx + dy * dy)) * 255);
        }
    }
    return pixels;
}

// Holds the same frame twice: as a node tree and as flat lists of quads for bare SDL. Members are
// destroyed in reverse order, so display, declared first, outlives the nodes and textures below
// it. The SDL_Texture pointers belong to this display's SDL renderer and cannot be used with the
// other scene's.
struct Scene {
    std::unique_ptr<Display> display;
    RefPtr<Node> root;
    RefPtr<Texture> background;
    RefPtr<Texture> atlas;
    // For the floor: the same textures as SDL textures, and every quad's place.
    SDL_Texture* sdlBackground = nullptr;
    SDL_Texture* sdlAtlas = nullptr;
    // Runs parallel to labelRects: entry i of one is drawn with entry i of the other.
    std::vector<SDL_Texture*> sdlLabels;
    // src is in atlas pixels; dst is in output pixels with y pointing down from the top; angle is
    // in degrees.
    struct SpriteQuad {
        SDL_Rect src;
        SDL_FRect dst;
        double angle;
    };
    std::vector<SpriteQuad> sprites;
    std::vector<SDL_FRect> labelRects;
    std::vector<std::pair<SDL_Rect, SDL_FRect>> panelPieces;
};

// Builds both forms of the scene in one pass, so that each node and its floor quad come from the
// same numbers. Nodes are placed with y going up from the bottom and SDL quads with y going down,
// hence the kHeight - y terms. Returns null when the display does not open.
std::unique_ptr<Scene> buildScene(bool software) {
    auto scene = std::make_unique<Scene>();
    DisplayConfig config;
    config.width = kWidth;
    config.height = kHeight;
    config.headless = true;
    config.softwareRenderer = software;
    scene->display = Display::open(config);
    if (!scene->display) {
        return nullptr;
    }
    auto* sdl = static_cast<SDL_Renderer*>(scene->display->nativeRenderer());
    // Opened before the first create call, because those hand back raw pointers. What has to
    // outlive this function is held by a RefPtr or added to the tree.
    AutoreleasePool::Scope pool;
    scene->root = Node::create();
    scene->root->setContentSize({kWidth, kHeight});

    scene->background = Texture::create(kWidth, kHeight, pattern(kWidth, kHeight, 0));
    Sprite* background = Sprite::createWithTexture(scene->background.get());
    background->setAnchorPoint({0, 0});
    scene->root->addChild(background);
    scene->atlas = Texture::create(256, 256, pattern(256, 256, 7));

    for (int i = 0; i < kSprites; ++i) {
        // Walks the 4 x 4 grid of 64-pixel cells in the atlas and starts again after 16 sprites: i
        // = 6 takes column 2, row 1, which is (128, 64).
        Rect src(static_cast<float>((i % 4) * 64), static_cast<float>(((i / 4) % 4) * 64), 64, 64);
        Sprite* sprite = Sprite::createWithFrame(SpriteFrame::create(scene->atlas.get(), src));
        // Scatters the centres repeatably, without a random generator. x stays within 32 to 607
        // and y within 32 to 1103, so an unrotated 64-pixel sprite never leaves the frame.
        float x = static_cast<float>((i * 97) % (kWidth - 64) + 32),
              y = static_cast<float>((i * 53) % (kHeight - 64) + 32);
        sprite->setPosition(x, y);
        float angle = i % 3 == 0 ? static_cast<float>((i * 37) % 360) : 0;
        sprite->setRotation(angle);
        scene->root->addChild(sprite);
        // SDL wants the top left corner, so half the size comes off the centre after the flip. For
        // i = 7 the centre is (135, 403) and the quad starts at (103, 1136 - 403 - 32 = 701).
        scene->sprites.push_back({{static_cast<int>(src.minX()), static_cast<int>(src.minY()), 64, 64},
                                  {x - 32, kHeight - y - 32, 64, 64},
                                  angle});
    }

    SpriteFrame* panelFrame = SpriteFrame::create(scene->atlas.get(), {0, 0, 48, 48});
    for (int i = 0; i < kPanels; ++i) {
        NineSliceSprite* panel = NineSliceSprite::createWithFrame(panelFrame);
        panel->setAnchorPoint({0, 0});
        panel->setContentSize({200, 120});
        // Three panels to a row, 210 apart across and 130 up: i = 4 lands at (220, 150).
        float x = static_cast<float>((i % 3) * 210 + 10), y = static_cast<float>((i / 3) * 130 + 20);
        panel->setPosition(x, y);
        scene->root->addChild(panel);
        // Splits the panel with its own insets, so the floor draws the patches that belong to this
        // panel size. Patch rectangles are relative to the panel's bottom left corner, so the top
        // edge is maxY: a patch ending at 120 in a panel at y = 20 starts at 1136 - 140 = 996 in
        // SDL.
        for (const NineSlicePatch& p :
             nineSliceLayout(panelFrame->getRect(), panel->getInsets(), {200, 120})) {
            scene->panelPieces.push_back(
                {{static_cast<int>(p.source.minX()), static_cast<int>(p.source.minY()),
                  static_cast<int>(p.source.size.width), static_cast<int>(p.source.size.height)},
                 {x + p.dest.minX(), kHeight - (y + p.dest.maxY()), p.dest.size.width, p.dest.size.height}});
        }
    }

    for (int i = 0; i < kLabels; ++i) {
        // Each text is different, from "Score 1000" to "Score 3183", so no two labels show the
        // same string.
        Label* label = Label::createWithSystemFont("Score " + std::to_string(1000 + i * 37), 28);
        label->setAnchorPoint({0, 0});
        float x = static_cast<float>((i % 4) * 160 + 5), y = static_cast<float>((i / 4) * 70 + 40);
        label->setPosition(x, y);
        scene->root->addChild(label);
        Size size = label->getContentSize();
        // Textures need whole pixels, so the measured text size is rounded up. The floor fills
        // this area with a pattern instead of glyphs: it matches the label's blended area, not its
        // picture.
        int w = static_cast<int>(std::ceil(size.width)), h = static_cast<int>(std::ceil(size.height));
        SDL_Texture* t = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
        std::vector<uint8_t> pixels = pattern(w, h, 3);
        SDL_UpdateTexture(t, nullptr, pixels.data(), w * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        scene->sdlLabels.push_back(t);
        scene->labelRects.push_back(
            {x, kHeight - y - size.height, static_cast<float>(w), static_cast<float>(h)});
    }

    scene->sdlBackground =
        SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, kWidth, kHeight);
    // Uploads the pixels the engine's texture was made from; the pitch is the row length in bytes.
    // No blend mode is set here, since alpha is 255 throughout and blending would change nothing.
    SDL_UpdateTexture(scene->sdlBackground, nullptr, scene->background->pixels().data(), kWidth * 4);
    scene->sdlAtlas = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 256, 256);
    SDL_UpdateTexture(scene->sdlAtlas, nullptr, scene->atlas->pixels().data(), 256 * 4);
    SDL_SetTextureBlendMode(scene->sdlAtlas, SDL_BLENDMODE_BLEND);
    return scene;
}

// The library may call a benchmark function several times while it settles on an iteration count,
// so each scene is built once and kept until the program exits. A failed build is kept as null too
// and is not tried again.
Scene* sceneFor(bool software) {
    static std::map<bool, std::unique_ptr<Scene>> scenes;
    auto it = scenes.find(software);
    if (it == scenes.end()) {
        it = scenes.emplace(software, buildScene(software)).first;
    }
    return it->second.get();
}

// A later call for the same driver replaces the earlier entry, so main prints the means of the
// last one.
std::map<std::string, std::pair<double, double>> gMeanMs; // driver -> (tree, floor)

// The design size equals the output size, so one tree unit is one pixel, as in the floor's quads.
// finishFrame ends both draw functions and so weighs on both sides.
void drawTree(Scene* scene) {
    Renderer& renderer = scene->display->renderer();
    renderer.beginFrame({kWidth, kHeight}, {0, 0, 0, 255});
    drawNodeTree(renderer, scene->root.get());
    renderer.endFrame();
    bench::finishFrame(static_cast<SDL_Renderer*>(scene->display->nativeRenderer()));
}

// Keeps the order in which buildScene added the children: background, sprites, panels, labels.
// With blending on, another order would give another picture and different batches.
void drawFloor(Scene* scene) {
    auto* sdl = static_cast<SDL_Renderer*>(scene->display->nativeRenderer());
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
    SDL_RenderClear(sdl);
    SDL_RenderCopy(sdl, scene->sdlBackground, nullptr, nullptr);
    for (const Scene::SpriteQuad& q : scene->sprites) {
        // The exact comparison works because upright sprites were given a literal 0. They take the
        // plain copy, which spares the floor the rotation work.
        if (q.angle == 0) {
            SDL_RenderCopyF(sdl, scene->sdlAtlas, &q.src, &q.dst);
        } else {
            SDL_RenderCopyExF(sdl, scene->sdlAtlas, &q.src, &q.dst, q.angle, nullptr, SDL_FLIP_NONE);
        }
    }
    for (const auto& [src, dst] : scene->panelPieces) {
        SDL_RenderCopyF(sdl, scene->sdlAtlas, &src, &dst);
    }
    for (size_t i = 0; i < scene->sdlLabels.size(); ++i) {
        SDL_RenderCopyF(sdl, scene->sdlLabels[i], nullptr, &scene->labelRects[i]);
    }
    // SDL may hold draw calls back in a batch; the flush hands them over before the frame is
    // finished.
    SDL_RenderFlush(sdl);
    bench::finishFrame(sdl);
}

// Each iteration draws our frame and the floor's, first one then the other
// first, so that the load of the machine weighs on both alike; the ratio is the
// figure to watch.
void BM_Frame(benchmark::State& state) {
    bool software = state.range(0) != 0;
    Scene* scene = sceneFor(software);
    if (scene == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    double treeMs = 0, floorMs = 0;
    long iteration = 0;
    for (auto _ : state) {
        bench::timeAgainstFloor(
            iteration++, [scene] { drawTree(scene); }, [scene] { drawFloor(scene); }, treeMs, floorMs);
    }
    auto n = static_cast<double>(state.iterations());
    const char* driver = scene->display->renderer().name();
    state.SetLabel(driver);
    state.counters["tree_ms"] = treeMs / n;
    state.counters["floor_ms"] = floorMs / n;
    // The ratio of the totals equals the ratio of the means, as the iteration count cancels out.
    state.counters["ratio"] = treeMs / floorMs;
    gMeanMs[driver] = {treeMs / n, floorMs / n};
}

// Argument 0 runs the OpenGL ES 2 scene and 1 the software one, each for at least two seconds.
BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    unsigned cores = std::thread::hardware_concurrency();
    std::printf(
        "\nrender frame: %d sprites (%d rotated), %d labels, %d nine-slice panels at %dx%d, %u cores\n",
        kSprites, kSprites / 3, kLabels, kPanels, kWidth, kHeight, cores);
    for (const char* driver : {"opengles2", "software"}) {
        // The names must match what Renderer::name() returned. A driver that was filtered out or
        // had no display has no entry and gets no line.
        auto it = gMeanMs.find(driver);
        if (it == gMeanMs.end()) {
            continue;
        }
        auto [tree, floor] = it->second;
        std::printf("  %-10s node tree %7.3f ms, bare SDL floor %7.3f ms, ratio %.3f (target < 1.25), "
                    "%.0f%% of the 16.7 ms frame\n",
                    driver, tree, floor, tree / floor, 100.0 * tree / bench::kFrameBudgetMs);
    }
    return 0;
}
