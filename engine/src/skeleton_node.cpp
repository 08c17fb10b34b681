// The skeletal animation node: loading, per-frame posing, drawing as textured quads.
#include "engine/files.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/skeleton.h"

#include <algorithm>
#include <map>
#include <sys/stat.h>
#include <tuple>

namespace engine {
namespace {

// Keeps the final slash, so a file name can be appended directly: "art/hero.atlas" gives "art/". A
// path without a slash gives an empty string, and the name then stands alone.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Adding 0.5 before the cast rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128. The clamp
// keeps tints outside 0..1 from wrapping around.
uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// A file's identity on disk: a rewritten file gets parsed again. One stat call: a spawn checks
// two files.
struct FileStamp {
    // The nanoseconds help to tell apart two writes within the same second, where the file system
    // records them.
    int64_t seconds = 0, nanoseconds = 0;
    // No real file has size -1, so the stamp of a failed stat differs from that of any file that
    // exists.
    int64_t size = -1;
    bool operator==(const FileStamp& other) const {
        return seconds == other.seconds && nanoseconds == other.nanoseconds && size == other.size;
    }
};

FileStamp stampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return {};
    }
    return {static_cast<int64_t>(info.st_mtim.tv_sec), static_cast<int64_t>(info.st_mtim.tv_nsec),
            static_cast<int64_t>(info.st_size)};
}

// What every node of the same files and scale shares: the parsed data and its setup bounds.
struct SharedSkeleton {
    FileStamp skeletonStamp, atlasStamp;
    // Shared ownership lets nodes keep using the old data after a changed file has replaced this
    // entry.
    std::shared_ptr<const SkeletonData> data;
    Rect setupBounds;
    std::vector<std::string> pageFiles; // by atlas page
};

// Parsed skeletons by (skeleton path, atlas path, scale). Only successful loads are kept, so a
// broken file is reported by every node that asks for it.
std::map<std::tuple<std::string, std::string, float>, SharedSkeleton>& skeletonCache() {
    // Allocated once and never deleted, so no destructor runs at program exit while nodes might
    // still hold data from it.
    static auto* cache = new std::map<std::tuple<std::string, std::string, float>, SharedSkeleton>();
    return *cache;
}

// Gives a node something valid to refer to before its files load, or when they cannot be loaded.
const std::shared_ptr<const SkeletonData>& emptySkeleton() {
    static const auto* empty = new std::shared_ptr<const SkeletonData>(std::make_shared<SkeletonData>());
    return *empty;
}

// The shared skeleton of two files, parsing them when they are new or have changed; null after
// one log line when either cannot be read or parsed.
const SharedSkeleton* loadShared(std::string_view skeletonFile, std::string_view atlasFile, float scale) {
    Files& files = Files::instance();
    std::string atlasPath = files.fullPathForFilename(atlasFile);
    std::string skeletonPath = files.fullPathForFilename(skeletonFile);
    if (atlasPath.empty() || skeletonPath.empty()) {
        logWarning("skeleton: cannot read " + std::string(atlasPath.empty() ? atlasFile : skeletonFile) +
                   "; the node stays empty");
        return nullptr;
    }
    // Scale is part of the key because it is baked into the parsed positions; the same files at
    // two scales are two entries.
    auto key = std::make_tuple(skeletonPath, atlasPath, scale);
    // Taken before the files are read. If one is rewritten in between, the stored stamp is the
    // older one, so the next load sees a difference and parses again.
    FileStamp skeletonStamp = stampOf(skeletonPath), atlasStamp = stampOf(atlasPath);
    auto& cache = skeletonCache();
    auto it = cache.find(key);
    if (it != cache.end() && it->second.skeletonStamp == skeletonStamp &&
        it->second.atlasStamp == atlasStamp) {
        // Points into the map. Adding other keys does not move it, but reloading this key
        // overwrites what it points to, so callers should copy what they need and not keep the
        // pointer.
        return &it->second;
    }
    std::optional<std::string> atlasText = files.readText(atlasPath);
    std::optional<std::string> json = files.readText(skeletonPath);
    if (!atlasText || !json) {
        logWarning("skeleton: cannot read " + std::string(!atlasText ? atlasFile : skeletonFile) +
                   "; the node stays empty");
        return nullptr;
    }
    std::optional<SkeletonAtlasData> atlas = SkeletonAtlasData::parse(*atlasText, atlasPath);
    // Returns without a message because parse() has already logged the reason; the same holds for
    // the skeleton below.
    if (!atlas) {
        return nullptr;
    }
    std::optional<SkeletonData> data = SkeletonData::parse(*json, *atlas, scale, skeletonPath);
    if (!data) {
        return nullptr;
    }
    SharedSkeleton shared{
        skeletonStamp, atlasStamp, std::make_shared<const SkeletonData>(std::move(*data)), {}, {}};
    // A newly made pose has no animation applied, so these are the bounds of the setup pose,
    // worked out once per load instead of once per node.
    shared.setupBounds = SkeletonPose(*shared.data).bounds();
    // Page images sit beside the atlas.
    for (const SkeletonAtlasPage& page : shared.data->pages()) {
        shared.pageFiles.push_back(folderOf(atlasPath) + page.file);
    }
    // Replaces an outdated entry for the same key or adds a new one.
    return &cache.insert_or_assign(key, std::move(shared)).first->second;
}

} // namespace

