// One frame of the engine core: a scene with 1,000 nodes each running a
// sequence, plus 100 repeating timers, stepped on the virtual clock. The
// figure to read is the time per frame against the 16.7 ms budget (the
// "budget_share" counter; the target is under 1 %).
#include <benchmark/benchmark.h>

#include "engine/action.h"
#include "engine/node.h"
#include "engine/stage.h"

namespace {

constexpr double kFrameBudgetSeconds = 1.0 / 60.0;

void buildBusyScene(engine::Scene* scene, int nodes, int timers, long* timerCalls) {
    for (int i = 0; i < nodes; ++i) {
        engine::Node* node = engine::Node::create();
        node->setPosition(static_cast<float>(i % 640), static_cast<float>(i % 1136));
        node->setContentSize({10, 10});
        scene->addChild(node, i % 7);
        node->runAction(engine::RepeatForever::create(engine::Sequence::create(
            {engine::MoveBy::create(0.5f, {10, 0}), engine::ScaleTo::create(0.25f, 1.2f),
             engine::FadeTo::create(0.25f, 128), engine::DelayTime::create(0.1f),
             engine::MoveBy::create(0.5f, {-10, 0}), engine::ScaleTo::create(0.25f, 1.0f)})));
    }
    for (int i = 0; i < timers; ++i) {
        engine::Node* holder = scene->getChildren()[static_cast<size_t>(i)];
        holder->schedule([timerCalls](float) { ++*timerCalls; }, 0.05f + 0.01f * (i % 10),
                         "timer" + std::to_string(i));
    }
}

void BM_StageStepBusyScene(benchmark::State& state) {
    engine::Stage::resetForTesting();
    engine::Stage& stage = engine::Stage::instance();
    long timerCalls = 0;
    {
        engine::AutoreleasePool::Scope pool;
        engine::Scene* scene = engine::Scene::create();
        stage.runWithScene(scene);
        buildBusyScene(scene, 1000, 100, &timerCalls);
    }
    for (auto _ : state) {
        stage.step(static_cast<float>(kFrameBudgetSeconds));
    }
    state.counters["timer_calls"] = static_cast<double>(timerCalls);
    // Time per frame as a percentage of the 16.7 ms budget.
    state.counters["budget_pct"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameBudgetSeconds / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    engine::Stage::resetForTesting();
}
BENCHMARK(BM_StageStepBusyScene)->Unit(benchmark::kMicrosecond);

// Baseline beside it: the same scene with nothing running, to show what the
// frame itself costs.
void BM_StageStepIdleScene(benchmark::State& state) {
    engine::Stage::resetForTesting();
    engine::Stage& stage = engine::Stage::instance();
    {
        engine::AutoreleasePool::Scope pool;
        engine::Scene* scene = engine::Scene::create();
        stage.runWithScene(scene);
        for (int i = 0; i < 1000; ++i) {
            scene->addChild(engine::Node::create());
        }
    }
    for (auto _ : state) {
        stage.step(static_cast<float>(kFrameBudgetSeconds));
    }
    engine::Stage::resetForTesting();
}
BENCHMARK(BM_StageStepIdleScene)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
