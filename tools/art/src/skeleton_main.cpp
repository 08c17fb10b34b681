// Builds a skeleton (NAME.json), its texture atlas (NAME.atlas) and page (NAME.png) from a compact
// description.
//
//   art_skeleton DESCRIPTION.skel OUT_DIR [--font FILE]...
//
// The description is plain text, one statement a line, "#" starts a comment; numbers use y up:
//   skeleton NAME                          the file base name; it may hold spaces
//   part NAME FILE.svg                    an image, rendered from the SVG beside the description
//   bone NAME [parent=P] [x= y= rot= sx= sy= len=]
//   slot NAME bone=B [attachment=A] [color=RRGGBBAA]        in draw order, back to front
//   skin SLOT ATTACHMENT [part=P] [x= y= rot= sx= sy=]      a region attachment showing part P (default:
//   ATTACHMENT) anim NAME                              starts an animation; the timelines below belong to it:
//   rotate BONE T=ANGLE ...                 translate BONE T=X,Y ...      scale BONE T=X,Y ...
//   attach SLOT T=ATTACHMENT|- ...          color SLOT T=RRGGBBAA ...
// A key written "T!=V" holds its value until the next key (stepped) instead of moving linearly.
#include "art_image.h"
#include "art_pack.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns a line-based description into three matching files: a page of packed pictures, an atlas
// saying where each part sits on it, and the skeleton JSON. The text is first read into one
// Description, where names serve as references and are looked up again later. The parts are then
// rendered, trimmed and packed, the setup-pose bounds are worked out, and the JSON is built in
// memory. The files are written last, so a bad name or value leaves the output folder as it was.
// Parsing and animation writing share gError: they fill it and return false, and main prints it.
struct Bone {
    std::string name, parent;
    double x = 0, y = 0, rot = 0, sx = 1, sy = 1, len = 0;
};
// An empty attachment means the slot shows nothing in the setup pose, and the JSON then leaves the
// member out. color stays text because it is copied to the JSON as written; the default is opaque
// white.
struct Slot {
    std::string name, bone, attachment, color = "FFFFFFFF";
};
// One attachment of a slot. name is what slots and attach keys call it, part is the picture it
// shows; they differ when several attachments share one picture. x, y and rot are relative to the
// slot's bone and place the picture's centre, not a corner.
struct Region {
    std::string slot, name, part;
    double x = 0, y = 0, rot = 0, sx = 1, sy = 1;
};
// value stays text because its form depends on the timeline: one number for rotate, X,Y for
// translate and scale, a name or "-" for attach, hex digits for color. Numbers are read in
// writeAnimations, so a bad one is reported with the animation's name instead of a line number.
struct Key {
    double time = 0;
    bool stepped = false;
    std::string value;
};
struct Timeline {
    std::string kind, target; // kind: rotate translate scale attach color
    std::vector<Key> keys;
};
struct Animation {
    std::string name;
    std::vector<Timeline> timelines;
};
// file is relative to the description's folder. image and trim are still empty after parsing and
// are filled by main's render loop, so code that needs their sizes must run after that loop.
struct Part {
    std::string name, file;
    art::Image image;   // the whole picture, as the skeleton places it
    art::TrimRect trim; // its visible part, which is what the page holds
};

// The lists keep the order of the description, and that order carries meaning: parents stand
// before their children in bones, and slots are in draw order.
struct Description {
    std::string name;
    std::vector<Part> parts;
    std::vector<Bone> bones;
    std::vector<Slot> slots;
    std::vector<Region> regions;
    std::vector<Animation> animations;
};

// Text of the latest failure in parse or writeAnimations. Nothing clears it, so it has meaning
// only right after one of them has returned false.
std::string gError;

// The result is always false, so a parsing branch can record the message and leave in one
// statement.
bool fail(int line, const std::string& message) {
    gError = "line " + std::to_string(line) + ": " + message;
    return false;
}

// The whole text must be a number: strtod stops at the first character it cannot use, so "12px"
// leaves end on the 'p' and is refused. Empty text needs its own test, because end then already
// points at the closing zero. out is overwritten even on failure.
bool number(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0';
}

