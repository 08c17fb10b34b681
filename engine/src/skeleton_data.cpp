// The skeleton JSON reader (see skeleton_data.h for the subset we read).
#include "engine/skeleton_data.h"
#include "engine/json_depth.h"
#include "engine/log.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace engine {
namespace {

using Json = rapidjson::Value;

// Applied to attachment rotations, which are baked into corner positions at load. Bone rotations
// and rotate keys are stored in the file's own unit.
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// Thrown inside the reader for data that makes the whole file unusable; turned
// into one log line and an empty result by parse().
struct BadSkeleton {
    // parse() puts "skeleton", the source name and a colon in front of this text, so it should
    // read as the end of a sentence.
    std::string why;
};

// A missing key is normal and gives the fallback, but a key of the wrong type, null included,
// rejects the file. obj must already be known to be an object, since FindMember may be called on
// nothing else; that is why callers run objectOf() first.
float number(const Json& obj, const char* key, float fallback) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd()) {
        return fallback;
    }
    if (!it->value.IsNumber()) {
        throw BadSkeleton{std::string("\"") + key + "\" is not a number"};
    }
    return it->value.GetFloat();
}

// Missing and null both give an empty string, so callers cannot tell them apart and treat empty as
// not given. The explicit length keeps the string whole even if it contains a zero character.
std::string text(const Json& obj, const char* key) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || it->value.IsNull()) {
        return {};
    }
    if (!it->value.IsString()) {
        throw BadSkeleton{std::string("\"") + key + "\" is not a string"};
    }
    return {it->value.GetString(), it->value.GetStringLength()};
}

// Hands back the same value, so the check can sit inside the expression that iterates over it.
// `what` is the subject of the error message.
const Json& objectOf(const Json& value, const std::string& what) {
    if (!value.IsObject()) {
        throw BadSkeleton{what + " is not an object"};
    }
    return value;
}

const Json& arrayOf(const Json& value, const std::string& what) {
    if (!value.IsArray()) {
        throw BadSkeleton{what + " is not an array"};
    }
    return value;
}

// "RRGGBBAA" (or "RRGGBB") into 0..1 components.
void parseColor(const std::string& hex, float out[4]) {
    if (hex.size() != 8 && hex.size() != 6) {
        throw BadSkeleton{"bad colour \"" + hex + "\""};
    }
    // Six digits carry no alpha, so it starts opaque; with eight digits the loop overwrites it.
    out[3] = 1;
    for (size_t i = 0; i < hex.size() / 2; ++i) {
        int v = 0;
        for (size_t k = 0; k < 2; ++k) {
            char c = hex[i * 2 + k];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) {
                throw BadSkeleton{"bad colour \"" + hex + "\""};
            }
            // Two hex digits make one component: "80" gives 8 * 16 + 0 = 128, stored as 128 / 255,
            // about 0.502.
            v = v * 16 + d;
        }
        out[i] = static_cast<float>(v) / 255.0f;
    }
}

Color4B toColor4B(const float c[4]) {
    // Rounding, not truncating, brings a component from parseColor() back to its exact byte: 128 /
    // 255 becomes 128 again. The clamp keeps the cast within 0..255.
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return {byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3])};
}

// Linear search in which the first of several equal names wins. Returns -1 when there is no match,
// and callers must test for that before using the result as an index.
int indexByName(const auto& items, std::string_view name) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The sort is stable, so keys that share a time keep their order from the file.
template <typename Key> void sortKeys(std::vector<Key>& keys) {
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

} // namespace

// Reads skeleton JSON into a SkeletonData, one section at a time. Data that
// makes the whole file unusable throws BadSkeleton; what is not read, and
// attachments whose atlas region is missing, are collected for one log line.
class SkeletonJsonReader {
public:
    // Holds references, so the data and the atlas must outlive the reader. The scale applies to
    // lengths (bone positions, translate keys, attachment offsets and sizes) and not to angles or
    // scale factors.
    SkeletonJsonReader(SkeletonData& data, const SkeletonAtlasData& atlas, float scale)
        : data_(data), atlas_(atlas), scale_(scale) {}