// state_ and pose_ are built from *data_, so data_ must be declared before them in the class:
// members are initialised in order of declaration.
SkeletonNode::SkeletonNode() : data_(emptySkeleton()), state_(*data_), pose_(*data_) {}

SkeletonNode::~SkeletonNode() = default;

SkeletonNode* SkeletonNode::createWithFile(std::string_view skeletonFile, std::string_view atlasFile,
                                           float scale) {
    auto* node = new SkeletonNode();
    return createWithInit(node, node->initWithFile(skeletonFile, atlasFile, scale));
}

// Fails only when Node::init() does. If the files cannot be loaded it still returns true, leaving
// a node that holds the empty skeleton and draws nothing.
bool SkeletonNode::initWithFile(std::string_view skeletonFile, std::string_view atlasFile, float scale) {
    if (!Node::init()) {
        return false;
    }
    scheduleUpdate();

    const SharedSkeleton* shared = loadShared(skeletonFile, atlasFile, scale);
    if (shared == nullptr) {
        return true;
    }
    // data_ must be replaced first, since the state and the pose below are rebuilt from it;
    // leaving either one out would tie it to the empty skeleton.
    data_ = shared->data;
    state_ = SkeletonAnimationState(*data_);
    pose_ = SkeletonPose(*data_);
    // The new pose is already the setup pose, so there is nothing to apply until an animation is
    // set or advanced.
    poseDirty_ = false;
    loaded_ = true;
    for (const std::string& page : shared->pageFiles) {
        // One entry per atlas page, in page order, because draw() indexes this list with the
        // attachment's page number.
        pages_.emplace_back(TextureCache::instance().addImage(page));
    }

    setupBounds_ = shared->setupBounds;
    Size size = setupBounds_.size;
    setContentSize(size);
    // Puts the anchor at the skeleton's own origin: with minX = -50 and a width of 200 it is 50 /
    // 200 = 0.25. The test avoids dividing by zero for a skeleton without visible extent.
    setAnchorPoint({size.width > 0 ? -setupBounds_.minX() / size.width : 0,
                    size.height > 0 ? -setupBounds_.minY() / size.height : 0});
    return true;
}

bool SkeletonNode::setAnimation(std::string_view name, bool loop) {
    bool ok = state_.setAnimation(name, loop);
    // A name that is not accepted leaves the flag as it was, so an update still waiting to be
    // applied is not lost.
    poseDirty_ = poseDirty_ || ok;
    return ok;
}