// Splits "k=v" options into a map; plain words are returned in order.
void options(const std::vector<std::string>& words, size_t from, std::map<std::string, std::string>& opts) {
    for (size_t i = from; i < words.size(); ++i) {
        // The first '=' splits the word, so a value may hold further ones. A word without '=' adds
        // nothing to the map, and a repeated key keeps its last value.
        const size_t eq = words[i].find('=');
        if (eq != std::string::npos) {
            opts[words[i].substr(0, eq)] = words[i].substr(eq + 1);
        }
    }
}

// A missing key counts as success and leaves out alone, so the default from the struct stands.
// False means the key was there with a bad number and the message is already set.
bool numberOption(const std::map<std::string, std::string>& opts, const char* key, double& out, int line) {
    auto it = opts.find(key);
    if (it == opts.end()) {
        return true;
    }
    if (!number(it->second, out)) {
        return fail(line, std::string("bad number for ") + key + ": " + it->second);
    }
    return true;
}

bool parse(const std::string& path, Description& d) {
    std::ifstream in(path);
    if (!in) {
        gError = "cannot read " + path;
        return false;
    }
    std::string raw;
    int line = 0;
    // Points into d.animations, whose elements can move when the vector grows. It stays valid
    // because the one place that grows it, the anim branch, sets it again straight after.
    Animation* anim = nullptr;
    while (std::getline(in, raw)) {
        ++line;
        // The comment is cut off before the words are split, so no value can hold a '#':
        // color=#FF0000FF would be read as an empty color.
        if (const size_t hash = raw.find('#'); hash != std::string::npos) {
            raw.erase(hash);
        }
        // Splitting on whitespace also drops the carriage return of CRLF line ends. Names and
        // paths cannot hold spaces for the same reason; the skeleton name is the exception and is
        // joined again below.
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string s; words >> s;) {
            w.push_back(s);
        }
        if (w.empty()) {
            continue;
        }
        std::map<std::string, std::string> opts;
        const std::string& op = w[0];
        if (op == "skeleton" && w.size() >= 2) {
            d.name = w[1];
            // The words are joined with single spaces, so a run of blanks in the description
            // becomes one.
            for (size_t i = 2; i < w.size(); ++i) {
                d.name += " " + w[i];
            }
        } else if (op == "part" && w.size() == 3) {
            d.parts.push_back({w[1], w[2], {}, {}});
        } else if (op == "bone" && w.size() >= 2) {
            Bone b;
            b.name = w[1];
            options(w, 2, opts);
            b.parent = opts.count("parent") ? opts["parent"] : "";
            if (!numberOption(opts, "x", b.x, line) || !numberOption(opts, "y", b.y, line) ||
                !numberOption(opts, "rot", b.rot, line) || !numberOption(opts, "sx", b.sx, line) ||
                !numberOption(opts, "sy", b.sy, line) || !numberOption(opts, "len", b.len, line)) {
                return false;
            }
            // With parents declared first, main can work out the world transforms in one pass. A
            // bone cannot be its own parent either, as it is not in the list yet when the parent
            // is looked up.
            if (!b.parent.empty() && std::none_of(d.bones.begin(), d.bones.end(),
                                                  [&](const Bone& o) { return o.name == b.parent; })) {
                return fail(line, "parent bone " + b.parent + " must be declared first");
            }
            d.bones.push_back(b);
        } else if (op == "slot" && w.size() >= 2) {
            Slot s;
            s.name = w[1];
            options(w, 2, opts);
            // A missing bone option yields an empty name here. No bone can be called that, since
            // split words are not empty, so the check below refuses the slot.
            s.bone = opts["bone"];
            s.attachment = opts.count("attachment") ? opts["attachment"] : "";
            if (opts.count("color")) {
                s.color = opts["color"];
            }
            if (std::none_of(d.bones.begin(), d.bones.end(),
                             [&](const Bone& b) { return b.name == s.bone; })) {
                return fail(line, "slot " + s.name + " on unknown bone " + s.bone);
            }
            d.slots.push_back(s);
        } else if (op == "skin" && w.size() >= 3) {
            Region r;
            r.slot = w[1];
            r.name = w[2];
            options(w, 3, opts);
            r.part = opts.count("part") ? opts["part"] : r.name;
            if (!numberOption(opts, "x", r.x, line) || !numberOption(opts, "y", r.y, line) ||
                !numberOption(opts, "rot", r.rot, line) || !numberOption(opts, "sx", r.sx, line) ||
                !numberOption(opts, "sy", r.sy, line)) {
                return false;
            }
            // This check is what lets main use partOf's pointer without a null test. The slot name
            // is not checked here, so a skin line may come before its slot; main looks for unknown
            // slots once the list is full.
            if (std::none_of(d.parts.begin(), d.parts.end(),
                             [&](const Part& p) { return p.name == r.part; })) {
                return fail(line, "unknown part " + r.part);
            }
            d.regions.push_back(r);
        } else if (op == "anim" && w.size() == 2) {
            d.animations.push_back({w[1], {}});
            anim = &d.animations.back();
        } else if ((op == "rotate" || op == "translate" || op == "scale" || op == "attach" ||
                    op == "color") &&
                   w.size() >= 3) {
            if (!anim) {
                return fail(line, op + " outside an animation");
            }
            Timeline t{op, w[1], {}};
            for (size_t i = 2; i < w.size(); ++i) {
                const size_t eq = w[i].find('=');
                if (eq == std::string::npos) {
                    return fail(line, "key " + w[i] + " needs TIME=VALUE");
                }
                Key k;
                std::string time = w[i].substr(0, eq);
                // For "0.5!=30" the '=' is at index 4, so time is "0.5!". Taking off the mark
                // leaves 0.5 for number to read, and the value is "30".
                if (!time.empty() && time.back() == '!') {
                    k.stepped = true;
                    time.pop_back();
                }
                if (!number(time, k.time)) {
                    return fail(line, "bad time " + time);
                }
                k.value = w[i].substr(eq + 1);
                // Equal times pass; a time smaller than the previous key's does not. The keys
                // therefore reach the JSON already sorted.
                if (!t.keys.empty() && k.time < t.keys.back().time) {
                    return fail(line, "key times must not go back");
                }
                t.keys.push_back(k);
            }
            anim->timelines.push_back(t);
        } else {
            // A known word with the wrong number of arguments ends up here too, such as a part
            // line without a file or a timeline without keys.
            return fail(line, "cannot read: " + raw);
        }
    }
    if (d.name.empty() || d.bones.empty()) {
        gError = path + ": needs a skeleton name and at least one bone";
        return false;
    }
    return true;
}