    // Reads every section of `root` that we understand, bones first (slots
    // name bones, skins name slots, animations name both).
    void read(const Json& root);
    // The line naming what was skipped and which regions were missing; empty
    // when the file was read in full.
    std::string skippedLine(std::string_view source) const;

private:
    void noteUnknownSections(const Json& root);
    void readBones(const Json& bones);
    void readSlots(const Json& slots);
    // The attachments of the default skin, written either as {"default": {...}}
    // or as [{"name": "default", "attachments": {...}}]; null when there is none.
    const Json* findDefaultSkin(const Json& skins);
    void readSkin(const Json& skin);
    void readAnimations(const Json& animations);
    void readBoneTimelines(SkeletonAnimation& anim, const Json& bones);
    void readSlotTimelines(SkeletonAnimation& anim, const Json& slots);
    AttachmentTimeline readAttachmentTimeline(SkeletonAnimation& anim, int slot, const Json& keys);
    ColorTimeline readColorTimeline(SkeletonAnimation& anim, int slot, const Json& keys);
    CurveType curve(const Json& key);
    RegionAttachment attachment(const std::string& name, const Json& obj);

    // Filled in place while reading. After a throw it is left half filled, and parse() drops it.
    SkeletonData& data_;
    const SkeletonAtlasData& atlas_;
    float scale_;
    // A set, so a feature used by a hundred bones is named once, and the names come out in sorted
    // order.
    std::set<std::string> skipped_;
    std::set<std::string> missingRegions_;
};

namespace {

// An animation lasts until its latest key. Each timeline reader calls this for every key it reads;
// timelines that are skipped do not lengthen the animation.
void noteTime(SkeletonAnimation& anim, float time) {
    anim.duration = std::max(anim.duration, time);
}

} // namespace

// The order is fixed by the lookups: slots resolve bone names, the skin resolves slot names and
// animations resolve both, each against lists already filled. A section that is absent leaves its
// list empty, but if others refer to it the file is rejected there.
void SkeletonJsonReader::read(const Json& root) {
    objectOf(root, "the file");
    noteUnknownSections(root);
    if (auto it = root.FindMember("bones"); it != root.MemberEnd()) {
        readBones(it->value);
    }
    if (auto it = root.FindMember("slots"); it != root.MemberEnd()) {
        readSlots(it->value);
    }
    if (auto it = root.FindMember("skins"); it != root.MemberEnd()) {
        if (const Json* skin = findDefaultSkin(it->value); skin != nullptr) {
            readSkin(*skin);
        }
    }
    if (auto it = root.FindMember("animations"); it != root.MemberEnd()) {
        readAnimations(it->value);
    }
}

void SkeletonJsonReader::noteUnknownSections(const Json& root) {
    for (auto it = root.MemberBegin(); it != root.MemberEnd(); ++it) {
        std::string_view key = it->name.GetString();
        // "skeleton" is accepted here although read() takes nothing from it, so its presence is
        // not reported as skipped.
        if (key != "skeleton" && key != "bones" && key != "slots" && key != "skins" && key != "animations") {
            skipped_.insert(std::string(key));
        }
    }
}

