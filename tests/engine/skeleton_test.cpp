/*
 * Follows 2D bone animation from its files to the vertices drawn. Atlas text is parsed into
 * SkeletonAtlasData, which together with the skeleton JSON gives SkeletonData; a SkeletonPose then
 * holds the current bones and slots over that data, a SkeletonAnimationState decides which
 * animation plays at what time, and a SkeletonNode joins them on the stage. With a bare pose the
 * order is setToSetupPose, apply, updateWorldTransforms and then reading the world transforms.
 * Nearly all expected numbers come from the hero fixture files, and input that cannot be parsed
 * must give an empty optional and a single warning.
 */
#include "engine/action.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/skeleton.h"
#include "engine/skeleton_animation_state.h"
#include "engine/skeleton_atlas.h"
#include "engine/skeleton_data.h"
#include "engine/skeleton_pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "log_capture.h"
#include "recording_renderer.h"
#include "stage_fixture.h"
#include "test_paths.h"

using namespace engine;

namespace {

// Captures warnings for the lifetime of the object.
struct WarningCapture : vexbolt::test::LogCapture {
    WarningCapture() : LogCapture(LogLevel::Warning) {}
};

// EXPECT is used because the fatal ASSERT macros work only in functions returning void. If parsing
// fails, an empty atlas is returned, so the calling test goes on without dereferencing an empty
// optional.
SkeletonAtlasData heroAtlas() {
    auto atlas = SkeletonAtlasData::parse(
        vexbolt::test::readFile(vexbolt::test::fixturePath("skeleton/hero.atlas")), "hero.atlas");
    EXPECT_TRUE(atlas.has_value());
    return atlas ? *atlas : SkeletonAtlasData{};
}

// The atlas is a local that is gone when this returns, so the data must carry what it needs from
// it, such as texture coordinates. The scale applies to lengths and leaves angles alone. The
// explicit move is needed because the conditional expression would otherwise copy the data.
SkeletonData heroData(float scale = 1) {
    SkeletonAtlasData atlas = heroAtlas();
    auto data = SkeletonData::parse(vexbolt::test::readFile(vexbolt::test::fixturePath("skeleton/hero.json")),
                                    atlas, scale, "hero.json");
    EXPECT_TRUE(data.has_value());
    return data ? std::move(*data) : SkeletonData{};
}

// World position of a bone's origin and the direction of its x axis in degrees.
struct BoneWorld {
    float x, y, angle;
};
// The bone's name goes straight from findBone to the pose, so it must exist in the data. The
// matrix turns the x axis into (a, b), hence atan2(b, a): a = 0 and b = 1 give 90 degrees.
BoneWorld world(const SkeletonPose& pose, const SkeletonData& data, const char* bone) {
    const AffineTransform& w = pose.bone(data.findBone(bone)).world;
    return {w.tx, w.ty, std::atan2(w.b, w.a) * 180.0f / 3.14159265f};
}

void expectBone(const SkeletonPose& pose, const SkeletonData& data, const char* bone, BoneWorld want) {
    BoneWorld got = world(pose, data, bone);
    EXPECT_NEAR(got.x, want.x, 1e-3) << bone;
    EXPECT_NEAR(got.y, want.y, 1e-3) << bone;
    // Brings the difference into -180..180 so that equal directions compare as equal. With got
    // -180 and want 180 the difference is -360; adding 540 gives 180, fmod leaves 180, and
    // subtracting 180 yields 0. A plain subtraction would report a full turn.
    float d = std::fmod(got.angle - want.angle + 540.0f, 360.0f) - 180.0f;
    EXPECT_NEAR(d, 0, 1e-2) << bone << " angle " << got.angle;
}

// Compares with a tolerance because the edges come out of float matrix products, where exact
// equality could fail on rounding.
void expectRect(const Rect& got, const Rect& want) {
    EXPECT_NEAR(got.minX(), want.minX(), 1e-3);
    EXPECT_NEAR(got.minY(), want.minY(), 1e-3);
    EXPECT_NEAR(got.size.width, want.size.width, 1e-3);
    EXPECT_NEAR(got.size.height, want.size.height, 1e-3);
}

TEST(SkeletonAtlasDataTest, ReadsPagesAndRegions) {
    SkeletonAtlasData atlas = heroAtlas();
    ASSERT_EQ(atlas.pages().size(), 1u);
    EXPECT_EQ(atlas.pages()[0].file, "hero.png");
    EXPECT_EQ(atlas.pages()[0].width, 64);
    EXPECT_EQ(atlas.pages()[0].height, 32);
    ASSERT_EQ(atlas.regions().size(), 4u);

    const SkeletonAtlasRegion* blink = atlas.findRegion("head-blink");
    ASSERT_NE(blink, nullptr);
    EXPECT_EQ(blink->x, 16);
    EXPECT_EQ(blink->y, 16);
    // The packed image is trimmed: the original picture was 20 wide, and the offset tells how far
    // in the kept pixels begin.
    EXPECT_EQ(blink->originalWidth, 20);
    EXPECT_EQ(blink->offsetX, 2);
    const SkeletonAtlasRegion* arm = atlas.findRegion("arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_TRUE(arm->rotated);
    // Width and height describe the upright picture, 8 by 24, although the rotated region covers
    // 24 by 8 on the page.
    EXPECT_EQ(arm->width, 8);
    EXPECT_EQ(arm->height, 24);
    EXPECT_EQ(atlas.findRegion("tail"), nullptr);
}

TEST(SkeletonAtlasDataTest, ReadsTheNewerLayoutAndSeveralPages) {
    // In this layout bounds holds x, y, width and height in one line, offsets holds the two
    // offsets followed by the original width and height, and rotate gives degrees instead of true.
    // The blank line ends the first page, so "two" belongs to the page with index 1.
    auto atlas =
        SkeletonAtlasData::parse("a.png\nsize:32,32\nfilter:Linear,Linear\none\nbounds:0,0,8,4\n"
                                 "offsets:1,2,10,8\nrotate:90\n\nb.png\nsize:16,16\ntwo\nbounds:2,2,4,4\n",
                                 "inline");
    ASSERT_TRUE(atlas.has_value());
    ASSERT_EQ(atlas->pages().size(), 2u);
    const SkeletonAtlasRegion* one = atlas->findRegion("one");
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(one->rotated);
    EXPECT_EQ(one->originalWidth, 10);
    EXPECT_EQ(one->offsetY, 2);
    EXPECT_EQ(atlas->findRegion("two")->page, 1);
    EXPECT_EQ(atlas->findRegion("two")->originalWidth, 4); // orig defaults to the size
}

TEST(SkeletonAtlasDataTest, MalformedAtlasesAreRejectedWithOneLine) {
    // The bounds checks are tried from several sides. A region at 6 with width 4 ends at 10 on a
    // page 8 wide, and a rotated 4 by 10 region covers 10 across. In the last two, 2147483647 + 4
    // and 2147483000 + 2000 exceed a 32-bit int, so a sum that wrapped to a negative number would
    // wrongly pass as inside the page.
    const char* cases[] = {
        "",                                                                    // no page
        "\np.png\nformat: RGBA8888\nr\n  xy: 0, 0\n  size: 4, 4\n",            // page without size
        "\np.png\nsize: 8, 8\nr\n  xy: 0, x\n  size: 4, 4\n",                  // bad number
        "\np.png\nsize: 8, 8\nr\n  xy: 6, 0\n  size: 4, 4\n",                  // region leaves the page
        "\np.png\nsize: 8, 8\nr\n  rotate: true\n  xy: 0, 0\n  size: 4, 10\n", // rotated, too wide
        "\np.png\nsize: 8, 8\nr\n  xy: 0, 0\n  size: 4, 4, 4\n",               // too many numbers
        "\np.png\nsize: 8, 8\nr\n  xy: 2147483647, 0\n  size: 4, 4\n",         // x + width overflows
        "\np.png\nsize: 8, 8\nr\n  xy: 0, 2147483000\n  size: 4, 2000\n",      // y + height overflows
    };
    for (const char* text : cases) {
        WarningCapture log;
        EXPECT_FALSE(SkeletonAtlasData::parse(text, "bad.atlas").has_value()) << text;
        // The count is exact, so a parser that warns at the first problem and again on giving up
        // fails here.
        EXPECT_EQ(log.lines.size(), 1u) << text;
    }
}

TEST(SkeletonDataTest, TexturesRotatedRegionsTurnedBack) {
    SkeletonData data = heroData();
    const RegionAttachment* arm = data.findAttachment(data.findSlot("arm"), "arm");
    ASSERT_NE(arm, nullptr);
    // Stored 24 x 8 at (32, 0) in a 64 x 32 page; the image's bottom-left corner
    // sits at the stored rectangle's bottom-right, its top-left at the bottom-left.
    Vec2 want[4] = {{56 / 64.f, 8 / 32.f}, {56 / 64.f, 0}, {32 / 64.f, 0}, {32 / 64.f, 8 / 32.f}};
    // The corners run bottom-left, bottom-right, top-right, top-left. The stored rectangle spans
    // 32 to 56 across and 0 to 8 down, so u lies between 0.5 and 0.875 and v between 0 and 0.25.
    // Since the picture lies on its side, going up its left edge from corner 0 to corner 3 changes
    // u while v stays the same.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(arm->uvs[i].x, want[i].x) << i;
        EXPECT_FLOAT_EQ(arm->uvs[i].y, want[i].y) << i;
    }
    const RegionAttachment* body = data.findAttachment(data.findSlot("body"), "body");
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->uvs[0].y, 1.0f); // bottom-left corner at the page's bottom edge
    // The right edge at 0.25 of a 64-pixel page is pixel 16, the full width of the body picture.
    EXPECT_FLOAT_EQ(body->uvs[2].x, 0.25f);
    EXPECT_EQ(data.slots()[static_cast<size_t>(data.findSlot("arm"))].color, (Color4B{255, 255, 255, 128}));
}

