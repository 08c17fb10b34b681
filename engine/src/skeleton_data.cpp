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

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// Thrown inside the reader for data that makes the whole file unusable; turned
// into one log line and an empty result by parse().
struct BadSkeleton {
    std::string why;
};

// A missing key gives the fallback, but a value of another type, null included, throws BadSkeleton
// and so rejects the whole file.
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

// Missing, null and "" all come back as an empty string, so callers cannot tell them apart and
// treat empty as "not given".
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

// Returns its argument so that the check can sit inside a loop header or a call. It has to come
// before FindMember or MemberBegin, which RapidJSON permits on objects alone.
const Json& objectOf(const Json& value, const std::string& what) {
    if (!value.IsObject()) {
        throw BadSkeleton{what + " is not an object"};
    }
    return value;
}

// The array counterpart of objectOf(), needed before GetArray().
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
    // Six digits run the loop three times and leave this alpha in place; eight digits overwrite
    // it.
    out[3] = 1;
    // "ff8000" gives 255/255 = 1, 128/255 = about 0.502 and 0, with alpha 1.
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
            // The first digit is the high one: "80" becomes 8 * 16 + 0 = 128.
            v = v * 16 + d;
        }
        out[i] = static_cast<float>(v) / 255.0f;
    }
}

Color4B toColor4B(const float c[4]) {
    // Rounding instead of truncating brings a byte that went through parseColor() back unchanged:
    // 128/255 * 255 may land just under 128.
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return {byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3])};
}

// Carries what the parsing steps share: the atlas, the scale and notes on what was left out.
// Unsupported features and absent regions are noted here and do not stop the parse; malformed data
// throws BadSkeleton instead.
class Reader {
public:
    Reader(const AtlasData& atlas, float scale) : atlas_(atlas), scale_(scale) {}

    // A set, so a feature used a thousand times is reported once, and the names come out sorted.
    std::set<std::string> skipped;
    // Holds the paths that were looked up, which can differ from the attachment names.
    std::set<std::string> missingRegions;

    // A missing "curve" and the string "linear" are both plain linear. Other values, such as an
    // array or a number, are noted and played linearly as well.
    CurveType curve(const Json& key) {
        auto it = key.FindMember("curve");
        if (it == key.MemberEnd()) {
            return CurveType::Linear;
        }
        if (it->value.IsString() && std::string_view(it->value.GetString()) == "stepped") {
            return CurveType::Stepped;
        }
        if (!(it->value.IsString() && std::string_view(it->value.GetString()) == "linear")) {
            skipped.insert("bezier curves (played linearly)");
        }
        return CurveType::Linear;
    }