// Appends bones in file order, and that order gives the indices that slots, child bones and
// timelines store.
void SkeletonJsonReader::readBones(const Json& bones) {
    for (const Json& b : arrayOf(bones, "\"bones\"").GetArray()) {
        objectOf(b, "a bone");
        BoneData bone;
        bone.name = text(b, "name");
        if (bone.name.empty()) {
            throw BadSkeleton{"a bone has no name"};
        }
        if (std::string parent = text(b, "parent"); !parent.empty()) {
            // findBone() sees just the bones appended so far, so a parent that comes later, or a
            // bone naming itself, is refused. As a result a parent's index is lower than its
            // child's, and one pass from front to back meets parents first.
            bone.parent = data_.findBone(parent);
            if (bone.parent < 0) {
                throw BadSkeleton{"bone " + bone.name + " comes before its parent " + parent};
            }
        }
        // A bone at x 40 read with scale 0.5 is stored at 20. Rotation and the scale factors below
        // have no length in them and stay as written.
        bone.x = number(b, "x", 0) * scale_;
        bone.y = number(b, "y", 0) * scale_;
        bone.rotation = number(b, "rotation", 0);
        bone.scaleX = number(b, "scaleX", 1);
        bone.scaleY = number(b, "scaleY", 1);
        // Shear and inheritance modes are noted but not stored; the bone is still added and
        // treated as if it had neither.
        if (number(b, "shearX", 0) != 0 || number(b, "shearY", 0) != 0) {
            skipped_.insert("bone shear");
        }
        std::string inherit = text(b, "transform");
        if (!inherit.empty() && inherit != "normal") {
            skipped_.insert("bone transform modes");
        }
        data_.bones_.push_back(std::move(bone));
    }
}

void SkeletonJsonReader::readSlots(const Json& slots) {
    for (const Json& s : arrayOf(slots, "\"slots\"").GetArray()) {
        objectOf(s, "a slot");
        SlotData slot;
        slot.name = text(s, "name");
        std::string bone = text(s, "bone");
        // An absent "bone" gives an empty name, which cannot match because readBones() refuses
        // unnamed bones. That case therefore ends in the same error as an unknown name.
        slot.bone = data_.findBone(bone);
        if (slot.name.empty() || slot.bone < 0) {
            throw BadSkeleton{"slot \"" + slot.name + "\" has no bone \"" + bone + "\""};
        }
        slot.attachment = text(s, "attachment");
        // Opaque white is the neutral tint, kept when the slot gives no colour.
        float c[4] = {1, 1, 1, 1};
        if (std::string hex = text(s, "color"); !hex.empty()) {
            parseColor(hex, c);
        }
        slot.color = toColor4B(c);
        if (s.HasMember("dark")) {
            skipped_.insert("two-colour tinting");
        }
        std::string blend = text(s, "blend");
        if (!blend.empty() && blend != "normal") {
            skipped_.insert("blend modes");
        }
        // The slot's position in this list is the index that skin entries and timelines refer to,
        // so slots must not be reordered after this.
        data_.slots_.push_back(std::move(slot));
    }
}

// The result points into the parsed JSON and holds only while that document exists. Null is not an
// error: the skeleton then simply has no attachments.
const Json* SkeletonJsonReader::findDefaultSkin(const Json& skins) {
    const Json* defaultSkin = nullptr;
    if (skins.IsArray()) {
        for (const Json& skin : skins.GetArray()) {
            objectOf(skin, "a skin");
            if (text(skin, "name") == "default") {
                auto att = skin.FindMember("attachments");
                // A default skin without "attachments" counts as no skin at all, so readSkin() is
                // not called for it.
                defaultSkin = att != skin.MemberEnd() ? &att->value : nullptr;
            } else {
                skipped_.insert("skins other than the default");
            }
        }
        return defaultSkin;
    }
    // Anything that is neither an array nor an object is refused here by objectOf().
    for (auto s = objectOf(skins, "\"skins\"").MemberBegin(); s != skins.MemberEnd(); ++s) {
        if (std::string_view(s->name.GetString()) == "default") {
            defaultSkin = &s->value;
        } else {
            skipped_.insert("skins other than the default");
        }
    }
    return defaultSkin;
}