TEST(SkeletonDataTest, TrimmedRegionsDrawTheirPixelsWhereTheWholePictureHadThem) {
    SkeletonData data = heroData();
    // head-blink: 16 x 16 packed pixels of a 20 x 20 picture, 2 pixels in from its left and bottom
    // edges, on an attachment 8 units up the head bone.
    const RegionAttachment* blink = data.findAttachment(data.findSlot("head"), "head-blink");
    ASSERT_NE(blink, nullptr);
    // The whole picture is 20 by 20 around (0, 8), so it spans -10..10 and -2..18. Moving in by 2
    // from the left and bottom gives -8 and 0, and 16 packed pixels from there reach 8 and 16.
    // Centring the packed pixels by themselves would make a trimmed picture jump against an
    // untrimmed one.
    const Vec2 drawn[4] = {{-8, 0}, {8, 0}, {8, 16}, {-8, 16}};
    const Vec2 whole[4] = {{-10, -2}, {10, -2}, {10, 18}, {-10, 18}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(blink->corners[i].x, drawn[i].x) << i;
        EXPECT_FLOAT_EQ(blink->corners[i].y, drawn[i].y) << i;
        EXPECT_FLOAT_EQ(blink->wholeCorners[i].x, whole[i].x) << i;
        EXPECT_FLOAT_EQ(blink->wholeCorners[i].y, whole[i].y) << i;
    }
    // An untrimmed region draws its whole picture.
    const RegionAttachment* body = data.findAttachment(data.findSlot("body"), "body");
    ASSERT_NE(body, nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(body->corners[i].x, body->wholeCorners[i].x) << i;
        EXPECT_FLOAT_EQ(body->corners[i].y, body->wholeCorners[i].y) << i;
    }
}

