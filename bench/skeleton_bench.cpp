// Skeletal animation costs for a busy play screen: 40 skeletons of 12 bones,
// each advanced and posed once per frame. The figure to read is "budget_pct",
// the time of one frame's posing against the 16.7 ms frame budget (target:
// under 3 %, i.e. 500 us).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/skeleton_data.h"

namespace {

constexpr double kFrameBudgetSeconds = 1.0 / 60.0;
constexpr int kSkeletons = 40;
constexpr int kBones = 12;

// A figure like the game's enemies: a spine of bones with limbs, one region per
// bone, and a two-second walk keying every bone's rotation, translation and scale.
std::string benchAtlas() {
    std::string atlas =
        "\nfigure.png\nsize: 256, 256\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
    for (int i = 0; i < kBones; ++i) {
        atlas += "part" + std::to_string(i) + "\n  rotate: " + (i % 3 == 0 ? "true" : "false") +
                 "\n  xy: " + std::to_string((i % 4) * 64) + ", " + std::to_string((i / 4) * 64) +
                 "\n  size: 32, 48\n  orig: 32, 48\n  offset: 0, 0\n  index: -1\n";
    }
    return atlas;
}

std::string benchSkeleton() {
    std::string bones = R"({"name":"root"})";
    std::string slots, skin, timelines;
    for (int i = 1; i < kBones; ++i) {
        int parent = i < 4 ? i - 1 : 1 + (i % 3);
        bones += R"(,{"name":"b)" + std::to_string(i) + R"(","parent":")" +
                 (parent == 0 ? std::string("root") : "b" + std::to_string(parent)) + R"(","x":)" +
                 std::to_string(4 * (i % 5)) + R"(,"y":12,"rotation":)" + std::to_string(15 * i) + "}";
    }
    for (int i = 0; i < kBones; ++i) {
        std::string bone = i == 0 ? "root" : "b" + std::to_string(i);
        std::string part = "part" + std::to_string(i);
        slots += std::string(i ? "," : "") + R"({"name":"s)" + std::to_string(i) + R"(","bone":")" + bone +
                 R"(","attachment":")" + part + R"("})";
        skin += std::string(i ? "," : "") + R"("s)" + std::to_string(i) + R"(":{")" + part +
                R"(":{"x":2,"y":10,"rotation":5,"width":32,"height":48}})";
        timelines += std::string(i ? "," : "") + "\"" + bone + R"(":{
            "rotate":[{"time":0,"angle":0},{"time":0.5,"angle":20},{"time":1.2,"angle":-15,"curve":"stepped"},{"time":2,"angle":0}],
            "translate":[{"time":0,"x":0,"y":0},{"time":1,"x":3,"y":-2},{"time":2,"x":0,"y":0}],
            "scale":[{"time":0,"x":1,"y":1},{"time":1,"x":1.1,"y":0.9},{"time":2,"x":1,"y":1}]})";
    }
    return R"({"skeleton":{"spine":"3.8"},"bones":[)" + bones + R"(],"slots":[)" + slots +
           R"(],"skins":{"default":{)" + skin + R"(}},"animations":{"Walk":{"bones":{)" + timelines + "}}}}";
}

void BM_PoseFortySkeletons(benchmark::State& state) {
    auto atlas = engine::AtlasData::parse(benchAtlas(), "bench.atlas");
    auto data = engine::SkeletonData::parse(benchSkeleton(), *atlas, 1.0f, "bench.json");
    if (!data || data->bones().size() != kBones) {
        state.SkipWithError("the bench skeleton did not load");
        return;
    }
    std::vector<engine::AnimationState> states(kSkeletons, engine::AnimationState(*data));
    std::vector<engine::SkeletonPose> poses(kSkeletons, engine::SkeletonPose(*data));
    for (int i = 0; i < kSkeletons; ++i) {
        states[static_cast<size_t>(i)].setAnimation("Walk", true);
        states[static_cast<size_t>(i)].update(0.05f *
                                              static_cast<float>(i)); // out of step, like a real screen
    }
    for (auto _ : state) {
        for (int i = 0; i < kSkeletons; ++i) {
            states[static_cast<size_t>(i)].update(static_cast<float>(kFrameBudgetSeconds));
            states[static_cast<size_t>(i)].apply(poses[static_cast<size_t>(i)]);
        }
        benchmark::DoNotOptimize(poses.back().bones().back().world.tx);
    }
    state.counters["budget_pct"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameBudgetSeconds / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PoseFortySkeletons)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