// Walks two levels, slot name and then attachment name, and flattens them into one list of (slot
// index, attachment) entries that findAttachment() searches.
void SkeletonJsonReader::readSkin(const Json& skin) {
    for (auto s = objectOf(skin, "the default skin").MemberBegin(); s != skin.MemberEnd(); ++s) {
        std::string slotName = s->name.GetString();
        int slot = data_.findSlot(slotName);
        if (slot < 0) {
            throw BadSkeleton{"the skin names an unknown slot " + slotName};
        }
        for (auto a = objectOf(s->value, "skin slot " + slotName).MemberBegin(); a != s->value.MemberEnd();
             ++a) {
            const Json& obj = objectOf(a->value, "attachment " + std::string(a->name.GetString()));
            std::string type = text(obj, "type");
            // A missing type means a region. Other types are noted and dropped, so a later lookup
            // of such an attachment by name finds nothing.
            if (!type.empty() && type != "region") {
                skipped_.insert(type + " attachments");
                continue;
            }
            RegionAttachment att = attachment(a->name.GetString(), obj);
            // The region stays negative when the atlas lacks the image. Leaving the entry out
            // means that each stored attachment has valid region and page indices.
            if (att.region >= 0) {
                data_.skin_.push_back({slot, std::move(att)});
            }
        }
    }
}

// Each animation is built completely before it is appended, so its duration already covers all the
// timelines that were read.
void SkeletonJsonReader::readAnimations(const Json& animations) {
    for (auto a = objectOf(animations, "\"animations\"").MemberBegin(); a != animations.MemberEnd(); ++a) {
        SkeletonAnimation anim;
        anim.name = a->name.GetString();
        const Json& body = objectOf(a->value, "animation " + anim.name);
        for (auto part = body.MemberBegin(); part != body.MemberEnd(); ++part) {
            std::string_view partName = part->name.GetString();
            if (partName == "bones") {
                readBoneTimelines(anim, part->value);
            } else if (partName == "slots") {
                readSlotTimelines(anim, part->value);
            } else {
                // A part such as "events" is reported as "animation events", and the rest of the
                // animation is still read.
                skipped_.insert("animation " + std::string(partName));
            }
        }
        data_.animations_.push_back(std::move(anim));
    }
}

// Makes one timeline for each supported kind under each bone, so a bone with both rotate and
// translate keys appears twice in anim.bones.
void SkeletonJsonReader::readBoneTimelines(SkeletonAnimation& anim, const Json& bones) {
    for (auto b = objectOf(bones, "animated bones").MemberBegin(); b != bones.MemberEnd(); ++b) {
        int bone = data_.findBone(b->name.GetString());
        // An unknown bone rejects the file, whereas an unsupported timeline kind is merely
        // skipped.
        if (bone < 0) {
            throw BadSkeleton{"animation " + anim.name + " names an unknown bone " + b->name.GetString()};
        }
        for (auto tl = objectOf(b->value, "a bone timeline").MemberBegin(); tl != b->value.MemberEnd();
             ++tl) {
            std::string_view kind = tl->name.GetString();
            BoneTimeline timeline;
            timeline.bone = bone;
            float fallback = 0;
            if (kind == "rotate") {
                timeline.kind = BoneTimeline::Kind::Rotate;
            } else if (kind == "translate") {
                timeline.kind = BoneTimeline::Kind::Translate;
            } else if (kind == "scale") {
                timeline.kind = BoneTimeline::Kind::Scale;
                // A scale key that leaves out an axis means unchanged, which is 1; a fallback of 0
                // would collapse the bone along that axis.
                fallback = 1;
            } else {
                skipped_.insert("bone " + std::string(kind) + " timelines");
                continue;
            }
            // Translation is a length and follows the load scale: at scale 0.5 an x of 10 becomes
            // 5, while a scale key of 2 stays 2.
            float unit = timeline.kind == BoneTimeline::Kind::Translate ? scale_ : 1;
            for (const Json& k : arrayOf(tl->value, "a timeline").GetArray()) {
                objectOf(k, "a key");
                BoneTimeline::Key key;
                key.time = number(k, "time", 0);
                if (timeline.kind == BoneTimeline::Kind::Rotate) {
                    // "angle" wins over "value" when both are present. The inner call runs first
                    // in either case, so a "value" that is not a number rejects the file even
                    // beside a good "angle".
                    key.x = number(k, "angle", number(k, "value", 0));
                } else {
                    key.x = number(k, "x", fallback) * unit;
                    key.y = number(k, "y", fallback) * unit;
                }
                key.curve = curve(k);
                noteTime(anim, key.time);
                timeline.keys.push_back(key);
            }
            sortKeys(timeline.keys);
            // An empty key array still adds a timeline, one without keys.
            anim.bones.push_back(std::move(timeline));
        }
    }
}

