// Skeletal animation costs for a busy play screen: 40 skeletons of 12 bones.
// - BM_PoseFortySkeletons: each advanced and posed once per frame. Read
//   "budget_pct", the share of the 16.7 ms frame budget (target: under 3 %).
// - BM_DrawFortySkeletons: the same skeletons drawn through the renderer on the
//   headless display, against bare SDL drawing the very same quads with
//   SDL_RenderGeometry on the same SDL renderer in the same run. Read "ratio"
//   (target: under 1.25); the absolute times depend on the machine's cores.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/image.h"
#include "engine/render_tree.h"
#include "engine/renderer.h"
#include "engine/skeleton.h"
#include "engine/skeleton_animation_state.h"
#include "engine/skeleton_atlas.h"
#include "engine/skeleton_data.h"
#include "engine/skeleton_pose.h"
#include "engine/texture.h"
#include "frame_floor.h"

namespace {

// Builds one synthetic figure as atlas and skeleton text and measures it two ways. The pose
// benchmark parses the text in memory and times only the animation update and the pose
// calculation. The draw benchmark writes the same text and a generated page to disk, loads them as
// nodes, records the quads they produce once, and then times the engine and plain SDL drawing that
// frozen picture. Both generators work from the same bone count and naming scheme, so regions,
// slots, attachments and bones match by name.
constexpr double kFrameBudgetSeconds = 1.0 / 60.0;
constexpr int kSkeletons = 40;
// Counts the root too. The atlas grid has room for 16 cells of 64 pixels on its 256 by 256 page,
// so a larger count would need a larger page here and in BenchFiles.
constexpr int kBones = 12;

// "b3", "part3": built by appending, which keeps GCC's -Wrestrict quiet.
std::string numbered(const char* prefix, int i) {
    std::string name = prefix;
    name += std::to_string(i);
    return name;
}

// A figure like the game's enemies: a spine of bones with limbs, one region per
// bone, and a two-second walk keying every bone's rotation, translation and scale.
std::string benchAtlas() {
    std::string atlas =
        "\nfigure.png\nsize: 256, 256\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
    for (int i = 0; i < kBones; ++i) {
        // Regions fill a grid four wide: part5 lands at 64, 64. Every third one is stored rotated,
        // so that path is exercised too; at 48 by 32 it still fits its cell.
        atlas += numbered("part", i) + "\n  rotate: " + (i % 3 == 0 ? "true" : "false") +
                 "\n  xy: " + std::to_string((i % 4) * 64) + ", " + std::to_string((i / 4) * 64) +
                 "\n  size: 32, 48\n  orig: 32, 48\n  offset: 0, 0\n  index: -1\n";
    }
    return atlas;
}

std::string benchSkeleton() {
    std::string bones = R"({"name":"root"})";
    std::string slots, skin, timelines;
    for (int i = 1; i < kBones; ++i) {
        // Bones 1 to 3 form a chain from the root and later ones hang off that chain: bone 4 goes
        // to b2, 5 to b3, 6 to b1. The parent's index is always lower, so a parent is listed
        // before its children.
        int parent = i < 4 ? i - 1 : 1 + (i % 3);
        bones += R"(,{"name":"b)" + std::to_string(i) + R"(","parent":")" +
                 (parent == 0 ? std::string("root") : numbered("b", parent)) + R"(","x":)" +
                 std::to_string(4 * (i % 5)) + R"(,"y":12,"rotation":)" + std::to_string(15 * i) + "}";
    }
    for (int i = 0; i < kBones; ++i) {
        std::string bone = i == 0 ? "root" : numbered("b", i);
        std::string part = numbered("part", i);
        // The comma goes before every entry but the first, which keeps the JSON lists valid.
        slots += std::string(i ? "," : "") + R"({"name":"s)" + std::to_string(i) + R"(","bone":")" + bone +
                 R"(","attachment":")" + part + R"("})";
        skin += std::string(i ? "," : "") + R"("s)" + std::to_string(i) + R"(":{")" + part +
                R"(":{"x":2,"y":10,"rotation":5,"width":32,"height":48}})";
        // Each timeline ends on the values it starts with, so the loop closes without a jump. The
        // stepped key holds -15 degrees from 1.2 s until the last key at 2 s.
        timelines += std::string(i ? "," : "") + "\"" + bone + R"(":{
            "rotate":[{"time":0,"angle":0},{"time":0.5,"angle":20},{"time":1.2,"angle":-15,"curve":"stepped"},{"time":2,"angle":0}],
            "translate":[{"time":0,"x":0,"y":0},{"time":1,"x":3,"y":-2},{"time":2,"x":0,"y":0}],
            "scale":[{"time":0,"x":1,"y":1},{"time":1,"x":1.1,"y":0.9},{"time":2,"x":1,"y":1}]})";
    }
    return R"({"skeleton":{"spine":"3.8"},"bones":[)" + bones + R"(],"slots":[)" + slots +
           R"(],"skins":{"default":{)" + skin + R"(}},"animations":{"Walk":{"bones":{)" + timelines + "}}}}";
}