TEST(SkeletonPoseTest, SetupPoseWorldTransformsAndBounds) {
    SkeletonData data = heroData();
    // No apply or update call follows, so the constructor has to leave the pose in its setup state
    // with the world transforms already computed.
    SkeletonPose pose(data);
    expectBone(pose, data, "root", {0, 0, 0});
    expectBone(pose, data, "body", {0, 16, 0});
    expectBone(pose, data, "head", {0, 40, 0});
    expectBone(pose, data, "arm", {10, 24, 90});
    // body (-8..8, 0..32), arm (6..14, 24..48), head scaled twice (-16..16, 40..72).
    expectRect(pose.bounds(), {-16, 0, 32, 72});

    SkeletonData half = heroData(0.5f);
    SkeletonPose halfPose(half);
    // At half scale the arm's position goes from (10, 24) to (5, 12), while its angle stays at 90.
    expectBone(halfPose, half, "arm", {5, 12, 90});
    expectRect(halfPose.bounds(), {-8, 0, 16, 36});
}

TEST(SkeletonPoseTest, BoneTimelinesLinearAndStepped) {
    SkeletonData data = heroData();
    SkeletonPose pose(data);
    const SkeletonAnimation* walk = data.findAnimation("Walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_FLOAT_EQ(walk->duration, 1.0f);
    struct Case {
        float time;
        bool loop;
        BoneWorld root, arm;
    };
    // The root travels 10 units in one second, and the arm rides along: at 0.25 s the root is at
    // 2.5 and the arm at 10 + 2.5 = 12.5. Without looping, 3.0 s is held at the duration of 1.0;
    // with looping, 2.25 s wraps to 0.25 and must match the second row.
    const Case cases[] = {
        {0.0f, false, {0, 0, 0}, {10, 24, 90}},
        {0.25f, false, {2.5f, 0, 0}, {12.5f, 24, 135}}, // linear half-way from 0 to 90
        {0.5f, false, {5, 0, 0}, {15, 24, 180}},
        {0.75f, false, {7.5f, 0, 0}, {17.5f, 24, 180}}, // stepped: holds 90 until the next key
        {1.0f, false, {10, 0, 0}, {20, 24, 90}},
        {3.0f, false, {10, 0, 0}, {20, 24, 90}},       // once: stays at the end
        {2.25f, true, {2.5f, 0, 0}, {12.5f, 24, 135}}, // looping wraps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        // Starting from the setup pose keeps values of the previous case out of this one. The
        // world transforms are recomputed after apply because expectBone reads those and not the
        // local values.
        pose.setToSetupPose();
        pose.apply(*walk, c.time, c.loop);
        pose.updateWorldTransforms();
        expectBone(pose, data, "root", c.root);
        expectBone(pose, data, "arm", c.arm);
    }
}

TEST(SkeletonPoseTest, ScaleRotationAndSlotTimelines) {
    SkeletonData data = heroData();
    SkeletonPose pose(data);
    int head = data.findSlot("head"), arm = data.findSlot("arm");

    // Attachment changes are not blended: at 0.2 s the head still shows its old picture, and the
    // key at 0.25 s takes effect at exactly that time.
    pose.apply(*data.findAnimation("Firing"), 0.2f, false);
    pose.updateWorldTransforms();
    EXPECT_NEAR(world(pose, data, "body").angle, 12, 1e-3);
    EXPECT_EQ(pose.slots()[static_cast<size_t>(head)].attachment->name, "head"); // before the first key
    pose.apply(*data.findAnimation("Firing"), 0.25f, false);
    EXPECT_EQ(pose.slots()[static_cast<size_t>(head)].attachment->name, "head-blink");
    const float* rgba = pose.slots()[static_cast<size_t>(arm)].rgba;
    EXPECT_NEAR(rgba[0], 1, 1e-4);
    EXPECT_NEAR(rgba[1], 0.5f, 1e-4);
    // Colours are kept as floats from 0 to 1. The slot's alpha is 128 / 255, about 0.502, and the
    // value expected here lies half-way between that and 1, about 0.751.
    EXPECT_NEAR(rgba[3], (1 + 128 / 255.0f) / 2, 1e-4);

    pose.setToSetupPose();
    // The pose was reset first, so the changes made by Firing do not show in the values checked
    // for Lose.
    pose.apply(*data.findAnimation("Lose"), 0.5f, false);
    pose.updateWorldTransforms();
    const AffineTransform& root = pose.bone(data.findBone("root")).world;
    EXPECT_NEAR(root.a, 1.5f, 1e-4);
    EXPECT_NEAR(root.d, 0.75f, 1e-4);
    // The root's scale of 1.5 by 0.75 carries over to its descendants: the arm's setup position
    // (10, 24) becomes (15, 18). Its angle stays at 90 because an axis pointing straight up is
    // only shortened by this scale.
    expectBone(pose, data, "arm", {15, 18, 90});
    EXPECT_EQ(pose.slots()[static_cast<size_t>(head)].attachment, nullptr); // null name hides the slot
    pose.setToSetupPose();
    EXPECT_NE(pose.slots()[static_cast<size_t>(head)].attachment, nullptr);
}

TEST(SkeletonPoseTest, RotationTakesTheShortWay) {
    SkeletonAtlasData atlas = heroAtlas();
    // From 170 to -170 is -340 degrees as plain numbers but 20 degrees the short way. Half-way is
    // therefore 180 and a quarter of the way 175, where plain interpolation would give 0 and 85.
    // One key uses "angle" and the other "value", and both must be read as the rotation.
    auto data = SkeletonData::parse(R"({"bones":[{"name":"root"}],"animations":{"spin":{"bones":{"root":
        {"rotate":[{"time":0,"angle":170},{"time":1,"value":-170}]}}}}})",
                                    atlas, 1, "inline");
    ASSERT_TRUE(data.has_value());
    SkeletonPose pose(*data);
    pose.apply(*data->findAnimation("spin"), 0.5f, false);
    // Adding 360 before fmod makes 180 and -180 both come out as 180, since either is a correct
    // result.
    EXPECT_NEAR(std::fmod(pose.bones()[0].rotation + 360.0f, 360.0f), 180, 1e-3);
    pose.apply(*data->findAnimation("spin"), 0.25f, false);
    EXPECT_NEAR(pose.bones()[0].rotation, 175, 1e-3);
}

