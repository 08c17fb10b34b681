// Posing skeletons from animations.
#include "engine/skeleton_pose.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Multiplying degrees by this gives radians; rotations are kept in degrees until
// updateWorldTransforms needs them for cos and sin.
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// Index of the last key at or before `time`; -1 when the first key is later.
template <typename Key> int keyAt(const std::vector<Key>& keys, float time) {
    // The keys must be sorted by time. upper_bound stops at the first key strictly later, so with
    // keys at 0, 0.5 and 1 and a time of 0.5 it points at index 2 and the result is 1.
    auto it =
        std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Key& k) { return t < k.time; });
    return static_cast<int>(it - keys.begin()) - 1;
}

// How far `time` lies from key `i` towards key `i + 1` (0 when stepped or at the end).
template <typename Key> float progress(const std::vector<Key>& keys, int i, float time) {
    size_t k = static_cast<size_t>(i);
    // The size test comes first because the code below reads key k + 1. Callers rely on it too: a
    // result above 0 means that a next key exists.
    if (k + 1 >= keys.size() || keys[k].curve == CurveType::Stepped) {
        return 0;
    }
    float span = keys[k + 1].time - keys[k].time;
    // Two keys at the same time give a span of 0, which must not be divided by.
    return span > 0 ? std::clamp((time - keys[k].time) / span, 0.0f, 1.0f) : 0;
}

// The angle difference b - a folded into -180..180, so rotations take the short way.
float angleDelta(float a, float b) {
    // fmod keeps the sign of its first argument, so d lies within -360..360 and one correction is
    // enough. From 170 to -170 the raw difference is -340, which becomes 20.
    float d = std::fmod(b - a, 360.0f);
    if (d > 180) {
        d -= 360;
    } else if (d < -180) {
        d += 360;
    }
    return d;
}

} // namespace

// Only a pointer to the data is kept, so the data must outlive the pose. The world transforms are
// computed at once, so slotCorners and bounds work before any animation is applied.
SkeletonPose::SkeletonPose(const SkeletonData& data)
    : data_(&data), bones_(data.bones().size()), slots_(data.slots().size()) {
    setToSetupPose();
    updateWorldTransforms();
}

// Resets the local bone values and the slots. World transforms keep their old values until
// updateWorldTransforms runs.
void SkeletonPose::setToSetupPose() {
    const auto& bones = data_->bones();
    for (size_t i = 0; i < bones.size(); ++i) {
        Bone& b = bones_[i];
        b.x = bones[i].x;
        b.y = bones[i].y;
        b.rotation = bones[i].rotation;
        b.scaleX = bones[i].scaleX;
        b.scaleY = bones[i].scaleY;
    }
    const auto& slots = data_->slots();
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot& s = slots_[i];
        s.attachment = slots[i].attachment.empty()
                           ? nullptr
                           : data_->findAttachment(static_cast<int>(i), slots[i].attachment);
        const Color4B& c = slots[i].color;
        s.rgba[0] = c.r / 255.0f;
        s.rgba[1] = c.g / 255.0f;
        s.rgba[2] = c.b / 255.0f;
        s.rgba[3] = c.a / 255.0f;
    }
}