// 2D affine transform [a b tx; c d ty].
struct Affine {
    // The defaults form the identity, which maps a point to itself.
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    // The product applies o first and this one second, so a child goes on the right: parent *
    // child. The translation of o is rotated and scaled by this transform before tx and ty are
    // added.
    Affine operator*(const Affine& o) const {
        return {a * o.a + b * o.c, a * o.b + b * o.d,        c * o.a + d * o.c,
                c * o.b + d * o.d, a * o.tx + b * o.ty + tx, c * o.tx + d * o.ty + ty};
    }
    void apply(double x, double y, double& ox, double& oy) const {
        ox = a * x + b * y + tx;
        oy = c * x + d * y + ty;
    }
};

// Scales first, then rotates counterclockwise with y up, then moves. With rot=90, sx=2, x=5 and
// y=0 the point (1,0) becomes (2,0), then (0,2), and ends at (5,2).
Affine local(double x, double y, double rotDeg, double sx, double sy) {
    const double r = rotDeg * M_PI / 180.0;
    return {std::cos(r) * sx, -std::sin(r) * sy, std::sin(r) * sx, std::cos(r) * sy, x, y};
}

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

void num(Writer& w, const char* key, double v) {
    w.Key(key);
    const double r = std::round(v * 1000.0) / 1000.0;
    if (r == std::floor(r) && std::fabs(r) < 1e9) {
        w.Int(static_cast<int>(r));
    } else {
        w.Double(r);
    }
}

void str(Writer& w, const char* key, const std::string& v) {
    w.Key(key);
    w.String(v.c_str());
}