TEST(SkeletonAnimationStateTest, OnceThenQueuedFollowUp) {
    SkeletonData data = heroData();
    SkeletonAnimationState state(data);
    ASSERT_TRUE(state.setAnimation("Firing", false)); // 0.5 s
    ASSERT_TRUE(state.addAnimation("Walk", true));
    state.update(0.4f);
    EXPECT_EQ(state.currentName(), "Firing");
    // The clock stands at 0.6 s and Firing ends at 0.5, so the remaining 0.1 s must go to Walk.
    // Starting the follow-up at zero would lose a little time at every switch.
    state.update(0.2f);
    EXPECT_EQ(state.currentName(), "Walk");
    EXPECT_NEAR(state.currentTime(), 0.1f, 1e-5);
    EXPECT_TRUE(state.currentLoops());
    state.update(5.0f);
    EXPECT_EQ(state.currentName(), "Walk"); // looping and nothing queued: stays

    // With a delay the last pose holds until the follow-up starts.
    state.setAnimation("Firing", false);
    // The delay counts from the end of Firing, so Lose starts at 0.5 + 0.25 = 0.75 s. At 0.6 s
    // Firing is complete but still current, and at 0.8 s Lose has played for 0.05 s.
    state.addAnimation("Lose", false, 0.25f);
    state.addAnimation("Walk", true);
    state.update(0.6f);
    EXPECT_EQ(state.currentName(), "Firing");
    EXPECT_TRUE(state.isComplete());
    state.update(0.2f);
    EXPECT_EQ(state.currentName(), "Lose");
    EXPECT_NEAR(state.currentTime(), 0.05f, 1e-5);
    state.update(1.0f); // Lose lasts 1 s, then Walk
    EXPECT_EQ(state.currentName(), "Walk");
    EXPECT_EQ(state.queuedCount(), 0u);
}

