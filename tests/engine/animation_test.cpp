/*
 * Steps the shared stage by hand and checks what frame animations and a particle emitter show at
 * chosen moments. SetUp builds a scene and a three-frame animation that the playback cases reuse,
 * run() moves time on in steps of 0.01 s, and frameOf() turns a sprite's current frame back into a
 * name. A node has to be in the running scene before run(), as its time comes from the stage.
 */
#include "engine/animation.h"

#include <gtest/gtest.h>

#include "draw_fixture.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/sprite.h"
#include "log_capture.h"

using namespace engine;

namespace {

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        vexbolt::test::loadDrawAtlas();
        scene_ = Scene::create();
        Stage::instance().runWithScene(scene_.get());
        animation_ = FrameAnimation::create();
        for (const char* name : {"red.png", "green.png", "life limit.png"}) {
            ASSERT_TRUE(animation_->addFrameWithName(name, 0.1f));
        }
    }
    void run(float seconds) {
        // Adding 0.5 rounds to the nearest step count: 0.45 s gives 45 steps even if the float
        // product lands just under 45.
        for (int i = 0; i < static_cast<int>(seconds * 100 + 0.5f); ++i) {
            Stage::instance().step(0.01f);
        }
    }
    std::string frameOf(Sprite* sprite) {
        for (const char* name : {"red.png", "green.png", "life limit.png"}) {
            if (sprite->getSpriteFrame() == Atlases::instance().findFrame(name)) {
                return name;
            }
        }
        return "?";
    }

    RefPtr<Scene> scene_;
    RefPtr<FrameAnimation> animation_;
};

TEST_F(AnimationTest, PlaysOnceNTimesOrForEverAndStaysOnTheLastFrame) {
    struct Case {
        unsigned loops;
        float seconds;
        std::string frame;
        bool running;
    };
    // One pass takes 3 x 0.1 = 0.3 s. With two loops, 0.45 s is 0.15 s into the second pass, so
    // green shows; 9.05 s is 30 full passes plus 0.05 s, so red shows. The times keep away from
    // frame changes, where the summed float steps could fall on either side.
    const Case cases[] = {
        {1, 0.05f, "red.png", true},        {1, 0.15f, "green.png", true},
        {1, 0.5f, "life limit.png", false}, {2, 0.45f, "green.png", true},
        {2, 1.0f, "life limit.png", false}, {Animate::kForever, 9.05f, "red.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loops);
        SCOPED_TRACE(c.seconds);
        Sprite* sprite = Sprite::create();
        scene_->addChild(sprite);
        sprite->runAction(Animate::create(animation_.get(), c.loops));
        run(c.seconds);
        EXPECT_EQ(frameOf(sprite), c.frame);
        EXPECT_EQ(sprite->getNumberOfRunningActions() > 0, c.running);
        EXPECT_EQ(sprite->getContentSize(), Size(16, 16));
        sprite->removeFromParent();
    }
    EXPECT_FALSE(animation_->addFrameWithName("missing.png", 0.1f));
}

TEST_F(AnimationTest, ParticleFileParsesAndTheEmitterRemovesItselfWhenDone) {
    ParticleEmitter* emitter = ParticleEmitter::create(vexbolt::test::fixturePath("draw/sparks.plist"));
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->getConfig().totalParticles, 20);
    EXPECT_FLOAT_EQ(emitter->getConfig().gravity.y, -300);
    EXPECT_FLOAT_EQ(emitter->getConfig().startColor[1], 0.8f);
    scene_->addChild(emitter);
    run(0.2f);
    EXPECT_GT(emitter->getParticleCount(), 4u);
    EXPECT_LE(emitter->getParticleCount(), 20u);
    vexbolt::test::RecordingRenderer recorder;
    emitter->draw(recorder, DrawState{});
    ASSERT_EQ(recorder.calls.size(), 1u);
    // Four vertices per particle in a single call: the particles are drawn as one batch of quads.
    EXPECT_EQ(recorder.calls[0].vertices.size(), emitter->getParticleCount() * 4);
    run(0.4f); // emission ended at 0.5 s
    EXPECT_FALSE(emitter->isActive());
    // By the end of this run 0.2 + 0.4 + 0.3 = 0.9 s have passed, beyond 0.5 + 0.25 = 0.75 s. From
    // here on only the scene is asked, as the emitter has left it.
    run(0.3f); // the last particle (life 0.25 s) is gone
    EXPECT_EQ(scene_->getChildrenCount(), 0u);

    vexbolt::test::LogCapture log;
    ParticleConfig config;
    EXPECT_FALSE(
        parseParticleConfig("<plist><dict><key>life</key><real>1</real></dict></plist>", "no frame", config));
    EXPECT_FALSE(parseParticleConfig("<plist><dict><key>frame</key><string>spark.png</string><key>life</"
                                     "key><string>x</string></dict></plist>",
                                     "bad life", config));
    EXPECT_EQ(ParticleEmitter::create("/no/such/particles.plist"), nullptr);
}

} // namespace