    // Works out the four corners and texture coordinates once, at load time, so they are fixed
    // relative to the bone. If the atlas lacks the image, the result returns early without a
    // region index, and parse() drops it by testing region >= 0.
    RegionAttachment attachment(const std::string& name, const Json& obj) {
        RegionAttachment a;
        a.name = name;
        // The image is looked up by "path", then by "name", then by the key in the skin. a.name
        // stays the skin key in all three cases, because findAttachment() compares against that.
        std::string path = text(obj, "path");
        if (path.empty()) {
            path = text(obj, "name");
        }
        if (path.empty()) {
            path = name;
        }
        const AtlasRegion* region = atlas_.findRegion(path);
        if (region == nullptr) {
            missingRegions.insert(path);
            return a;
        }
        // findRegion() returns a pointer into the atlas's region vector, so the difference is the
        // region's index.
        a.region = static_cast<int>(region - atlas_.regions().data());
        a.page = region->page;
        float c[4] = {1, 1, 1, 1};
        if (std::string hex = text(obj, "color"); !hex.empty()) {
            parseColor(hex, c);
        }
        a.color = toColor4B(c);

        // Lengths are scaled, while rotation, scaleX and scaleY are not: they are an angle and
        // ratios.
        float x = number(obj, "x", 0) * scale_, y = number(obj, "y", 0) * scale_;
        float rotation = number(obj, "rotation", 0) * kDegToRad;
        float sx = number(obj, "scaleX", 1), sy = number(obj, "scaleY", 1);
        // The size defaults to the untrimmed image: an original width of 40 with a scale of 0.5
        // gives w = 20.
        float w = number(obj, "width", static_cast<float>(region->originalWidth)) * scale_;
        float h = number(obj, "height", static_cast<float>(region->originalHeight)) * scale_;

        // The packed part of the image inside the attachment's rectangle, which
        // is centred on the attachment's origin.
        float perPixelX = region->originalWidth > 0 ? w / static_cast<float>(region->originalWidth) : 0;
        // Units per original pixel; the test avoids dividing by zero. Horizontally, with an
        // original width of 100, w = 50, offsetX = 10 and a packed width of 60, one pixel is 0.5
        // units, so x0 = -25 + 5 = -20 and x1 = -20 + 30 = 10.
        float perPixelY = region->originalHeight > 0 ? h / static_cast<float>(region->originalHeight) : 0;
        float x0 = -w / 2 + static_cast<float>(region->offsetX) * perPixelX;
        float y0 = -h / 2 + static_cast<float>(region->offsetY) * perPixelY;
        float x1 = x0 + static_cast<float>(region->width) * perPixelX;
        float y1 = y0 + static_cast<float>(region->height) * perPixelY;
        float cs = std::cos(rotation), sn = std::sin(rotation);
        // Bottom-left, bottom-right, top-right, top-left with y up. The texture tables below use
        // the same order, so a change to one needs the same change to the other.
        Vec2 local[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (int i = 0; i < 4; ++i) {
            // Scale first, then rotate, then move. With x = 5, y = 0 and a rotation of 90 degrees,
            // the corner (10, 0) goes to (0, 10) and ends at (5, 10).
            float lx = local[i].x * sx, ly = local[i].y * sy;
            a.corners[i] = {x + lx * cs - ly * sn, y + lx * sn + ly * cs};
        }

        const AtlasPage& page = atlas_.pages()[static_cast<size_t>(region->page)];
        // AtlasData::parse() refuses pages without a positive size, so the divisions below have a
        // nonzero divisor.
        float pw = static_cast<float>(page.width), ph = static_cast<float>(page.height);
        float rx = static_cast<float>(region->x), ry = static_cast<float>(region->y);
        float rw = static_cast<float>(region->width), rh = static_cast<float>(region->height);
        // Corner positions inside the stored rectangle (0..1, y down): bottom-left,
        // bottom-right, top-right, top-left of the upright image.
        static constexpr float kUpright[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        // Turned 90 degrees counter-clockwise the image's top edge runs down its left side.
        static constexpr float kRotated[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
        const auto& table = region->rotated ? kRotated : kUpright;
        // A rotated region is stored on its side, so its sides swap. For x 2, y 4, width 30,
        // height 10 the stored rectangle is 10 by 30, and the bottom-left corner, table entry {1,
        // 1}, lands on pixel (12, 34) before the division by the page size.
        float storedW = region->rotated ? rh : rw, storedH = region->rotated ? rw : rh;
        for (int i = 0; i < 4; ++i) {
            a.uvs[i] = {(rx + table[i][0] * storedW) / pw, (ry + table[i][1] * storedH) / ph};
        }
        return a;
    }

    // A reference, so the atlas must outlive the reader; parse() keeps both within one call.
    const AtlasData& atlas_;
    float scale_;
};

// Returns the first match, or -1 for none. The position serves as the link between bones, slots
// and timelines, so these vectors must not be reordered once something refers to them.
int indexByName(const auto& items, std::string_view name) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Stable, so keys with the same time keep their order from the file.
template <typename Key> void sortKeys(std::vector<Key>& keys) {
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

} // namespace

// parse() also calls this while bones_ is still growing, and then it sees just the bones read so
// far.
int SkeletonData::findBone(std::string_view name) const {
    return indexByName(bones_, name);
}
int SkeletonData::findSlot(std::string_view name) const {
    return indexByName(slots_, name);
}

// The pointer leads into animations_ and is good as long as that vector is neither changed nor
// destroyed.
const Animation* SkeletonData::findAnimation(std::string_view name) const {
    int i = indexByName(animations_, name);
    return i < 0 ? nullptr : &animations_[static_cast<size_t>(i)];
}

// Both parts must match, because different slots may use the same attachment name.
const RegionAttachment* SkeletonData::findAttachment(int slot, std::string_view name) const {
    for (const SkinEntry& e : skin_) {
        if (e.slot == slot && e.attachment.name == name) {
            return &e.attachment;
        }
    }
    return nullptr;
}

// Reads bones, slots, the default skin and animations in that order, whatever their order in the
// file, because later sections refer to earlier ones by index. Malformed data or a reference to an
// unknown bone or slot gives an empty result; unsupported features merely lead to a warning.
std::optional<SkeletonData> SkeletonData::parse(std::string_view json, const AtlasData& atlas, float scale,
                                                std::string_view source) {
    // Needed ahead of Parse, which recurses with the nesting of the text.
    if (!jsonDepthWithin(json)) {
        logWarning("skeleton " + std::string(source) + ": nested too deeply");
        return std::nullopt;
    }
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError()) {
        logWarning("skeleton " + std::string(source) + ": bad JSON at offset " +
                   std::to_string(doc.GetErrorOffset()) + ": " +
                   rapidjson::GetParseError_En(doc.GetParseError()));
        return std::nullopt;
    }

    SkeletonData data;
    // Attachments store a page index taken from the atlas, so the page list travels with the
    // skeleton.
    data.pages_ = atlas.pages();
    Reader reader(atlas, scale);
    try {
        const Json& root = objectOf(doc, "the file");
        // Unknown sections are noted here; the known ones are fetched by name further down.
        for (auto it = root.MemberBegin(); it != root.MemberEnd(); ++it) {
            std::string_view key = it->name.GetString();
            if (key != "skeleton" && key != "bones" && key != "slots" && key != "skins" &&
                key != "animations") {
                reader.skipped.insert(std::string(key));
            }
        }

        // A missing section is no error and leaves the list empty. The same holds for slots, skins
        // and animations.
        if (auto it = root.FindMember("bones"); it != root.MemberEnd()) {
            for (const Json& b : arrayOf(it->value, "\"bones\"").GetArray()) {
                objectOf(b, "a bone");
                BoneData bone;
                bone.name = text(b, "name");
                if (bone.name.empty()) {
                    throw BadSkeleton{"a bone has no name"};
                }
                if (std::string parent = text(b, "parent"); !parent.empty()) {
                    // Searches the bones already stored, so a parent has to come first, and a bone
                    // naming itself fails too. A parent's index is therefore lower than its
                    // child's, and one pass in index order meets parents before children.
                    bone.parent = data.findBone(parent);
                    if (bone.parent < 0) {
                        throw BadSkeleton{"bone " + bone.name + " comes before its parent " + parent};
                    }
                }
                bone.x = number(b, "x", 0) * scale;
                bone.y = number(b, "y", 0) * scale;
                // Stays in degrees, unlike an attachment's rotation, which is converted to radians
                // for its corners.
                bone.rotation = number(b, "rotation", 0);
                bone.scaleX = number(b, "scaleX", 1);
                bone.scaleY = number(b, "scaleY", 1);
                // Explicit zeros are not noted, since they change nothing.
                if (number(b, "shearX", 0) != 0 || number(b, "shearY", 0) != 0) {
                    reader.skipped.insert("bone shear");
                }
                std::string inherit = text(b, "transform");
                if (!inherit.empty() && inherit != "normal") {
                    reader.skipped.insert("bone transform modes");
                }
                data.bones_.push_back(std::move(bone));
            }
        }

        if (auto it = root.FindMember("slots"); it != root.MemberEnd()) {
            for (const Json& s : arrayOf(it->value, "\"slots\"").GetArray()) {
                objectOf(s, "a slot");
                SlotData slot;
                slot.name = text(s, "name");
                std::string bone = text(s, "bone");
                // Bones without a name were refused above, so a missing "bone" finds nothing and
                // ends in the error below.
                slot.bone = data.findBone(bone);
                if (slot.name.empty() || slot.bone < 0) {
                    throw BadSkeleton{"slot \"" + slot.name + "\" has no bone \"" + bone + "\""};
                }
                // Kept as a name and not checked against the skin, which is read later; it may be
                // empty.
                slot.attachment = text(s, "attachment");
                float c[4] = {1, 1, 1, 1};
                if (std::string hex = text(s, "color"); !hex.empty()) {
                    parseColor(hex, c);
                }
                slot.color = toColor4B(c);
                // Presence is enough for a note; the value itself is not read.
                if (s.HasMember("dark")) {
                    reader.skipped.insert("two-colour tinting");
                }
                std::string blend = text(s, "blend");
                if (!blend.empty() && blend != "normal") {
                    reader.skipped.insert("blend modes");
                }
                data.slots_.push_back(std::move(slot));
            }
        }

        // The default skin: {"default": {...}} or [{"name": "default", "attachments": {...}}].
        const Json* defaultSkin = nullptr;
        if (auto it = root.FindMember("skins"); it != root.MemberEnd()) {
            // The array form names each skin inside its object, while the object form uses the
            // member name. Both end with defaultSkin pointing at the same kind of object: slot
            // names mapped to attachments.
            if (it->value.IsArray()) {
                for (const Json& skin : it->value.GetArray()) {
                    objectOf(skin, "a skin");
                    if (text(skin, "name") == "default") {
                        auto att = skin.FindMember("attachments");
                        // A default skin without "attachments" is accepted and yields none.
                        defaultSkin = att != skin.MemberEnd() ? &att->value : nullptr;
                    } else {
                        reader.skipped.insert("skins other than the default");
                    }
                }
            } else {
                // objectOf() also rejects a "skins" value that is neither an array nor an object.
                for (auto s = objectOf(it->value, "\"skins\"").MemberBegin(); s != it->value.MemberEnd();
                     ++s) {
                    if (std::string_view(s->name.GetString()) == "default") {
                        defaultSkin = &s->value;
                    } else {
                        reader.skipped.insert("skins other than the default");
                    }
                }
            }
        }
        // defaultSkin points into `doc`, which has to stay alive and unmoved until this block is
        // done.
        if (defaultSkin != nullptr) {
            for (auto s = objectOf(*defaultSkin, "the default skin").MemberBegin();
                 s != defaultSkin->MemberEnd(); ++s) {
                std::string slotName = s->name.GetString();
                int slot = data.findSlot(slotName);
                if (slot < 0) {
                    // An unknown slot rejects the file, whereas a missing atlas region further
                    // down costs one attachment.
                    throw BadSkeleton{"the skin names an unknown slot " + slotName};
                }
                for (auto a = objectOf(s->value, "skin slot " + slotName).MemberBegin();
                     a != s->value.MemberEnd(); ++a) {
                    const Json& obj = objectOf(a->value, "attachment " + std::string(a->name.GetString()));
                    std::string type = text(obj, "type");
                    // A missing type means "region". Other types are noted by name and skipped
                    // before their fields are read.
                    if (!type.empty() && type != "region") {
                        reader.skipped.insert(type + " attachments");
                        continue;
                    }
                    RegionAttachment att = reader.attachment(a->name.GetString(), obj);
                    // Attachments without an atlas region are left out, so findAttachment()
                    // returns null for them; their paths are already in missingRegions.
                    if (att.region >= 0) {
                        data.skin_.push_back({slot, std::move(att)});
                    }
                }
            }
        }

        if (auto it = root.FindMember("animations"); it != root.MemberEnd()) {
            for (auto a = objectOf(it->value, "\"animations\"").MemberBegin(); a != it->value.MemberEnd();
                 ++a) {
                Animation anim;
                anim.name = a->name.GetString();
                const Json& body = objectOf(a->value, "animation " + anim.name);
                // The duration is the latest key time over the timelines that are read. It takes
                // the maximum, so unsorted keys at 0.5, 2 and 1.2 still give 2. Skipped timelines
                // do not lengthen it.
                auto noteTime = [&anim](float t) { anim.duration = std::max(anim.duration, t); };
                for (auto part = body.MemberBegin(); part != body.MemberEnd(); ++part) {
                    std::string_view partName = part->name.GetString();
                    if (partName == "bones") {
                        for (auto b = objectOf(part->value, "animated bones").MemberBegin();
                             b != part->value.MemberEnd(); ++b) {
                            int bone = data.findBone(b->name.GetString());
                            if (bone < 0) {
                                throw BadSkeleton{"animation " + anim.name + " names an unknown bone " +
                                                  b->name.GetString()};
                            }
                            for (auto tl = objectOf(b->value, "a bone timeline").MemberBegin();
                                 tl != b->value.MemberEnd(); ++tl) {
                                std::string_view kind = tl->name.GetString();
                                BoneTimeline timeline;
                                timeline.bone = bone;
                                // The value that changes nothing: 0 for a translation, 1 for a
                                // scale. It fills in for a missing "x" or "y".
                                float fallback = 0;
                                if (kind == "rotate") {
                                    timeline.kind = BoneTimeline::Kind::Rotate;
                                } else if (kind == "translate") {
                                    timeline.kind = BoneTimeline::Kind::Translate;
                                } else if (kind == "scale") {
                                    timeline.kind = BoneTimeline::Kind::Scale;
                                    fallback = 1;
                                } else {
                                    // Leaves before the keys are looked at, so an unsupported
                                    // timeline is neither checked nor stored.
                                    reader.skipped.insert("bone " + std::string(kind) + " timelines");
                                    continue;
                                }
                                // An empty array still produces a timeline, one with no keys, so
                                // code that plays timelines has to expect that.
                                for (const Json& k : arrayOf(tl->value, "a timeline").GetArray()) {
                                    objectOf(k, "a key");
                                    BoneTimeline::Key key;
                                    key.time = number(k, "time", 0);
                                    if (timeline.kind == BoneTimeline::Kind::Rotate) {
                                        // Two spellings are accepted, and "angle" wins if both are
                                        // present. The inner call runs first, so a "value" that is
                                        // not a number is refused even beside a valid "angle".
                                        key.x = number(k, "angle", number(k, "value", 0));
                                    } else {
                                        // A translation is a length and follows the skeleton's
                                        // scale; a scale factor is a ratio and must not.
                                        float unit =
                                            timeline.kind == BoneTimeline::Kind::Translate ? scale : 1;
                                        key.x = number(k, "x", fallback) * unit;
                                        key.y = number(k, "y", fallback) * unit;
                                    }
                                    key.curve = reader.curve(k);
                                    noteTime(key.time);
                                    timeline.keys.push_back(key);
                                }
                                // The file may list keys in a different order; after this they run
                                // forward in time.
                                sortKeys(timeline.keys);
                                anim.bones.push_back(std::move(timeline));
                            }
                        }
                    } else if (partName == "slots") {
                        for (auto s = objectOf(part->value, "animated slots").MemberBegin();
                             s != part->value.MemberEnd(); ++s) {
                            int slot = data.findSlot(s->name.GetString());
                            if (slot < 0) {
                                throw BadSkeleton{"animation " + anim.name + " names an unknown slot " +
                                                  s->name.GetString()};
                            }
                            for (auto tl = objectOf(s->value, "a slot timeline").MemberBegin();
                                 tl != s->value.MemberEnd(); ++tl) {
                                std::string_view kind = tl->name.GetString();
                                if (kind == "attachment") {
                                    AttachmentTimeline timeline;
                                    timeline.slot = slot;
                                    for (const Json& k : arrayOf(tl->value, "a timeline").GetArray()) {
                                        objectOf(k, "a key");
                                        AttachmentTimeline::Key key;
                                        key.time = number(k, "time", 0);
                                        // text() turns a null or missing name into an empty
                                        // string, so such a key carries no attachment name and is
                                        // still valid.
                                        key.attachment = text(k, "name");
                                        noteTime(key.time);
                                        timeline.keys.push_back(std::move(key));
                                    }
                                    sortKeys(timeline.keys);
                                    anim.attachments.push_back(std::move(timeline));
                                } else if (kind == "color" || kind == "rgba") {
                                    ColorTimeline timeline;
                                    timeline.slot = slot;
                                    for (const Json& k : arrayOf(tl->value, "a timeline").GetArray()) {
                                        objectOf(k, "a key");
                                        ColorTimeline::Key key;
                                        key.time = number(k, "time", 0);
                                        // The colour is required here: a missing one arrives as an
                                        // empty string, which parseColor() refuses. For slots and
                                        // attachments a missing colour means opaque white.
                                        parseColor(text(k, "color"), key.rgba);
                                        key.curve = reader.curve(k);
                                        noteTime(key.time);
                                        timeline.keys.push_back(key);
                                    }
                                    sortKeys(timeline.keys);
                                    anim.colors.push_back(std::move(timeline));
                                } else {
                                    // Noted and passed over; the slot's other timelines are still
                                    // read.
                                    reader.skipped.insert("slot " + std::string(kind) + " timelines");
                                }
                            }
                        }
                    } else {
                        // Groups other than bones and slots are noted without looking at their
                        // contents.
                        reader.skipped.insert("animation " + std::string(partName));
                    }
                }
                data.animations_.push_back(std::move(anim));
            }
        }
    } catch (const BadSkeleton& bad) {
        // Whatever was stored in `data` so far is discarded, and the notes in `reader` go
        // unlogged, so a rejected file gives a single line with the reason.
        logWarning("skeleton " + std::string(source) + ": " + bad.why);
        return std::nullopt;
    }

    // Gathers the notes into one warning, for example "skeleton hero: skipped blend modes, bone
    // shear; no atlas region for arm". The skeleton is returned all the same.
    if (!reader.skipped.empty() || !reader.missingRegions.empty()) {
        std::string line = "skeleton " + std::string(source) + ":";
        if (!reader.skipped.empty()) {
            line += " skipped";
            // Starts as a blank and becomes a comma after the first name, so no comma leads or
            // trails the list.
            const char* sep = " ";
            for (const std::string& s : reader.skipped) {
                line += sep + s;
                sep = ", ";
            }
            line += ";";
        }
        if (!reader.missingRegions.empty()) {
            line += " no atlas region for";
            const char* sep = " ";
            for (const std::string& s : reader.missingRegions) {
                line += sep + s;
                sep = ", ";
            }
        }
        logWarning(line);
    }
    return data;
}

} // namespace engine