// Follows the pattern of readBoneTimelines(), but passes the keys to one reader per kind because
// attachment and colour keys hold different data.
void SkeletonJsonReader::readSlotTimelines(SkeletonAnimation& anim, const Json& slots) {
    for (auto s = objectOf(slots, "animated slots").MemberBegin(); s != slots.MemberEnd(); ++s) {
        int slot = data_.findSlot(s->name.GetString());
        if (slot < 0) {
            throw BadSkeleton{"animation " + anim.name + " names an unknown slot " + s->name.GetString()};
        }
        for (auto tl = objectOf(s->value, "a slot timeline").MemberBegin(); tl != s->value.MemberEnd();
             ++tl) {
            std::string_view kind = tl->name.GetString();
            if (kind == "attachment") {
                // The animation is passed along just so that the reader can extend its duration;
                // the finished timeline is added here.
                anim.attachments.push_back(readAttachmentTimeline(anim, slot, tl->value));
            } else if (kind == "color" || kind == "rgba") {
                anim.colors.push_back(readColorTimeline(anim, slot, tl->value));
            } else {
                skipped_.insert("slot " + std::string(kind) + " timelines");
            }
        }
    }
}

AttachmentTimeline SkeletonJsonReader::readAttachmentTimeline(SkeletonAnimation& anim, int slot,
                                                              const Json& keys) {
    AttachmentTimeline timeline;
    timeline.slot = slot;
    for (const Json& k : arrayOf(keys, "a timeline").GetArray()) {
        objectOf(k, "a key");
        AttachmentTimeline::Key key;
        key.time = number(k, "time", 0);
        // A null or missing name is stored as an empty string. The name is not checked against the
        // skin, so a key may name an attachment that was skipped or has no region.
        key.attachment = text(k, "name");
        noteTime(anim, key.time);
        timeline.keys.push_back(std::move(key));
    }
    sortKeys(timeline.keys);
    return timeline;
}

ColorTimeline SkeletonJsonReader::readColorTimeline(SkeletonAnimation& anim, int slot, const Json& keys) {
    ColorTimeline timeline;
    timeline.slot = slot;
    for (const Json& k : arrayOf(keys, "a timeline").GetArray()) {
        objectOf(k, "a key");
        ColorTimeline::Key key;
        key.time = number(k, "time", 0);
        // Unlike a slot, a colour key must have a colour: a missing one gives an empty string,
        // which parseColor() refuses along with the whole file. Six digits give an alpha of 1.
        parseColor(text(k, "color"), key.rgba);
        key.curve = curve(k);
        noteTime(anim, key.time);
        timeline.keys.push_back(key);
    }
    sortKeys(timeline.keys);
    return timeline;
}

// A missing curve means linear. "stepped" is the one other form that is kept, and any further
// form, such as an array of control points, is noted and treated as linear so that the animation
// still plays.
CurveType SkeletonJsonReader::curve(const Json& key) {
    auto it = key.FindMember("curve");
    if (it == key.MemberEnd()) {
        return CurveType::Linear;
    }
    if (it->value.IsString() && std::string_view(it->value.GetString()) == "stepped") {
        return CurveType::Stepped;
    }
    if (!(it->value.IsString() && std::string_view(it->value.GetString()) == "linear")) {
        skipped_.insert("bezier curves (played linearly)");
    }
    return CurveType::Linear;
}

