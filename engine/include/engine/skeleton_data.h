#pragma once

// Skeletal animation data, posing and playback, without any scene-graph node.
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
//
// Atlases are the classic text atlas: per page a blank line, the image file
// name, the page properties (size, format, filter, repeat), then one block per
// region: its name, then indented "rotate", "xy", "size", "orig", "offset",
// "index" (or the newer "bounds" and "offsets"). A rotated region is stored in
// the page turned 90 degrees counter-clockwise; its "size" is the unrotated size.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/geometry.h"

namespace engine {

// One image region of an atlas page.
struct AtlasRegion {
    std::string name;
    int page = 0;
    // Top-left corner in the page, pixels, y down.
    int x = 0;
    int y = 0;
    // Packed size, unrotated (in the page it covers height x width when rotated).
    int width = 0;
    int height = 0;
    bool rotated = false;
    // Size of the image before blank borders were stripped, and where the
    // packed part sits in it (from the bottom-left corner).
    int originalWidth = 0;
    int originalHeight = 0;
    int offsetX = 0;
    int offsetY = 0;
    int index = -1;
};

struct AtlasPage {
    std::string file; // image file name as written in the atlas
    int width = 0;
    int height = 0;
};

// A parsed text atlas.
class AtlasData {
public:
    // Parses atlas text. Returns nothing, after one log line naming `source`,
    // when the text is malformed (no page, a region before any page, a bad number).
    static std::optional<AtlasData> parse(std::string_view text, std::string_view source);

    const std::vector<AtlasPage>& pages() const { return pages_; }
    const std::vector<AtlasRegion>& regions() const { return regions_; }
    // The region named `name`; null when none.
    const AtlasRegion* findRegion(std::string_view name) const;

private:
    std::vector<AtlasPage> pages_;
    std::vector<AtlasRegion> regions_;
};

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
    // Corners in the bone's space: bottom-left, bottom-right, top-right, top-left.
    Vec2 corners[4];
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

struct Animation {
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
    static std::optional<SkeletonData> parse(std::string_view json, const AtlasData& atlas, float scale,
                                             std::string_view source);

    const std::vector<BoneData>& bones() const { return bones_; }
    const std::vector<SlotData>& slots() const { return slots_; }
    const std::vector<Animation>& animations() const { return animations_; }
    const std::vector<AtlasPage>& pages() const { return pages_; }
    int findBone(std::string_view name) const;
    int findSlot(std::string_view name) const;
    const Animation* findAnimation(std::string_view name) const;
    // The default skin's attachment `name` of slot `slot`; null when none.
    const RegionAttachment* findAttachment(int slot, std::string_view name) const;

private:
    struct SkinEntry {
        int slot = 0;
        RegionAttachment attachment;
    };

    std::vector<BoneData> bones_;
    std::vector<SlotData> slots_;
    std::vector<SkinEntry> skin_;
    std::vector<Animation> animations_;
    std::vector<AtlasPage> pages_;
};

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
    void apply(const Animation& animation, float time, bool loop);
    void updateWorldTransforms();

    const std::vector<Bone>& bones() const { return bones_; }
    const std::vector<Slot>& slots() const { return slots_; }
    const Bone& bone(int index) const { return bones_[static_cast<size_t>(index)]; }
    // Corners of a slot's attachment in skeleton space (see RegionAttachment::corners).
    void slotCorners(int slot, Vec2 out[4]) const;
    // Bounds of every visible attachment in skeleton space; an empty rectangle at
    // the origin when nothing is attached.
    Rect bounds() const;

private:
    const SkeletonData* data_;
    std::vector<Bone> bones_;
    std::vector<Slot> slots_;
};

// Playback on track 0: the current animation, its time, and a queue of
// follow-ups. A queued animation starts when the one before it has finished
// (for a looping one: at the end of the pass during which it was queued, or
// its first pass when queued before it started), plus its delay.
class AnimationState {
public:
    // `data` must outlive the state.
    explicit AnimationState(const SkeletonData& data);

    // Plays `name` now, dropping the queue. An unknown name changes nothing,
    // logs one line (once per name) and returns false.
    bool setAnimation(std::string_view name, bool loop);
    // Queues `name` after the last queued (or the current) animation; with
    // nothing playing it starts after `delay`. Unknown names as for setAnimation.
    bool addAnimation(std::string_view name, bool loop, float delay = 0);
    // Drops the current animation and the queue; the pose keeps its last values.
    void clear();

    void update(float dt);
    // Resets `pose` to the setup pose, applies the current animation and
    // recomputes world transforms.
    void apply(SkeletonPose& pose) const;

    // Name of the playing animation; empty when none.
    std::string currentName() const;
    const Animation* current() const { return current_.animation; }
    bool currentLoops() const { return current_.loop; }
    // Time into the current animation (not wrapped).
    float currentTime() const { return current_.time; }
    // True when a non-looping animation has reached its end.
    bool isComplete() const;
    size_t queuedCount() const { return queue_.size(); }

private:
    struct Entry {
        const Animation* animation = nullptr;
        bool loop = false;
        float delay = 0;
        float time = 0;
    };

    const Animation* lookUp(std::string_view name);
    void scheduleFront();

    const SkeletonData* data_;
    Entry current_;
    std::vector<Entry> queue_;
    float frontStart_ = 0; // current time at which queue_.front() takes over
    std::vector<std::string> unknownLogged_;
};

} // namespace engine
