/*
 * Covers how an object's JSON definition becomes a sprite that plays named animations.
 * ObjectManager reads definitions through the engine's search paths, keeps them, and hands out
 * start frames and animations; JSONAnimationParser turns frame names into atlas frames, and
 * GameObject plays the result. The manager is one shared instance held in the current Services, so
 * what one call loads is there for later calls in the same test until that slot is reset. Time
 * passes through run(), which lets the playback tests ask for the frame shown at a given moment.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "Services.h"
#include "engine/atlas.h"
#include "engine/value.h"
#include "gameplay/GameObject.h"
#include "gameplay/JSONAnimationParser.h"
#include "gameplay/ObjectManager.h"
#include "gameplay_fixture.h"

namespace vexbolt {
namespace {

using engine::Atlases;
using engine::SpriteFrame;

class GameObjectTest : public test::GameplayTest {
protected:
    ObjectManager* manager() { return ObjectManager::sharedManager(); }
    // The tests compare frames by pointer, so this has to return the very object that sprites and
    // animations hold, not a copy.
    static SpriteFrame* frame(const char* name) { return Atlases::instance().findFrame(name); }
    // The object joins the running scene because its actions and timers advance only there.
    GameObject* addObject(const char* name) {
        GameObject* object = GameObject::create(name);
        scene()->addChild(object);
        return object;
    }
};

TEST_F(GameObjectTest, DefinitionGivesStartFramePlistAndFirstFrames) {
    ASSERT_TRUE(manager()->loadObject("Bullet"));
    EXPECT_STREQ(manager()->startSpriteFrameNameForObject("Bullet"), "bullet.png");
    EXPECT_STREQ(manager()->plistFileForObject("Bullet"), "gameplay.plist");
    EXPECT_STREQ(manager()->startFrameForAnim("idle", "Bullet"), "bullet.png");
    EXPECT_STREQ(manager()->startFrameForAnim("exploited", "Bullet"), "fx_a.png");
    EXPECT_EQ(manager()->startFrameForAnim("empty", "Bullet"), nullptr);
    EXPECT_EQ(manager()->startFrameForAnim("nope", "Bullet"), nullptr);
    EXPECT_EQ(manager()->animationByName("nope", "Bullet"), nullptr);
}

TEST_F(GameObjectTest, MissingBrokenOrIncompleteDefinitionsGiveNothing) {
    for (const char* name : {"Nowhere", "Broken"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(manager()->loadObject(name));
        EXPECT_EQ(manager()->startSpriteFrameNameForObject(name), nullptr);
        EXPECT_EQ(manager()->animationByName("idle", name), nullptr);
    }
    // A null name is refused like an unknown one.
    EXPECT_FALSE(manager()->loadObject(nullptr));

    // Read, but without a start frame the object does not count as loaded.
    EXPECT_TRUE(manager()->loadObject("NoStart"));
    // The true result above says only that the file could be read; whoever uses the object still
    // has to expect null from these lookups.
    EXPECT_EQ(manager()->startSpriteFrameNameForObject("NoStart"), nullptr);
    EXPECT_EQ(manager()->startFrameForAnim("idle", "NoStart"), nullptr);

    // Creation does not fail for an unusable definition. The caller gets an object with an empty
    // name and no frame, on which playAnimation() starts nothing.
    for (const char* name : {"Nowhere", "Broken", "NoStart"}) {
        SCOPED_TRACE(name);
        GameObject* object = addObject(name);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->getObjectName(), "");
        EXPECT_EQ(object->getSpriteFrame(), nullptr);
        EXPECT_FALSE(object->isHaveAnimationName("idle"));
        object->playAnimation("idle");
        EXPECT_EQ(object->getNumberOfRunningActions(), 0u);
    }
}

TEST_F(GameObjectTest, ADefinitionFileIsReadOnce) {
    // A private copy of the definition, removed after the first use.
    std::filesystem::copy_file(test::fixturePath("gameplay/Bullet.json"), files_.file("Bullet.json"));
    GameObject* first = addObject("Bullet");
    EXPECT_EQ(first->getObjectName(), "Bullet");
    engine::FrameAnimation* idle = manager()->animationByName("idle", "Bullet");
    ASSERT_NE(idle, nullptr);
    std::filesystem::remove(files_.file("Bullet.json"));
    // The fixture folder's own Bullet.json is further down the search paths: hide it too.
    engine::Files::instance().setSearchPaths({files_.path()});

    // No definition file can be reached any more, so this object can come only from what the
    // manager kept.
    GameObject* second = addObject("Bullet");
    EXPECT_EQ(second->getObjectName(), "Bullet");
    EXPECT_EQ(second->getSpriteFrame(), frame("bullet.png"));
    EXPECT_EQ(manager()->animationByName("idle", "Bullet"), idle) << "built once, then cached";

    // The shared manager lives in this slot. After the reset, sharedManager() provides one without
    // any kept definitions, and its load fails because the file is out of reach.
    Services::current().slots.objects.reset();
    EXPECT_FALSE(ObjectManager::sharedManager()->loadObject("Bullet")) << "a cleared manager starts afresh";
}

TEST_F(GameObjectTest, AnimationNamesAreKeptApartByObject) {
    // Effect is asked first on purpose: a cache keyed by "idle" alone would return Effect's
    // animation of one frame for Bullet as well.
    engine::FrameAnimation* effectIdle = manager()->animationByName("idle", "Effect");
    engine::FrameAnimation* bulletIdle = manager()->animationByName("idle", "Bullet");
    ASSERT_NE(effectIdle, nullptr);
    ASSERT_NE(bulletIdle, nullptr);
    ASSERT_EQ(effectIdle->getFrames().size(), 1u);
    EXPECT_EQ(effectIdle->getFrames()[0].frame.get(), frame("fx_c.png"));
    ASSERT_EQ(bulletIdle->getFrames().size(), 2u);
    EXPECT_EQ(bulletIdle->getFrames()[0].frame.get(), frame("bullet.png"));
}

TEST_F(GameObjectTest, ParserKeepsDelayAndFramesAndSkipsMissingFrames) {
    // Both steps of the parser pass null through as null, so a missing value needs no check
    // between them.
    EXPECT_EQ(JSONAnimationParser::dictionaryFromJSONValue(nullptr), nullptr);
    EXPECT_EQ(JSONAnimationParser::animationFromDictionary(nullptr), nullptr);

    rapidjson::Document document;
    // The text has no "delay", which the dictionary then holds as 0, and its second frame exists
    // in no atlas.
    document.Parse(R"({"name": "x", "frames": ["fx_a.png", "gone.png", "fx_b.png"]})");
    engine::Dictionary* definition = JSONAnimationParser::dictionaryFromJSONValue(&document);
    ASSERT_NE(definition, nullptr);
    ASSERT_NE(definition->objectForKey<engine::FloatBox>("delay"), nullptr);
    EXPECT_FLOAT_EQ(definition->objectForKey<engine::FloatBox>("delay")->value(), 0.0f);
    ASSERT_NE(definition->objectForKey<engine::Array>("frames"), nullptr);
    // All three names are still here, "gone.png" included; a name is matched against the atlases
    // only when the animation is built.
    EXPECT_EQ(definition->objectForKey<engine::Array>("frames")->count(), 3u);

    // Replaces the default of 0, to show that the animation takes its delay from the dictionary.
    definition->setObject("delay", engine::FloatBox::create(0.25f));
    engine::FrameAnimation* animation = JSONAnimationParser::animationFromDictionary(definition);
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->getFrames().size(), 2u);
    // The gap is closed: "fx_b.png" was third in the list and moves to index 1 once the missing
    // frame is dropped.
    EXPECT_EQ(animation->getFrames()[1].frame.get(), frame("fx_b.png"));
    EXPECT_FLOAT_EQ(animation->getFrames()[1].delay, 0.25f);

    // The same through a definition file: "exploited" names a frame no atlas has.
    engine::FrameAnimation* exploited = manager()->animationByName("exploited", "Bullet");
    ASSERT_NE(exploited, nullptr);
    EXPECT_EQ(exploited->getFrames().size(), 2u);
}

TEST_F(GameObjectTest, AnimationPlaysOnTheVirtualClockAndStaysOnItsLastFrame) {
    GameObject* object = addObject("Effect"); // exploit: fx_a, fx_b, fx_c, 0.1 s each
    EXPECT_EQ(object->getSpriteFrame(), frame("fx_a.png"));
    EXPECT_EQ(object->firstFrameOfAnimation("land"), frame("fx_b.png"));
    EXPECT_TRUE(object->isHaveAnimationName("exploit"));
    EXPECT_FALSE(object->isHaveAnimationName("exploded"));

    object->playAnimation("exploit");
    // The checks fall in the middle of a frame, away from its edges: 0.15 s lies within fx_b (0.1
    // to 0.2 s), 0.25 s within fx_c (0.2 to 0.3 s), and 0.75 s long after the end.
    run(0.15);
    EXPECT_EQ(object->getSpriteFrame(), frame("fx_b.png"));
    run(0.1);
    EXPECT_EQ(object->getSpriteFrame(), frame("fx_c.png"));
    run(0.5);
    EXPECT_EQ(object->getSpriteFrame(), frame("fx_c.png"));
    EXPECT_EQ(object->getNumberOfRunningActions(), 0u);
}

TEST_F(GameObjectTest, RepeatCountsAndForever) {
    struct Case {
        int times;
        double runningUntil; // seconds the animation still runs; 0: never starts
    };
    // One pass takes 3 frames of 0.1 s, so two passes take 0.6 s. A count of zero or less starts
    // no action at all.
    for (Case c : {Case{0, 0}, Case{-2, 0}, Case{1, 0.3}, Case{2, 0.6}}) {
        SCOPED_TRACE(c.times);
        GameObject* object = addObject("Effect");
        object->playAnimation("exploit", c.times);
        if (c.runningUntil == 0) {
            EXPECT_EQ(object->getNumberOfRunningActions(), 0u);
            continue;
        }
        // Looks 0.05 s before and 0.05 s after the expected end, so rounding in the summed frame
        // times cannot decide the result. For two passes that is 0.55 s, still running, and 0.65
        // s, finished.
        run(c.runningUntil - 0.05);
        EXPECT_EQ(object->getNumberOfRunningActions(), 1u);
        run(0.1);
        EXPECT_EQ(object->getNumberOfRunningActions(), 0u);
    }

    GameObject* forever = addObject("Effect");
    forever->playAnimationForever("exploit");
    run(0.35); // into the second pass
    EXPECT_EQ(forever->getSpriteFrame(), frame("fx_a.png"));
    EXPECT_EQ(forever->getNumberOfRunningActions(), 1u);

    GameObject* paced = addObject("Effect");
    paced->playAnimationForeverWithDelayTime("exploit", 0.5f);
    run(0.7); // 0.3 s of frames, then a 0.5 s wait on the last frame
    EXPECT_EQ(paced->getSpriteFrame(), frame("fx_c.png"));
    run(0.15); // the next pass started at 0.8 s
    EXPECT_EQ(paced->getSpriteFrame(), frame("fx_a.png"));
}

TEST_F(GameObjectTest, ResetStopsEverythingAndShowsTheStartFrame) {
    GameObject* object = addObject("Effect");
    object->setRotation(45);
    object->playAnimationForever("land");
    // Due at 0.5 s, while reset() comes at 0.1 s. The run(1.0) at the end carries the clock past
    // that moment, so a timer that was left alive would fire and fail the test.
    object->scheduleOnce([](float) { FAIL() << "timer survived reset"; }, 0.5f, "k");
    run(0.1);
    EXPECT_EQ(object->getSpriteFrame(), frame("fx_b.png"));
    object->reset();
    EXPECT_EQ(object->getSpriteFrame(), frame("fx_a.png"));
    // reset() also undoes the rotation of 45 set above, not just the animation and the timer.
    EXPECT_FLOAT_EQ(object->getRotation(), 0);
    EXPECT_EQ(object->getNumberOfRunningActions(), 0u);
    run(1.0);
}

TEST_F(GameObjectTest, PreloadReadsEachNamedObject) {
    engine::Array* names = engine::Array::create();
    names->add(engine::StringBox::create("Effect"));
    names->add(engine::StringBox::create("Bullet"));
    manager()->preloadObject(names);
    // Without search paths nothing can be read from here on, so both names must be answered from
    // what the preload kept.
    engine::Files::instance().setSearchPaths({});
    EXPECT_STREQ(manager()->startSpriteFrameNameForObject("Effect"), "fx_a.png");
    EXPECT_STREQ(manager()->startSpriteFrameNameForObject("Bullet"), "bullet.png");
}

} // namespace
} // namespace vexbolt