// Queuing does not change the pose shown now, so nothing is marked; update() sees the queue
// through queuedCount().
bool SkeletonNode::addAnimation(std::string_view name, bool loop, float delay) {
    return state_.addAnimation(name, loop, delay);
}

void SkeletonNode::update(float dt) {
    // A finished animation with nothing queued holds its pose: nothing moves, nothing to redraw.
    const bool still = (state_.current() == nullptr || state_.isComplete()) && state_.queuedCount() == 0;
    // `still` was worked out before this call, so the frame in which an animation reaches its end
    // is still redrawn with the final pose.
    state_.update(dt);
    if (still) {
        return;
    }
    markChanged();
    poseDirty_ = true;
}

// Applies the state when the pose is asked for and not on each update, so several updates between
// two reads cost one apply. Code that reads pose_ must call this first, as getPose() and draw()
// do.
void SkeletonNode::refreshPose() const {
    if (poseDirty_) {
        state_.apply(pose_);
        poseDirty_ = false;
    }
}

const SkeletonPose& SkeletonNode::getPose() const {
    refreshPose();
    return pose_;
}

// Walks the slots in order and joins neighbours that use the same texture into one draw call. The
// order is never changed to save calls, because later slots must cover earlier ones.
void SkeletonNode::draw(Renderer& renderer, const DrawState& state) {
    if (!loaded_) {
        return;
    }
    refreshPose();
    const auto& slots = pose_.slots();
    Texture* batchTexture = nullptr;
    vertices_.clear();
    indices_.clear();
    // Draws what has been gathered with the current batchTexture, so it must run before that
    // pointer changes.
    auto flush = [&] {
        if (!indices_.empty()) {
            renderer.drawTriangles(batchTexture, vertices_.data(), vertices_.size(), indices_.data(),
                                   indices_.size(), state);
        }
        vertices_.clear();
        indices_.clear();
    };
    for (size_t i = 0; i < slots.size(); ++i) {
        const SkeletonPose::Slot& slot = slots[i];
        const RegionAttachment* att = slot.attachment;
        // Slots with no attachment or no opacity add no vertices, and they do not break a batch
        // either.
        if (att == nullptr || slot.rgba[3] <= 0) {
            continue;
        }
        // The cast turns a negative page into a huge number, so one comparison covers both ends of
        // the range.
        Texture* texture = static_cast<size_t>(att->page) < pages_.size() ? pages_[att->page].get() : nullptr;
        if (texture == nullptr) {
            continue;
        }
        // Indices are 16 bits wide, so a batch is closed before it would pass 65535 vertices. At
        // four per quad the fullest batch has 65532.
        if (texture != batchTexture || vertices_.size() + 4 > 0xffff) {
            flush();
            batchTexture = texture;
        }
        // The slot colour is 0..1 and the attachment colour 0..255: 0.5 with 200 gives about
        // 0.392, which becomes byte 100.
        Color4B color{
            toByte(slot.rgba[0] * att->color.r / 255.0f), toByte(slot.rgba[1] * att->color.g / 255.0f),
            toByte(slot.rgba[2] * att->color.b / 255.0f), toByte(slot.rgba[3] * att->color.a / 255.0f)};
        Vec2 corners[4];
        pose_.slotCorners(static_cast<int>(i), corners);
        // Taken before the four corners are added, so it is the index of this quad's first vertex.
        auto base = static_cast<uint16_t>(vertices_.size());
        for (int k = 0; k < 4; ++k) {
            vertices_.push_back({skeletonToNodeSpace(corners[k]), att->uvs[k], color});
        }
        // Two triangles that share the diagonal from corner 0 to corner 2; with base 4 the indices
        // are 4, 5, 6 and 4, 6, 7.
        for (uint16_t k : {0, 1, 2, 0, 2, 3}) {
            indices_.push_back(static_cast<uint16_t>(base + k));
        }
    }
    // The loop flushes only when a new batch begins, so the last one is drawn here.
    flush();
}

} // namespace engine
