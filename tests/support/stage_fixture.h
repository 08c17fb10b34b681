#pragma once

#include <gtest/gtest.h>

#include "engine/node.h"
#include "engine/ref.h"
#include "engine/stage.h"
#include "reset_world.h"

namespace vexbolt::test {

// A running empty scene on a fresh stage; the whole world is reset after each test. Every frame is
// stepped with `step`, so time is exact and virtual.
class StageTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Stage::instance().setFrameSize({640, 1136});
        scene_ = engine::Scene::create();
        engine::Stage::instance().runWithScene(scene_);
    }
    // The world is reset here, before the fixture's members (folders, recorders) go, because the
    // running scene may still use them on its way out. The listener's reset after the test then
    // finds nothing left to do.
    void TearDown() override {
        scene_ = nullptr;
        resetWorld();
    }

    engine::Stage& stage() { return engine::Stage::instance(); }
    engine::Scene* scene() { return scene_; }
    // Steps `frames` frames of `dt` seconds each.
    void step(float dt, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            stage().step(dt);
        }
    }
    // Steps frames of `dt` until `seconds` of virtual time have passed.
    void run(double seconds, float dt = 1.0f / 60.0f) {
        double target = stage().getTotalTime() + seconds;
        while (stage().getTotalTime() + dt / 2 < target) {
            stage().step(dt);
        }
    }

    engine::Scene* scene_ = nullptr; // owned by the stage
};

} // namespace vexbolt::test
