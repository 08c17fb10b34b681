// Skeletons: the text atlas reader and the skeleton JSON reader, then every animation posed.
//
// Input: an atlas text and a skeleton JSON text separated by the first zero byte. Without a zero
// byte the input is the skeleton JSON, read against the fixture actor's atlas.
#include <string>

#include "engine/skeleton_animation_state.h"
#include "engine/skeleton_atlas.h"
#include "engine/skeleton_data.h"
#include "engine/skeleton_pose.h"
#include "fuzz_support.h"

using namespace engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vexbolt::fuzz::setUp();
    static const std::string fixtureAtlas = vexbolt::fuzz::repoFile("tests/fixtures/gameplay/actor.atlas");
    const std::string_view input = vexbolt::fuzz::text(data, size);
    const size_t zero = input.find('\0');
    const std::string_view atlasText = zero == std::string_view::npos ? fixtureAtlas : input.substr(0, zero);
    const std::string_view json = zero == std::string_view::npos ? input : input.substr(zero + 1);

    std::optional<SkeletonAtlasData> atlas = SkeletonAtlasData::parse(atlasText, "fuzz.atlas");
    if (!atlas) {
        return 0;
    }
    for (const SkeletonAtlasRegion& region : atlas->regions()) {
        atlas->findRegion(region.name);
    }
    std::optional<SkeletonData> skeleton = SkeletonData::parse(json, *atlas, 0.5f, "fuzz.json");
    if (!skeleton) {
        return 0;
    }
    SkeletonPose pose(*skeleton);
    pose.bounds();
    for (const SkeletonAnimation& animation : skeleton->animations()) {
        for (float time : {0.0f, 0.25f, 1.0f, 100.0f}) {
            pose.apply(animation, time, time > 50);
            pose.updateWorldTransforms();
            pose.bounds();
        }
        pose.setToSetupPose();
    }
    SkeletonAnimationState state(*skeleton);
    if (!skeleton->animations().empty()) {
        state.setAnimation(skeleton->animations().front().name, true);
        state.addAnimation(skeleton->animations().back().name, false, 0.1f);
        for (int i = 0; i < 4; ++i) {
            state.update(0.3f);
            state.apply(pose);
        }
    }
    return 0;
}