// Splits at the first comma, and number then refuses a second one: "1,2,3" leaves "2,3" for y,
// where strtod stops at the comma. x may already have changed when the result is false.
bool splitPair(const std::string& v, double& x, double& y) {
    const size_t comma = v.find(',');
    return comma != std::string::npos && number(v.substr(0, comma), x) && number(v.substr(comma + 1), y);
}

// Adds one member to the JSON object that main has open. Target names and numbers are checked
// while writing, so after false the JSON is half built and must be thrown away, as main does by
// exiting.
bool writeAnimations(Writer& w, const Description& d) {
    w.Key("animations");
    w.StartObject();
    for (const Animation& a : d.animations) {
        w.Key(a.name.c_str());
        w.StartObject();
        // Bone timelines grouped by bone, slot timelines by slot, each in order of first appearance.
        for (const char* group : {"bones", "slots"}) {
            const bool bones = std::string(group) == "bones";
            // The targets are collected first and their timelines written together afterwards,
            // because the lines of one bone may lie apart in the description but must share one
            // JSON key.
            std::vector<std::string> targets;
            for (const Timeline& t : a.timelines) {
                const bool isBone = t.kind == "rotate" || t.kind == "translate" || t.kind == "scale";
                if (isBone == bones && std::find(targets.begin(), targets.end(), t.target) == targets.end()) {
                    targets.push_back(t.target);
                }
            }
            // Tested before the key is written, so an animation that changes no slot has no slots
            // member instead of an empty one.
            if (targets.empty()) {
                continue;
            }
            w.Key(group);
            w.StartObject();
            for (const std::string& target : targets) {
                if (bones ? std::none_of(d.bones.begin(), d.bones.end(),
                                         [&](const Bone& b) { return b.name == target; })
                          : std::none_of(d.slots.begin(), d.slots.end(),
                                         [&](const Slot& s) { return s.name == target; })) {
                    gError = "animation " + a.name + " names unknown " + (bones ? "bone " : "slot ") + target;
                    return false;
                }
                w.Key(target.c_str());
                w.StartObject();
                for (const Timeline& t : a.timelines) {
                    const bool isBone = t.kind == "rotate" || t.kind == "translate" || t.kind == "scale";
                    // The kind is compared as well as the name, because a bone and a slot may be
                    // called the same.
                    if (t.target != target || isBone != bones) {
                        continue;
                    }
                    w.Key(t.kind == "attach" ? "attachment" : t.kind.c_str());
                    w.StartArray();
                    for (const Key& k : t.keys) {
                        w.StartObject();
                        num(w, "time", k.time);
                        double x = 0, y = 0;
                        if (t.kind == "rotate") {
                            if (!number(k.value, x)) {
                                gError = a.name + ": bad angle " + k.value;
                                return false;
                            }
                            num(w, "angle", x);
                        } else if (t.kind == "translate" || t.kind == "scale") {
                            if (!splitPair(k.value, x, y)) {
                                gError = a.name + ": bad pair " + k.value;
                                return false;
                            }
                            num(w, "x", x);
                            num(w, "y", y);
                        } else if (t.kind == "attach") {
                            w.Key("name");
                            // The dash becomes JSON null, meaning no attachment, so a key cannot
                            // select an attachment that is itself called "-".
                            if (k.value == "-") {
                                w.Null();
                            } else {
                                w.String(k.value.c_str());
                            }
                        } else {
                            str(w, "color", k.value);
                        }
                        // An attachment switches at its key and has no values in between, so the
                        // mark would add nothing there.
                        if (k.stepped && t.kind != "attach") {
                            str(w, "curve", "stepped");
                        }
                        w.EndObject();
                    }
                    w.EndArray();
                }
                w.EndObject();
            }
            w.EndObject();
        }
        w.EndObject();
    }
    w.EndObject();
    return true;
}