TEST(SkeletonAnimationStateTest, LoopingAnimationHandsOverAtTheEndOfItsPass) {
    SkeletonData data = heroData();
    SkeletonAnimationState state(data);
    state.setAnimation("Walk", true); // 1 s
    state.update(1.5f);
    // Walk is half-way through its second pass when the follow-up is queued. That pass ends at 2.0
    // s, so at 1.9 s Walk still plays and at 2.1 s Firing has run for 0.1 s. The switch neither
    // cuts the pass short nor treats the first pass's end as already due.
    state.addAnimation("Firing", false);
    state.update(0.4f);
    EXPECT_EQ(state.currentName(), "Walk");
    state.update(0.2f);
    EXPECT_EQ(state.currentName(), "Firing");
    EXPECT_NEAR(state.currentTime(), 0.1f, 1e-5);

    // setAnimation drops the queue.
    state.setAnimation("Walk", true);
    state.addAnimation("Lose", false);
    state.setAnimation("Firing", false);
    EXPECT_EQ(state.queuedCount(), 0u);
    // Ten seconds is far past the end of Firing, so Lose would be current by now had it stayed
    // queued. A finished animation with nothing behind it remains the current one.
    state.update(10);
    EXPECT_EQ(state.currentName(), "Firing");

    SkeletonPose pose(data);
    state.setAnimation("Walk", true);
    state.update(0.5f);
    // No updateWorldTransforms call follows, unlike with pose.apply, so the state's apply must
    // leave the world transforms up to date itself. Half of the 10-unit walk puts the root at 5.
    state.apply(pose);
    expectBone(pose, data, "root", {5, 0, 0});
}

TEST(SkeletonAnimationStateTest, UnknownNameChangesNothingAndLogsOnce) {
    SkeletonData data = heroData();
    SkeletonAnimationState state(data);
    state.setAnimation("Walk", true);
    state.update(0.3f);
    WarningCapture log;
    EXPECT_FALSE(state.setAnimation("Dance", false));
    EXPECT_FALSE(state.setAnimation("Dance", true));
    EXPECT_FALSE(state.addAnimation("Dance", true));
    // Three failed requests for the same name, through both methods, share one warning, so a game
    // that repeats the request does not flood the log.
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(state.currentName(), "Walk");
    // A refused request must not restart or stop what is playing, so the time stays where the
    // update left it.
    EXPECT_NEAR(state.currentTime(), 0.3f, 1e-6);
    EXPECT_EQ(state.queuedCount(), 0u);
}