// Writes only what the animation has a key for at or before the time; everything else keeps its
// current value, including what an earlier animation left there. Call setToSetupPose first for a
// clean start, and updateWorldTransforms afterwards.
void SkeletonPose::apply(const SkeletonAnimation& animation, float time, bool loop) {
    if (loop && animation.duration > 0) {
        // With a duration of 2, time 5 becomes 1, and a time of exactly 2 wraps to 0. A duration
        // of 0 takes the other branch, since fmod by zero gives NaN.
        time = std::fmod(time, animation.duration);
    } else {
        time = std::min(time, animation.duration);
    }
    const auto& setup = data_->bones();
    for (const BoneTimeline& tl : animation.bones) {
        int i = keyAt(tl.keys, time);
        if (i < 0) {
            continue;
        }
        const auto& k = tl.keys[static_cast<size_t>(i)];
        float t = progress(tl.keys, i, time);
        float x = k.x, y = k.y;
        if (t > 0) {
            const auto& n = tl.keys[static_cast<size_t>(i) + 1];
            if (tl.kind == BoneTimeline::Kind::Rotate) {
                // Rotation uses x alone, as an angle. Halfway between keys of 170 and -170 this
                // gives 180, where plain blending would swing through 0.
                x = k.x + angleDelta(k.x, n.x) * t;
            } else {
                x = k.x + (n.x - k.x) * t;
                y = k.y + (n.y - k.y) * t;
            }
        }
        Bone& b = bones_[static_cast<size_t>(tl.bone)];
        const BoneData& s = setup[static_cast<size_t>(tl.bone)];
        switch (tl.kind) {
        case BoneTimeline::Kind::Rotate:
            // Key values are relative to the setup pose: rotation and translation are added to it
            // and scale multiplies it, so 0 and 1 respectively leave the bone as set up.
            b.rotation = s.rotation + x;
            break;
        case BoneTimeline::Kind::Translate:
            b.x = s.x + x;
            b.y = s.y + y;
            break;
        case BoneTimeline::Kind::Scale:
            b.scaleX = s.scaleX * x;
            b.scaleY = s.scaleY * y;
            break;
        }
    }
    for (const AttachmentTimeline& tl : animation.attachments) {
        int i = keyAt(tl.keys, time);
        if (i < 0) {
            continue;
        }
        const std::string& name = tl.keys[static_cast<size_t>(i)].attachment;
        // Attachments switch at their key and are not blended. An empty name hides the slot.
        slots_[static_cast<size_t>(tl.slot)].attachment =
            name.empty() ? nullptr : data_->findAttachment(tl.slot, name);
    }
    for (const ColorTimeline& tl : animation.colors) {
        int i = keyAt(tl.keys, time);
        if (i < 0) {
            continue;
        }
        const auto& k = tl.keys[static_cast<size_t>(i)];
        float t = progress(tl.keys, i, time);
        Slot& s = slots_[static_cast<size_t>(tl.slot)];
        for (int c = 0; c < 4; ++c) {
            s.rgba[c] =
                t > 0 ? k.rgba[c] + (tl.keys[static_cast<size_t>(i) + 1].rgba[c] - k.rgba[c]) * t : k.rgba[c];
        }
    }
}

// Goes through the bones once, in index order, so a parent must come before its children in the
// data; otherwise a child would use its parent's transform from the previous update.
void SkeletonPose::updateWorldTransforms() {
    const auto& data = data_->bones();
    for (size_t i = 0; i < bones_.size(); ++i) {
        Bone& b = bones_[i];
        float r = b.rotation * kDegToRad;
        float cs = std::cos(r), sn = std::sin(r);
        // The first two values are where the bone's x axis lands, the next two its y axis. At 90
        // degrees with scaleX 2, the x axis lands on (0, 2).
        AffineTransform local{cs * b.scaleX, sn * b.scaleX, -sn * b.scaleY, cs * b.scaleY, b.x, b.y};
        int parent = data[i].parent;
        b.world = parent < 0 ? local : bones_[static_cast<size_t>(parent)].world.concat(local);
    }
}

// Fills all four points in every case; a slot without an attachment gets default ones. Uses the
// world transforms of the last updateWorldTransforms.
void SkeletonPose::slotCorners(int slot, Vec2 out[4]) const {
    const Slot& s = slots_[static_cast<size_t>(slot)];
    if (s.attachment == nullptr) {
        for (int i = 0; i < 4; ++i) {
            out[i] = {};
        }
        return;
    }
    const AffineTransform& world =
        bones_[static_cast<size_t>(data_->slots()[static_cast<size_t>(slot)].bone)].world;
    for (int i = 0; i < 4; ++i) {
        out[i] = world.apply(s.attachment->corners[i]);
    }
}

Rect SkeletonPose::bounds() const {
    bool any = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].attachment == nullptr) {
            continue;
        }
        const AffineTransform& world = bones_[static_cast<size_t>(data_->slots()[i].bone)].world;
        for (const Vec2& corner : slots_[i].attachment->wholeCorners) {
            const Vec2 p = world.apply(corner);
            // The first point seeds the box. Starting from the zeros above would pull the origin
            // into it. With nothing attached, the result is an empty rectangle at 0, 0.
            if (!any) {
                x0 = x1 = p.x;
                y0 = y1 = p.y;
                any = true;
            }
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace engine