// Serves failures of any kind, not just wrong arguments. It returns the exit status, so main can
// print and leave in one statement.
int usage(const std::string& message) {
    std::fprintf(stderr, "art_skeleton: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return usage("usage: art_skeleton DESCRIPTION.skel OUT_DIR [--font FILE]...");
    }
    const std::string descPath = argv[1], outDir = argv[2];
    std::vector<std::string> fonts;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--font") {
            fonts.push_back(argv[i + 1]);
        }
    }
    std::string error;
    if (!art::useOnlyFonts(fonts, error)) {
        return usage(error);
    }
    Description d;
    if (!parse(descPath, d)) {
        return usage(descPath + ": " + gError);
    }
    const size_t slash = descPath.rfind('/');
    // SVG paths start from the description's folder, not the working directory: "art/hero.skel"
    // gives "art", and a bare file name gives ".".
    const std::string dir = slash == std::string::npos ? "." : descPath.substr(0, slash);

    // Parts: render, trim to what shows (with a transparent pixel round it, so the edges filter as in
    // the whole picture) and pack into the skeleton's own page. The atlas keeps each part's whole size
    // and where the trimmed pixels sit in it, so nothing moves on screen.
    std::vector<art::PackRect> rects;
    for (Part& p : d.parts) {
        if (!art::renderSvg(dir + "/" + p.file, 1.0, p.image, error)) {
            return usage(error);
        }
        p.trim = art::visibleBounds(p.image, 1);
        // One entry is added per part, in the same order, because the loop below pairs rects[i]
        // with d.parts[i]. Reordering one list alone would put pictures under the wrong names.
        rects.push_back({p.trim.width, p.trim.height, 0, 0});
    }
    int pageW = 0, pageH = 0;
    if (!art::packRects(rects, 2, 2048, pageW, pageH)) {
        return usage(d.name + ": the parts do not fit one page");
    }
    art::Image page;
    page.width = pageW;
    page.height = pageH;
    // Zero bytes are transparent black, so the space around the parts stays invisible.
    page.rgba.assign(static_cast<size_t>(pageW) * pageH * 4, 0);
    std::ostringstream atlas;
    atlas << "\n"
          << d.name << ".png\nsize: " << pageW << "," << pageH
          << "\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
    for (size_t i = 0; i < d.parts.size(); ++i) {
        const Part& p = d.parts[i];
        art::blit(art::crop(p.image, p.trim), page, rects[i].x, rects[i].y);
        // Works on the pixels already on the page, so it has to follow the blit.
        art::extrude(page, rects[i].x, rects[i].y, rects[i].width, rects[i].height, 1);
        // The offset runs from the whole picture's bottom-left corner to the trimmed part's.
        atlas << p.name << "\n  rotate: false\n  xy: " << rects[i].x << ", " << rects[i].y
              << "\n  size: " << rects[i].width << ", " << rects[i].height << "\n  orig: " << p.image.width
              << ", " << p.image.height << "\n  offset: " << p.trim.x << ", "
              << p.image.height - p.trim.y - p.trim.height << "\n  index: -1\n";
    }

    // Setup-pose bounds, from the world transforms of the bones and the corners of the attachments shown.
    std::map<std::string, Affine> world;
    for (const Bone& b : d.bones) {
        const Affine l = local(b.x, b.y, b.rot, b.sx, b.sy);
        // The parent is already in the map, because parse insists on its being declared earlier.
        // Without that rule, operator[] would quietly supply an identity transform.
        world[b.name] = b.parent.empty() ? l : world[b.parent] * l;
    }
    // The limits start inside out, so the first corner replaces them. If no attachment is shown
    // they stay that way, and the test after the loops turns them into zeros.
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    auto partOf = [&](const std::string& name) -> const Part* {
        for (const Part& p : d.parts) {
            if (p.name == name) {
                return &p;
            }
        }
        return nullptr;
    };
    for (const Slot& s : d.slots) {
        for (const Region& r : d.regions) {
            // Just the attachment shown in the setup pose counts; those an animation may switch to
            // are left out of the bounds.
            if (r.slot != s.name || r.name != s.attachment) {
                continue;
            }
            const Part* p = partOf(r.part);
            const Affine m = world[s.bone] * local(r.x, r.y, r.rot, r.sx, r.sy);
            // The picture is placed by its centre, so the corners lie half a size away. A 100 x 40
            // picture at x=10 on an unmoved bone spans x from -40 to 60 and y from -20 to 20. The
            // whole picture counts here, including the margin that trimming removed.
            for (double cx : {-0.5, 0.5}) {
                for (double cy : {-0.5, 0.5}) {
                    double wx = 0, wy = 0;
                    m.apply(cx * p->image.width, cy * p->image.height, wx, wy);
                    minX = std::min(minX, wx);
                    maxX = std::max(maxX, wx);
                    minY = std::min(minY, wy);
                    maxY = std::max(maxY, wy);
                }
            }
        }
    }
    if (minX > maxX) {
        minX = maxX = minY = maxY = 0;
    }

    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.SetIndent(' ', 1);
    w.StartObject();
    w.Key("skeleton");
    w.StartObject();
    std::hash<std::string> hasher;
    str(w, "hash", std::to_string(hasher(atlas.str()) ^ d.bones.size()));
    num(w, "x", minX);
    num(w, "y", minY);
    num(w, "width", maxX - minX);
    num(w, "height", maxY - minY);
    str(w, "images", "./");
    w.EndObject();
    w.Key("bones");
    w.StartArray();
    // Written as declared, so a reader meets a parent before its children.
    for (const Bone& b : d.bones) {
        w.StartObject();
        str(w, "name", b.name);
        if (!b.parent.empty()) {
            str(w, "parent", b.parent);
        }
        num(w, "length", b.len);
        num(w, "x", b.x);
        num(w, "y", b.y);
        num(w, "rotation", b.rot);
        num(w, "scaleX", b.sx);
        num(w, "scaleY", b.sy);
        w.EndObject();
    }
    w.EndArray();
    w.Key("slots");
    w.StartArray();
    for (const Slot& s : d.slots) {
        w.StartObject();
        str(w, "name", s.name);
        str(w, "bone", s.bone);
        str(w, "color", s.color);
        if (!s.attachment.empty()) {
            str(w, "attachment", s.attachment);
        }
        w.EndObject();
    }
    w.EndArray();
    w.Key("skins");
    w.StartObject();
    w.Key("default");
    w.StartObject();
    // Grouped by slot, since the skin lines of one slot may lie apart but must share one JSON key.
    // The slot's object is opened at its first region, so a slot without regions gets no key.
    for (const Slot& s : d.slots) {
        bool any = false;
        for (const Region& r : d.regions) {
            if (r.slot != s.name) {
                continue;
            }
            if (!any) {
                w.Key(s.name.c_str());
                w.StartObject();
                any = true;
            }
            const Part* p = partOf(r.part);
            w.Key(r.name.c_str());
            w.StartObject();
            // The attachment's key doubles as the picture name unless the part is called something
            // else. The name has to match the atlas, where entries are headed by part names.
            if (r.part != r.name) {
                str(w, "name", r.part);
            }
            num(w, "x", r.x);
            num(w, "y", r.y);
            num(w, "rotation", r.rot);
            num(w, "scaleX", r.sx);
            num(w, "scaleY", r.sy);
            // The untrimmed size, equal to orig in the atlas, so that the offset there puts the
            // trimmed pixels back in their place.
            num(w, "width", p->image.width);
            num(w, "height", p->image.height);
            w.EndObject();
        }
        if (any) {
            w.EndObject();
        }
    }
    // The loop above goes by slots and would silently pass over a region whose slot does not
    // exist. This catches it while nothing has been written to disk.
    for (const Region& r : d.regions) {
        if (std::none_of(d.slots.begin(), d.slots.end(), [&](const Slot& s) { return s.name == r.slot; })) {
            return usage(d.name + ": skin entry for unknown slot " + r.slot);
        }
    }
    w.EndObject();
    w.EndObject();
    if (!writeAnimations(w, d)) {
        return usage(d.name + ": " + gError);
    }
    w.EndObject();

    const std::string base = outDir + "/" + d.name;
    if (!art::writePng(base + ".png", page, error)) {
        return usage(error);
    }
    // Binary mode keeps the line ends as plain newlines on platforms that would otherwise
    // translate them.
    std::ofstream atlasOut(base + ".atlas", std::ios::binary | std::ios::trunc);
    atlasOut << atlas.str();
    std::ofstream jsonOut(base + ".json", std::ios::binary | std::ios::trunc);
    jsonOut << buffer.GetString() << "\n";
    if (!atlasOut || !jsonOut) {
        return usage("cannot write " + base + ".json/.atlas");
    }
    return 0;
}