TEST(SkeletonDataTest, MalformedFilesAreRejectedWithOneLine) {
    SkeletonAtlasData atlas = heroAtlas();
    // After texts that are not a JSON object come wrong types, names that do not resolve and a bad
    // colour. In the fifth case the parent does exist but is listed after its child: a bone may
    // only refer to one listed earlier.
    const char* cases[] = {
        "",
        "{\"bones\": [",
        "[1, 2]",
        R"({"bones": {"name": "root"}})",
        R"({"bones": [{"name": "arm", "parent": "root"}, {"name": "root"}]})",
        R"({"bones": [{"name": "root", "x": "left"}]})",
        R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "nope"}]})",
        R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "color": "zz"}]})",
        R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"ghost": {}}}}})",
        R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"root": {"rotate": 5}}}}})",
        R"({"bones": [{"name": "root"}], "skins": {"default": {"nope": {}}}})",
    };
    for (const char* json : cases) {
        WarningCapture log;
        EXPECT_FALSE(SkeletonData::parse(json, atlas, 1, "bad.json").has_value()) << json;
        EXPECT_EQ(log.lines.size(), 1u) << json;
    }
}

TEST(SkeletonDataTest, UnsupportedFeaturesAreSkippedWithOneLine) {
    SkeletonAtlasData atlas = heroAtlas();
    // Unlike malformed input, features that are not supported leave the file usable. They are
    // gathered into one warning that names them, so a file with many such features still costs a
    // single line.
    WarningCapture log;
    auto data = SkeletonData::parse(R"({
        "bones": [{"name": "root"}, {"name": "b", "parent": "root", "shearX": 3}],
        "slots": [{"name": "s", "bone": "b", "attachment": "body"}, {"name": "m", "bone": "b"}],
        "ik": [{"name": "leg"}], "events": {"step": {}},
        "skins": [{"name": "default", "attachments": {
            "s": {"body": {"width": 16, "height": 32}, "ghost": {"width": 1, "height": 1}},
            "m": {"mesh": {"type": "mesh", "uvs": []}}}},
            {"name": "red", "attachments": {}}],
        "animations": {"a": {
            "bones": {"b": {"shear": [{"time": 0}], "rotate": [{"time": 0, "angle": 0, "curve": [0.2, 0, 0.8, 1]},
                                                               {"time": 2, "angle": 90}]}},
            "events": [{"time": 0.5, "name": "step"}], "drawOrder": []}}
    })",
                                    atlas, 1, "features.json");
    ASSERT_TRUE(data.has_value());
    ASSERT_EQ(log.lines.size(), 1u);
    // "ghost" is an attachment without a region in the atlas, and "skins other" stands for the
    // skin called red; both are reported in the same line as the skipped features.
    for (const char* word :
         {"ik", "events", "shear", "mesh", "bezier", "drawOrder", "skins other", "ghost"}) {
        EXPECT_NE(log.lines[0].find(word), std::string::npos) << word << " in " << log.lines[0];
    }
    // What we do read is still there: the region attachment and the rotation, played linearly.
    EXPECT_NE(data->findAttachment(data->findSlot("s"), "body"), nullptr);
    EXPECT_EQ(data->findAttachment(data->findSlot("s"), "ghost"), nullptr);
    SkeletonPose pose(*data);
    // The rotation goes from 0 to 90 in two seconds, so one second gives 45. Bones keep the order
    // of the file, which puts "b" at index 1.
    pose.apply(*data->findAnimation("a"), 1, false);
    EXPECT_NEAR(pose.bones()[1].rotation, 45, 1e-4);
}

class SkeletonNodeTest : public vexbolt::test::StageTest {
protected:
    // The search paths belong to the process-wide Files instance, so they are saved before the
    // fixture folder is added and put back in TearDown. The base class is set up first and torn
    // down last, so its stage is there throughout.
    void SetUp() override {
        StageTest::SetUp();
        saved_ = Files::instance().searchPaths();
        Files::instance().addSearchPath(vexbolt::test::fixturePath("skeleton"), true);
    }
    void TearDown() override {
        Files::instance().setSearchPaths(saved_);
        StageTest::TearDown();
    }
    // The check is an EXPECT because the function returns a value. A file that fails to load still
    // gives a node, so tests that depend on the content check isLoaded() as well.
    SkeletonNode* hero() {
        SkeletonNode* node = SkeletonNode::createWithFile("hero.json", "hero.atlas", 1.0f);
        EXPECT_NE(node, nullptr);
        return node;
    }

private:
    std::vector<std::string> saved_;
};

