#pragma once

// Posing a skeleton: its bones and slots set from an animation at a time, and
// the world transforms and attachment corners that drawing needs.

#include <vector>

#include "engine/geometry.h"
#include "engine/skeleton_data.h"

namespace engine {

// The posed state of one skeleton: local bone values, world transforms (in
// skeleton space, y up) and each slot's attachment and colour.
class SkeletonPose {
public:
    struct Bone {
        float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
        AffineTransform world;
    };
    struct Slot {
        const RegionAttachment* attachment = nullptr;
        float rgba[4] = {1, 1, 1, 1};
    };

    // `data` must outlive the pose. Starts in the setup pose, world transforms computed.
    explicit SkeletonPose(const SkeletonData& data);

    void setToSetupPose();
    // Poses the bones and slots that `animation` keys at `time`, relative to
    // their setup values. With `loop` the time wraps around the duration;
    // otherwise it stops at the end. Timelines whose first key lies after `time`
    // leave their bone or slot as it is.
    void apply(const SkeletonAnimation& animation, float time, bool loop);
    void updateWorldTransforms();

    const std::vector<Bone>& bones() const { return bones_; }
    const std::vector<Slot>& slots() const { return slots_; }
    const Bone& bone(int index) const { return bones_[static_cast<size_t>(index)]; }
    // Corners of a slot's attachment in skeleton space (see RegionAttachment::corners).
    void slotCorners(int slot, Vec2 out[4]) const;
    // Bounds of every visible attachment's whole picture (blank borders the atlas trimmed
    // included) in skeleton space; an empty rectangle at the origin when nothing is attached.
    Rect bounds() const;

private:
    const SkeletonData* data_;
    std::vector<Bone> bones_;
    std::vector<Slot> slots_;
};

} // namespace engine