void BM_PoseFortySkeletons(benchmark::State& state) {
    auto atlas = engine::SkeletonAtlasData::parse(benchAtlas(), "bench.atlas");
    auto data = engine::SkeletonData::parse(benchSkeleton(), *atlas, 1.0f, "bench.json");
    if (!data || data->bones().size() != kBones) {
        state.SkipWithError("the bench skeleton did not load");
        return;
    }
    // The data is declared before the states and poses built from it, so it is destroyed after
    // them.
    std::vector<engine::SkeletonAnimationState> states(kSkeletons, engine::SkeletonAnimationState(*data));
    std::vector<engine::SkeletonPose> poses(kSkeletons, engine::SkeletonPose(*data));
    for (int i = 0; i < kSkeletons; ++i) {
        states[static_cast<size_t>(i)].setAnimation("Walk", true);
        // The last skeleton starts at 1.95 s, still inside the two-second walk, so no two share a
        // phase.
        states[static_cast<size_t>(i)].update(0.05f *
                                              static_cast<float>(i)); // out of step, like a real screen
    }
    for (auto _ : state) {
        for (int i = 0; i < kSkeletons; ++i) {
            // The clock moves first, then apply writes the new moment into the pose with the same
            // index.
            states[static_cast<size_t>(i)].update(static_cast<float>(kFrameBudgetSeconds));
            states[static_cast<size_t>(i)].apply(poses[static_cast<size_t>(i)]);
        }
        // Reading a result of the last pose keeps the compiler from treating the work as unused.
        benchmark::DoNotOptimize(poses.back().bones().back().world.tx);
    }
    // The rate flag divides by the measured time and the invert flag turns that over, giving 100 *
    // time per iteration / frame budget. At 0.25 ms per iteration this reads 1.5.
    state.counters["budget_pct"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameBudgetSeconds / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PoseFortySkeletons)->Unit(benchmark::kMicrosecond);

// The bench skeleton and its page written to a temporary folder.
struct BenchFiles {
    std::string dir;
    BenchFiles() {
        // The process id keeps runs going on at the same time out of each other's folder.
        dir =
            (std::filesystem::temp_directory_path() / ("vexbolt-skeleton-bench-" + std::to_string(getpid())))
                .string();
        std::filesystem::create_directories(dir);
        std::FILE* f = std::fopen((dir + "/figure.json").c_str(), "wb");
        std::string json = benchSkeleton();
        std::fwrite(json.data(), 1, json.size(), f);
        std::fclose(f);
        f = std::fopen((dir + "/figure.atlas").c_str(), "wb");
        std::string atlas = benchAtlas();
        std::fwrite(atlas.data(), 1, atlas.size(), f);
        std::fclose(f);
        std::vector<uint8_t> rgba(256 * 256 * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            // The index counts bytes, four to a pixel and 1024 to a row, so red follows the column
            // and green the row: byte 1028 is column 1, row 1.
            rgba[i] = static_cast<uint8_t>(i / 4 % 256);
            rgba[i + 1] = static_cast<uint8_t>(i / 1024);
            rgba[i + 2] = 128;
            rgba[i + 3] = 255;
        }
        engine::AutoreleasePool::Scope pool;
        // The name must match the page named at the top of the atlas text, in the same folder.
        engine::Image::create(256, 256, std::move(rgba))->saveToFile(dir + "/figure.png");
    }
    ~BenchFiles() { std::filesystem::remove_all(dir); }
};

void BM_DrawFortySkeletons(benchmark::State& state) {
    engine::DisplayConfig config;
    config.width = 640;
    config.height = 1136;
    config.headless = true;
    std::unique_ptr<engine::Display> display = engine::Display::open(config);
    if (!display) {
        state.SkipWithError("no headless display");
        return;
    }
    engine::Renderer& renderer = display->renderer();
    // The engine's SDL renderer is reached through the window of the current GL context, so both
    // sides draw on one renderer. Without such a window the benchmark is skipped.
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_Renderer* sdl = window != nullptr ? SDL_GetRenderer(window) : nullptr;
    if (sdl == nullptr) {
        state.SkipWithError("the display has no SDL renderer to compare with");
        return;
    }

    // Declared after the display and before the pool and the nodes, so on every return the nodes
    // go first, then the files, then the display.
    BenchFiles files;
    engine::AutoreleasePool::Scope pool;
    engine::RefPtr<engine::Node> root = engine::Node::create();
    const engine::Size design{640, 1136};
    for (int i = 0; i < kSkeletons; ++i) {
        engine::SkeletonNode* node = engine::SkeletonNode::createWithFile(files.dir + "/figure.json",
                                                                          files.dir + "/figure.atlas", 1.0f);
        if (node == nullptr || !node->isLoaded()) {
            state.SkipWithError("the bench skeleton did not load");
            return;
        }
        node->setAnimation("Walk", true);
        // The only update a node gets: the timed loop never advances it, so the quads recorded
        // below stay the ones the engine draws in every iteration.
        node->update(0.05f * static_cast<float>(i));
        // Five columns by eight rows; the last node sits at 560, 1010, inside the 640 by 1136
        // design.
        node->setPosition(80.0f + 120.0f * static_cast<float>(i % 5),
                          100.0f + 130.0f * static_cast<float>(i / 5));
        if (i % 2 == 1) {
            node->setScaleX(-1);
        }
        root->addChild(node);
    }

    // The same quads for bare SDL, in pixels, with the same page texture.
    vexbolt::test::RecordingRenderer capture(renderer.outputSize());
    capture.beginFrame(design, {0, 0, 0, 255});
    engine::drawNodeTree(capture, root);
    const std::vector<bench::SdlCommand> quads = bench::toSdlCommands(capture, renderer.outputSize());
    if (quads.empty() || quads.front().texture == nullptr) {
        state.SkipWithError("the skeletons drew nothing");
        return;
    }
    // A plain pointer into the first command, valid as long as the quads list lives. This page and
    // the first command's blend mode serve for every quad.
    engine::Texture* page = quads.front().texture.get();
    SDL_Texture* texture = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                             page->width(), page->height());
    // The last argument is the row length in bytes: 1024 for the 256-pixel page.
    SDL_UpdateTexture(texture, nullptr, page->pixels().data(), page->width() * 4);
    // Sampled as the renderer samples the page (filtering costs a software rasteriser dearly).
    SDL_SetTextureScaleMode(texture, page->isSmooth() ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(texture, quads.front().blend);
    size_t quadCount = 0;
    for (const bench::SdlCommand& quad : quads) {
        // Six indices make the two triangles of one quad. Counting indices stays right when one
        // command carries several quads; with every slot drawn the total is 480.
        quadCount += quad.indices.size() / 6;
    }

    using Clock = std::chrono::steady_clock;
    double engineSeconds = 0, bareSeconds = 0;
    auto drawEngine = [&] {
        renderer.beginFrame(design, {0, 0, 0, 255});
        engine::drawNodeTree(renderer, root);
        renderer.endFrame();
        display->present();
    };
    auto drawBare = [&] {
        // The clear uses the renderer's current draw colour, so it is set again each frame, to the
        // black the engine side clears to.
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        for (const bench::SdlCommand& quad : quads) {
            SDL_RenderGeometry(sdl, texture, quad.vertices.data(), static_cast<int>(quad.vertices.size()),
                               quad.indices.data(), static_cast<int>(quad.indices.size()));
        }
        // SDL may queue geometry, so the flush hands it over before presenting.
        SDL_RenderFlush(sdl);
        SDL_RenderPresent(sdl);
        // The engine's present waits for the frame to be drawn; the floor waits the same way.
        bench::finishFrame(sdl);
    };
    auto timed = [](auto&& draw) {
        auto start = Clock::now();
        draw();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    bool engineFirst = true;
    // Each iteration draws both versions, so the benchmark's own time column is their sum; the
    // counters below separate them.
    for (auto _ : state) {
        // Alternating the order keeps either side from paying for the other's queued work.
        if (engineFirst) {
            engineSeconds += timed(drawEngine);
            bareSeconds += timed(drawBare);
        } else {
            bareSeconds += timed(drawBare);
            engineSeconds += timed(drawEngine);
        }
        engineFirst = !engineFirst;
    }
    // Freed here while the display, and with it the SDL renderer that made it, is still open.
    SDL_DestroyTexture(texture);
    double n = static_cast<double>(state.iterations());
    // Mean microseconds for one frame of all skeletons.
    state.counters["engine_us"] = engineSeconds / n * 1e6;
    state.counters["bare_sdl_us"] = bareSeconds / n * 1e6;
    // A ratio of totals, not a mean of per-frame ratios: 600 us against 500 us gives 1.2. It reads
    // 0 if no bare time was measured.
    state.counters["ratio"] = bareSeconds > 0 ? engineSeconds / bareSeconds : 0;
    state.counters["quads"] = static_cast<double>(quadCount);
    root->removeAllChildren();
}
BENCHMARK(BM_DrawFortySkeletons)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
