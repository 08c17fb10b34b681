#pragma once

// Skeleton data: bones, slots, the default skin's attachments and the
// animations, read from skeleton JSON and resolved against a skeleton atlas.
// Posing is in skeleton_pose.h, playback in skeleton_animation_state.h, the
// scene-graph node in skeleton.h.
//
// Skeleton files are the common 2D skeleton-export JSON; we read this subset:
// - "bones": name, parent, x, y, rotation, scaleX, scaleY (length is ignored).
//   Bones must come after their parent. Rotation is counter-clockwise degrees, y up.
// - "slots": name, bone, attachment, color ("RRGGBBAA"). Slots draw in file order.
// - "skins": the "default" skin only, as an object of skins or as an array of
//   {"name", "attachments"}; region attachments only: x, y, rotation, scaleX,
//   scaleY, width, height, color, and "path"/"name" naming the atlas region.
// - "animations": bone timelines "rotate" (angle or value, degrees added to the
//   setup rotation), "translate" (x, y added), "scale" (x, y multiplying); slot
//   timelines "attachment" (name or null) and "color"/"rgba". Keys hold "time"
//   and an optional "curve": "stepped" holds the key until the next one; any
//   other curve is played linearly.
// Everything else (constraints, events, draw-order keys, meshes, other skins,
// bezier curves) is skipped, with one log line per file naming what was skipped.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/geometry.h"
#include "engine/skeleton_atlas.h"

namespace engine {

struct BoneData {
    std::string name;
    int parent = -1; // index in SkeletonData::bones, -1 for a root
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

// A textured rectangle attached to a slot, already resolved against the atlas.
struct RegionAttachment {
    std::string name;
    int region = -1; // index in the atlas regions
    int page = 0;
    // Corners in the bone's space: bottom-left, bottom-right, top-right, top-left. They hold the
    // packed (trimmed) pixels, which is what is drawn.
    Vec2 corners[4];
    // The same corners of the whole picture before its blank borders were trimmed: what the
    // skeleton's bounds go by, so that trimming an atlas moves nothing.
    Vec2 wholeCorners[4];
    // Texture coordinates of the corners, 0..1 of the page, v down.
    Vec2 uvs[4];
    Color4B color;
};

struct SlotData {
    std::string name;
    int bone = 0;
    std::string attachment; // setup attachment name; empty for none
    Color4B color;
};

enum class CurveType { Linear, Stepped };

struct BoneTimeline {
    enum class Kind { Rotate, Translate, Scale };
    struct Key {
        float time = 0;
        float x = 0; // angle for Rotate
        float y = 0;
        CurveType curve = CurveType::Linear;
    };
    int bone = 0;
    Kind kind = Kind::Rotate;
    std::vector<Key> keys; // sorted by time
};

struct AttachmentTimeline {
    struct Key {
        float time = 0;
        std::string attachment; // empty hides the slot
    };
    int slot = 0;
    std::vector<Key> keys;
};

struct ColorTimeline {
    struct Key {
        float time = 0;
        float rgba[4] = {1, 1, 1, 1};
        CurveType curve = CurveType::Linear;
    };
    int slot = 0;
    std::vector<Key> keys;
};

struct SkeletonAnimation {
    std::string name;
    float duration = 0; // time of the last key of any timeline
    std::vector<BoneTimeline> bones;
    std::vector<AttachmentTimeline> attachments;
    std::vector<ColorTimeline> colors;
};

// A parsed skeleton with its default skin resolved against an atlas.
class SkeletonData {
public:
    // Parses skeleton JSON. Lengths (bone and attachment positions, sizes,
    // translations) are multiplied by `scale`. Returns nothing, after one log
    // line naming `source`, when the JSON is malformed or refers to a bone or
    // slot that does not exist. Attachments whose region is missing from the
    // atlas are dropped with one log line.
    static std::optional<SkeletonData> parse(std::string_view json, const SkeletonAtlasData& atlas,
                                             float scale, std::string_view source);

    const std::vector<BoneData>& bones() const { return bones_; }
    const std::vector<SlotData>& slots() const { return slots_; }
    const std::vector<SkeletonAnimation>& animations() const { return animations_; }
    const std::vector<SkeletonAtlasPage>& pages() const { return pages_; }
    int findBone(std::string_view name) const;
    int findSlot(std::string_view name) const;
    const SkeletonAnimation* findAnimation(std::string_view name) const;
    // The default skin's attachment `name` of slot `slot`; null when none.
    const RegionAttachment* findAttachment(int slot, std::string_view name) const;

private:
    // Fills the fields section by section (skeleton_data.cpp).
    friend class SkeletonJsonReader;

    struct SkinEntry {
        int slot = 0;
        RegionAttachment attachment;
    };

    std::vector<BoneData> bones_;
    std::vector<SlotData> slots_;
    std::vector<SkinEntry> skin_;
    std::vector<SkeletonAnimation> animations_;
    std::vector<SkeletonAtlasPage> pages_;
};

} // namespace engine