TEST_F(SkeletonNodeTest, ContentBoxAndAnchorComeFromTheSetupPose) {
    SkeletonNode* node = hero();
    ASSERT_TRUE(node->isLoaded());
    // The setup bounds start at (-16, 0) and measure 32 by 72. The skeleton's origin is thus 16 in
    // from the left, and 16 / 32 gives the anchor 0.5; its y of 0 is the bottom edge. The box at
    // position (100, 200) therefore starts at 100 - 16 = 84.
    EXPECT_EQ(node->getContentSize(), Size(32, 72));
    EXPECT_EQ(node->getAnchorPoint(), Vec2(0.5f, 0));
    node->setPosition(100, 200);
    expectRect(node->getBoundingBox(), {84, 200, 32, 72});
    // The skeleton's origin is the node's position; its arm bone stands at (10, 24).
    Vec2 arm = node->convertToWorldSpace(node->skeletonToNodeSpace({10, 24}));
    EXPECT_NEAR(arm.x, 110, 1e-3);
    EXPECT_NEAR(arm.y, 224, 1e-3);

    // A negative x scale mirrors about the position.
    node->setScaleX(-1);
    // The arm's 10 units to the right become 10 to the left, which gives 90. The box is symmetric
    // about the anchor, so it stays the same.
    arm = node->convertToWorldSpace(node->skeletonToNodeSpace({10, 24}));
    EXPECT_NEAR(arm.x, 90, 1e-3);
    EXPECT_NEAR(arm.y, 224, 1e-3);
    expectRect(node->getBoundingBox(), {84, 200, 32, 72});

    SkeletonNode* half = SkeletonNode::createWithFile("hero.json", "hero.atlas", 0.5f);
    EXPECT_EQ(half->getContentSize(), Size(16, 36));
}

TEST_F(SkeletonNodeTest, PlaysWithTheStageClockAndRunsActionsAndTimers) {
    SkeletonNode* node = hero();
    // The node gets its time from the stage, so it has to be in the scene before run() can advance
    // its animation, timer and action.
    scene()->addChild(node);
    ASSERT_TRUE(node->setAnimation("Firing", false));
    node->addAnimation("Walk", true);
    bool fired = false;
    node->scheduleOnce([&](float) { fired = true; }, 0.25f, "timer");
    node->runAction(MoveBy::create(0.5f, {50, 0}));
    run(0.45);
    EXPECT_TRUE(fired);
    // The action covers 50 units in 0.5 s, so 0.45 s gives 45. Firing also lasts 0.5 s and is
    // therefore still the current animation.
    EXPECT_NEAR(node->getPositionX(), 45, 1e-3);
    EXPECT_EQ(node->getCurrentAnimationName(), "Firing");
    run(0.3);
    EXPECT_EQ(node->getCurrentAnimationName(), "Walk");
    const SkeletonData& data = node->getSkeletonData();
    // The total is now 0.75 s. Firing used 0.5 of it, so Walk stands at 0.25 s and has moved the
    // root by 2.5.
    expectBone(node->getPose(), data, "root", {2.5f, 0, 0});

    WarningCapture log;
    EXPECT_FALSE(node->setAnimation("Dance", true));
    EXPECT_FALSE(node->setAnimation("Dance", true));
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(node->getCurrentAnimationName(), "Walk");
}

TEST_F(SkeletonNodeTest, DrawsOneTexturedQuadPerVisibleSlotInSlotOrder) {
    SkeletonNode* node = hero();
    vexbolt::test::RecordingRenderer renderer;
    node->draw(renderer, DrawState{});
    ASSERT_EQ(renderer.calls.size(), 1u); // one page: one batch
    const auto& batch = renderer.calls[0];
    ASSERT_NE(batch.texture, nullptr);
    EXPECT_EQ(batch.texture->width(), 64);
    // Three visible slots with four corners give 12 vertices. The indices split a quad into two
    // triangles, 0 1 2 and 0 2 3, and go up by 4 for the next quad.
    ASSERT_EQ(batch.vertices.size(), 12u);
    EXPECT_EQ(batch.indices,
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11}));
    // body first, in node space: skeleton (-8, 0)..(8, 32) moved by the content-box origin (16, 0).
    EXPECT_EQ(batch.vertices[0].position, Vec2(8, 0));
    EXPECT_EQ(batch.vertices[2].position, Vec2(24, 32));
    EXPECT_EQ(batch.vertices[0].uv, Vec2(0, 1));
    // Vertex 4 is the first of the second quad, so this also shows that the arm is drawn straight
    // after the body.
    EXPECT_EQ(batch.vertices[4].color, (Color4B{255, 255, 255, 128})); // the arm slot's colour

    // A slot hidden by the animation is not drawn.
    node->setAnimation("Lose", false);
    // The node is not in a scene here, so the test advances it by hand. At 0.6 s Lose has hidden
    // the head, which leaves two quads or 8 vertices.
    node->update(0.6f);
    // The renderer adds to its list with each draw, so the first drawing is cleared before the
    // second is counted.
    renderer.calls.clear();
    node->draw(renderer, DrawState{});
    ASSERT_EQ(renderer.calls.size(), 1u);
    EXPECT_EQ(renderer.calls[0].vertices.size(), 8u);
}