// Does all the geometry once, at load: the corners are stored in the bone's space with the
// attachment's own offset, rotation and scale applied, and the texture coordinates as fractions of
// the page. Drawing then needs neither the atlas region nor these JSON values.
RegionAttachment SkeletonJsonReader::attachment(const std::string& name, const Json& obj) {
    RegionAttachment a;
    // The name stays the key from the skin even when "path" points to another image, because
    // findAttachment() compares this name.
    a.name = name;
    std::string path = text(obj, "path");
    // The image is looked up by "path", then by "name", then by the skin key; the first one that
    // is not empty decides, with no second try if the atlas lacks it.
    if (path.empty()) {
        path = text(obj, "name");
    }
    if (path.empty()) {
        path = name;
    }
    const SkeletonAtlasRegion* region = atlas_.findRegion(path);
    if (region == nullptr) {
        missingRegions_.insert(path);
        return a;
    }
    // Stored as an index rather than a pointer because the atlas is a local of loadShared() and is
    // gone once loading ends.
    a.region = static_cast<int>(region - atlas_.regions().data());
    a.page = region->page;
    float c[4] = {1, 1, 1, 1};
    if (std::string hex = text(obj, "color"); !hex.empty()) {
        parseColor(hex, c);
    }
    a.color = toColor4B(c);

    float x = number(obj, "x", 0) * scale_, y = number(obj, "y", 0) * scale_;
    float rotation = number(obj, "rotation", 0) * kDegToRad;
    float sx = number(obj, "scaleX", 1), sy = number(obj, "scaleY", 1);
    // The default size is the untrimmed one: an original width of 100 at scale 0.5 gives w = 50.
    // Using the packed width would stretch a trimmed image over the wrong area.
    float w = number(obj, "width", static_cast<float>(region->originalWidth)) * scale_;
    float h = number(obj, "height", static_cast<float>(region->originalHeight)) * scale_;

    // The packed part of the image inside the attachment's rectangle, which
    // is centred on the attachment's origin.
    float perPixelX = region->originalWidth > 0 ? w / static_cast<float>(region->originalWidth) : 0;
    // An original size of zero gives 0 here instead of a division by zero, and the packed quad
    // collapses along that axis.
    float perPixelY = region->originalHeight > 0 ? h / static_cast<float>(region->originalHeight) : 0;
    // With w = 50, an original width of 100, offset 10 and packed width 60, perPixelX is 0.5, x0
    // is -25 + 5 = -20 and x1 is -20 + 30 = 10. The transparent margins that were trimmed away are
    // thus left out of the quad.
    float x0 = -w / 2 + static_cast<float>(region->offsetX) * perPixelX;
    float y0 = -h / 2 + static_cast<float>(region->offsetY) * perPixelY;
    float x1 = x0 + static_cast<float>(region->width) * perPixelX;
    float y1 = y0 + static_cast<float>(region->height) * perPixelY;
    float cs = std::cos(rotation), sn = std::sin(rotation);
    // Bottom-left, bottom-right, top-right, top-left. The two texture tables below and the
    // triangle indices in SkeletonNode::draw() use this same order, so all of them must change
    // together.
    Vec2 local[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    // The full rectangle before trimming, kept beside the packed one and put through the same
    // transform.
    Vec2 whole[4] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
    auto toBone = [&](Vec2 p) {
        // Scale comes first, then rotation, then the offset. The point (10, 0) with sx 2, a
        // rotation of 90 degrees and an offset of (5, 0) becomes (20, 0), then (0, 20), then (5,
        // 20).
        float lx = p.x * sx, ly = p.y * sy;
        return Vec2{x + lx * cs - ly * sn, y + lx * sn + ly * cs};
    };
    for (int i = 0; i < 4; ++i) {
        a.corners[i] = toBone(local[i]);
        a.wholeCorners[i] = toBone(whole[i]);
    }

    // SkeletonAtlasData::parse() set the page index and made sure that the page size is positive,
    // so neither the lookup nor the divisions below need a test.
    const SkeletonAtlasPage& page = atlas_.pages()[static_cast<size_t>(region->page)];
    float pw = static_cast<float>(page.width), ph = static_cast<float>(page.height);
    float rx = static_cast<float>(region->x), ry = static_cast<float>(region->y);
    float rw = static_cast<float>(region->width), rh = static_cast<float>(region->height);
    // Corner positions inside the stored rectangle (0..1, y down): bottom-left,
    // bottom-right, top-right, top-left of the upright image.
    static constexpr float kUpright[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    // Turned 90 degrees counter-clockwise the image's top edge runs down its left side.
    static constexpr float kRotated[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    const auto& table = region->rotated ? kRotated : kUpright;
    // A rotated region takes up its height across the page and its width down it, so the sides
    // swap along with the table.
    float storedW = region->rotated ? rh : rw, storedH = region->rotated ? rw : rh;
    for (int i = 0; i < 4; ++i) {
        // For a rotated 30 by 50 region at (10, 20) on a 100 by 200 page, the stored size is 50 by
        // 30. The bottom-left corner, table entry (1, 1), lands at (60 / 100, 50 / 200) = (0.6,
        // 0.25).
        a.uvs[i] = {(rx + table[i][0] * storedW) / pw, (ry + table[i][1] * storedH) / ph};
    }
    return a;
}

// Builds a line such as "skeleton hero.json: skipped blend modes, bone shear; no atlas region for
// hat". Either half is left out when its set is empty.
std::string SkeletonJsonReader::skippedLine(std::string_view source) const {
    if (skipped_.empty() && missingRegions_.empty()) {
        return {};
    }
    std::string line = "skeleton " + std::string(source) + ":";
    if (!skipped_.empty()) {
        line += " skipped";
        const char* sep = " ";
        for (const std::string& s : skipped_) {
            line += sep + s;
            sep = ", ";
        }
        line += ";";
    }
    if (!missingRegions_.empty()) {
        line += " no atlas region for";
        const char* sep = " ";
        for (const std::string& s : missingRegions_) {
            line += sep + s;
            sep = ", ";
        }
    }
    return line;
}

// Also used while the file is being read, when it sees just the bones added so far.
int SkeletonData::findBone(std::string_view name) const {
    return indexByName(bones_, name);
}
int SkeletonData::findSlot(std::string_view name) const {
    return indexByName(slots_, name);
}

// The pointer leads into animations_ and is good as long as this SkeletonData is alive and not
// moved or changed. Null means that there is no such name.
const SkeletonAnimation* SkeletonData::findAnimation(std::string_view name) const {
    int i = indexByName(animations_, name);
    return i < 0 ? nullptr : &animations_[static_cast<size_t>(i)];
}

// Both slot and name must match, because two slots may each have an attachment of the same name.
// Null covers names that were skipped at load as well as unknown ones.
const RegionAttachment* SkeletonData::findAttachment(int slot, std::string_view name) const {
    for (const SkinEntry& e : skin_) {
        if (e.slot == slot && e.attachment.name == name) {
            return &e.attachment;
        }
    }
    return nullptr;
}

std::optional<SkeletonData> SkeletonData::parse(std::string_view json, const SkeletonAtlasData& atlas,
                                                float scale, std::string_view source) {
    // Must run before the parser, which by default recurses for each level of nesting and could
    // exhaust the stack on deeply nested input.
    if (!jsonDepthWithin(json)) {
        logWarning("skeleton " + std::string(source) + ": nested too deeply");
        return std::nullopt;
    }
    rapidjson::Document doc;
    // The length is passed because a string_view need not end in a zero character.
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError()) {
        logWarning("skeleton " + std::string(source) + ": bad JSON at offset " +
                   std::to_string(doc.GetErrorOffset()) + ": " +
                   rapidjson::GetParseError_En(doc.GetParseError()));
        return std::nullopt;
    }

    SkeletonData data;
    // Kept in the result so that the page files can still be listed from the data once the atlas
    // is gone.
    data.pages_ = atlas.pages();
    SkeletonJsonReader reader(data, atlas, scale);
    try {
        // doc must stay alive for this whole call, since the reader works on references into it.
        reader.read(doc);
    } catch (const BadSkeleton& bad) {
        logWarning("skeleton " + std::string(source) + ": " + bad.why);
        return std::nullopt;
    }
    // Skipped features are a warning and not a failure: the skeleton is still returned.
    if (std::string line = reader.skippedLine(source); !line.empty()) {
        logWarning(line);
    }
    return data;
}

} // namespace engine