TEST_F(SkeletonNodeTest, NodesOfTheSameFilesShareOneParseUntilAFileChanges) {
    SkeletonNode* first = hero();
    SkeletonNode* second = hero();
    // Comparing addresses, not contents, shows that the parsed data is shared. The scale is part
    // of what identifies it, because lengths are stored already scaled.
    EXPECT_EQ(&first->getSkeletonData(), &second->getSkeletonData());
    SkeletonNode* half = SkeletonNode::createWithFile("hero.json", "hero.atlas", 0.5f);
    EXPECT_NE(&half->getSkeletonData(), &first->getSkeletonData());

    // Each node keeps its own playback over the shared data.
    first->setAnimation("Walk", true);
    EXPECT_EQ(second->getCurrentAnimationName(), "");

    // A skeleton file rewritten on disk is read again; nodes made before keep what they had.
    vexbolt::test::TempDir dir;
    std::string json = *Files::instance().readText(Files::instance().fullPathForFilename("hero.json"));
    std::string atlas = *Files::instance().readText(Files::instance().fullPathForFilename("hero.atlas"));
    // The atlas names hero.png, so the image is copied next to it under that name. readText is
    // used for the binary file as well, since a std::string can hold arbitrary bytes.
    vexbolt::test::writeFile(dir.file("hero.png"),
                             *Files::instance().readText(Files::instance().fullPathForFilename("hero.png")));
    vexbolt::test::writeFile(dir.file("copy.atlas"), atlas);
    vexbolt::test::writeFile(dir.file("copy.json"), json);
    SkeletonNode* before = SkeletonNode::createWithFile(dir.file("copy.json"), dir.file("copy.atlas"), 1.0f);
    ASSERT_TRUE(before->isLoaded());
    EXPECT_NE(before->getSkeletonData().findAnimation("Walk"), nullptr);
    size_t walk = json.find("\"Walk\"");
    ASSERT_NE(walk, std::string::npos);
    // The six characters replaced include the quotes, and the new name is just as long. The
    // newline added when writing changes the file's length, which the renaming alone does not.
    json.replace(walk, 6, "\"Step\"");
    vexbolt::test::writeFile(dir.file("copy.json"), json + "\n");
    SkeletonNode* after = SkeletonNode::createWithFile(dir.file("copy.json"), dir.file("copy.atlas"), 1.0f);
    ASSERT_TRUE(after->isLoaded());
    EXPECT_EQ(after->getSkeletonData().findAnimation("Walk"), nullptr);
    EXPECT_NE(after->getSkeletonData().findAnimation("Step"), nullptr);
    // The earlier node must still be able to use its old data after the file has been read again,
    // so loading the new version may neither change nor free what that node refers to.
    EXPECT_NE(before->getSkeletonData().findAnimation("Walk"), nullptr);
    EXPECT_EQ(after->getContentSize(), first->getContentSize());
}

TEST_F(SkeletonNodeTest, MissingOrMalformedFilesGiveAnEmptyNode) {
    vexbolt::test::TempDir dir;
    vexbolt::test::writeFile(dir.file("broken.json"), "{\"bones\": [");
    vexbolt::test::writeFile(dir.file("broken.atlas"), "\nbroken.png\nformat: RGBA8888\n");
    // A bad file is paired with a good one in each case, first missing and then malformed, so the
    // failure can be put down to that one file.
    const std::pair<std::string, std::string> cases[] = {
        {"nothing.json", "hero.atlas"},
        {"hero.json", "nothing.atlas"},
        {dir.file("broken.json"), "hero.atlas"},
        {"hero.json", dir.file("broken.atlas")},
    };
    for (const auto& [json, atlas] : cases) {
        SCOPED_TRACE(json + " + " + atlas);
        WarningCapture log;
        SkeletonNode* node = SkeletonNode::createWithFile(json, atlas, 1.0f);
        // Failure is reported through isLoaded() and not through a null pointer, so a caller can
        // go on using the node. It has no size, plays nothing and draws nothing.
        ASSERT_NE(node, nullptr);
        EXPECT_FALSE(node->isLoaded());
        EXPECT_EQ(node->getContentSize(), Size(0, 0));
        EXPECT_FALSE(node->setAnimation("Walk", true));
        EXPECT_EQ(node->getCurrentAnimationName(), "");
        vexbolt::test::RecordingRenderer renderer;
        node->draw(renderer, DrawState{});
        EXPECT_TRUE(renderer.calls.empty());
        EXPECT_EQ(log.lines.size(), 2u); // the file, then the animation asked for
    }
}

} // namespace
