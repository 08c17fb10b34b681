/*
 * Holds RGBA pictures and caches those loaded from files by full path. A Texture counts its
 * changes in version_ and records the changed area; one that came from a file can drop its pixels
 * and read them again when asked. TextureCache decodes on demand in addImage, ahead of time on
 * threads in prefetch, or several at once in preload. The workers only decode: Texture objects and
 * the textures_ map are handled by the calling thread.
 */
#include "engine/texture.h"

#include <algorithm>
#include <thread>

#include "engine/files.h"
#include "engine/image.h"
#include "engine/image_codec.h"
#include "engine/log.h"

namespace engine {

Texture* Texture::create(int width, int height, std::vector<uint8_t> rgba) {
    // The data must be exactly four bytes per pixel: a 2x3 texture needs 24. A mismatch gives
    // null, not a padded texture.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) {
        return nullptr;
    }
    Texture* texture = new Texture();
    texture->width_ = width;
    texture->height_ = height;
    texture->pixels_ = std::move(rgba);
    return autoreleased(texture);
}

// The image is left untouched, so its pixels are copied; addImage moves them instead.
Texture* Texture::createFromImage(const Image* image) {
    if (image == nullptr) {
        return nullptr;
    }
    return create(image->width(), image->height(), image->pixels());
}

// A target has no pixels and no source file, so pixels() returns an empty vector for it and
// updateRegion does nothing.
Texture* Texture::createTarget(int width, int height) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    Texture* texture = new Texture();
    texture->width_ = width;
    texture->height_ = height;
    texture->target_ = true;
    return autoreleased(texture);
}

Texture::~Texture() {
    if (host_ != nullptr) {
        host_->forgetTexture(this);
    }
}

// Reads the file again if releasePixels dropped the data, so this call can be slow. When reading
// fails the result is empty, and callers must expect that.
const std::vector<uint8_t>& Texture::pixels() const {
    if (pixels_.empty() && !sourceFile_.empty()) {
        Image* image = Image::createFromFile(sourceFile_);
        // The size must still match, because width_ and height_ have been in use since the texture
        // was made.
        if (image != nullptr && image->width() == width_ && image->height() == height_) {
            pixels_ = std::move(image->mutablePixels());
        } else {
            logError("textures: cannot read " + sourceFile_ + " again");
        }
    }
    return pixels_;
}

bool Texture::releasePixels() {
    // Without a source file the pixels could not be brought back, so they are kept.
    if (sourceFile_.empty() || pixels_.empty()) {
        return false;
    }
    isOpaque(); // remembered for the renderers that ask later
    // Swapping with an empty vector frees the memory; clear() would keep its capacity.
    std::vector<uint8_t>().swap(pixels_);
    return true;
}

// Unlike create, this accepts a size of 0 with no data. Bad input leaves the texture unchanged.
void Texture::update(int width, int height, std::vector<uint8_t> rgba) {
    if (width < 0 || height < 0 || rgba.size() != static_cast<size_t>(width) * height * 4) {
        return;
    }
    width_ = width;
    height_ = height;
    pixels_ = std::move(rgba);
    sourceFile_.clear(); // the pixels are no longer the file's
    changed_ = {0, 0, width, height};
    ++version_;
}

void Texture::updateRegion(int x, int y, int width, int height, const uint8_t* rgba) {
    // A region reaching outside the texture is rejected whole, not clipped. Calling pixels() also
    // brings released pixels back, so the copy below has something to write into.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > width_ || y + height > height_ ||
        rgba == nullptr || pixels().empty()) {
        return;
    }
    for (int row = 0; row < height; ++row) {
        // The source rows are packed tightly while the target rows are width_ apart. In a texture
        // 100 wide, a region at x 10, y 2 starts at byte (2 * 100 + 10) * 4 = 840.
        std::copy_n(rgba + static_cast<size_t>(row) * width * 4, static_cast<size_t>(width) * 4,
                    pixels_.begin() + (static_cast<ptrdiff_t>(y + row) * width_ + x) * 4);
    }
    // The picture now differs from the file, so reading that again would lose the change.
    sourceFile_.clear();
    // A width of 0 means no change is recorded yet. Otherwise the area grows to cover both: {0, 0,
    // 10, 10} and {20, 5, 10, 10} become {0, 0, 30, 15}.
    if (changed_.width == 0) {
        changed_ = {x, y, width, height};
    } else {
        int x0 = std::min(changed_.x, x), y0 = std::min(changed_.y, y);
        int x1 = std::max(changed_.x + changed_.width, x + width);
        int y1 = std::max(changed_.y + changed_.height, y + height);
        changed_ = {x0, y0, x1 - x0, y1 - y0};
    }
    ++version_;
}

bool Texture::isOpaque() const {
    if (target_) {
        return true;
    }
    // The scan runs once per version and its answer is remembered, which is why each change must
    // raise version_.
    if (opaqueVersion_ != version_) {
        opaqueVersion_ = version_;
        opaque_ = true;
        const std::vector<uint8_t>& rgba = pixels();
        // Alpha is the fourth byte of each pixel; the first one below 255 settles the answer.
        for (size_t i = 3; i < rgba.size(); i += 4) {
            if (rgba[i] != 255) {
                opaque_ = false;
                break;
            }
        }
    }
    return opaque_;
}

// A decode prefetch() started: its own thread, and what it made once joined.
struct TextureCache::Pending {
    // Destroying a thread that is still joinable ends the program, and the worker writes into this
    // object, so it must finish first.
    ~Pending() {
        if (worker.joinable()) {
            worker.join();
        }
    }
    std::thread worker;
    DecodedPixels pixels;
    bool ok = false;
};

// Made after the codec, so destroyed before it: waits for the decodes nobody took before the
// program ends, and drops what they made.
struct TextureCache::PrefetchJoiner {
    ~PrefetchJoiner() { TextureCache::instance().pending_.clear(); }
};

TextureCache::TextureCache() = default;
TextureCache::~TextureCache() = default;

TextureCache& TextureCache::instance() {
    // Never destroyed, so its own destructor cannot wait for leftover decodes at exit;
    // PrefetchJoiner does that.
    static TextureCache* cache = new TextureCache();
    return *cache;
}

// Starts one thread per file and returns without waiting. Names that are not found, already loaded
// or already being decoded are skipped.
void TextureCache::prefetch(const std::vector<std::string>& fileNames) {
#ifdef __EMSCRIPTEN__
    // A browser page has no threads to decode ahead on: addImage decodes when asked.
    (void)fileNames;
    return;
#endif
    ImageCodec& codec = imageCodec(); // made here, before the workers use it
    static PrefetchJoiner joiner;
    for (const std::string& name : fileNames) {
        std::string path = Files::instance().fullPathForFilename(name);
        if (path.empty() || textures_.count(path) != 0 || pending_.count(path) != 0) {
            continue;
        }
        auto pending = std::make_unique<Pending>();
        // This pointer stays valid when the unique_ptr moves into the map, since only the
        // ownership moves. The lambda copies path because the original is moved away below.
        Pending* job = pending.get();
        job->worker = std::thread([&codec, job, path] {
            std::string error;
            job->ok = codec.decodeFile(path, job->pixels, error);
        });
        pending_.emplace(std::move(path), std::move(pending));
    }
}

// Waits for the file's prefetch and turns it into a cached texture. Returns null both when none
// was started and when decoding failed; addImage then decodes the file itself.
Texture* TextureCache::takePending(const std::string& path) {
    auto it = pending_.find(path);
    if (it == pending_.end()) {
        return nullptr;
    }
    std::unique_ptr<Pending> job = std::move(it->second);
    // Removed whatever the outcome, so a failed decode does not stay pending and finishPrefetches
    // comes to an end.
    pending_.erase(it);
    // ok and pixels may be read only after the join.
    job->worker.join();
    Texture* texture =
        job->ok ? Texture::create(job->pixels.width, job->pixels.height, std::move(job->pixels.rgba))
                : nullptr;
    if (texture != nullptr) {
        texture->setSourceFile(path);
        textures_.emplace(path, texture);
    }
    return texture;
}

void TextureCache::finishPrefetches() {
    while (!pending_.empty()) {
        // A copy, because takePending erases the entry that owns the key.
        std::string path = pending_.begin()->first;
        takePending(path);
    }
}

// Looks only at loaded textures: it starts no decode and does not wait for a prefetch.
Texture* TextureCache::find(std::string_view fileName) const {
    std::string path = Files::instance().fullPathForFilename(fileName);
    auto it = textures_.find(path.empty() ? std::string(fileName) : path);
    return it == textures_.end() ? nullptr : it->second.get();
}

Texture* TextureCache::addImage(std::string_view fileName) {
    std::string path = Files::instance().fullPathForFilename(fileName);
    if (path.empty()) {
        logError("textures: no file " + std::string(fileName));
        return nullptr;
    }
    auto it = textures_.find(path);
    if (it != textures_.end()) {
        return it->second.get();
    }
    if (Texture* prefetched = takePending(path)) {
        return prefetched;
    }
    Image* image = Image::createFromFile(path);
    if (image == nullptr) {
        return nullptr;
    }
    // The pixels move from the decoded picture to the texture: atlas pages are
    // large, and two copies alive until the frame ends make the start-up peak.
    Texture* texture = Texture::create(image->width(), image->height(), std::move(image->mutablePixels()));
    if (texture == nullptr) {
        return nullptr;
    }
    texture->setSourceFile(path);
    textures_.emplace(path, texture);
    return texture;
}

void TextureCache::preload(const std::vector<std::string>& fileNames) {
    std::vector<std::string> paths;
    for (const std::string& name : fileNames) {
        std::string path = Files::instance().fullPathForFilename(name);
        // Collects a prefetch already under way, so the check below sees the file as loaded and
        // does not decode it twice.
        takePending(path);
        if (!path.empty() && textures_.count(path) == 0 &&
            std::find(paths.begin(), paths.end(), path) == paths.end()) {
            paths.push_back(path);
        }
    }
    if (paths.size() < 2) {
        return; // nothing to gain: addImage decodes it when asked
    }
    ImageCodec& codec = imageCodec(); // made here, before the workers use it
    std::vector<DecodedPixels> decoded(paths.size());
    // Not vector<bool>, which packs several values into one byte: workers writing neighbouring
    // entries would then race.
    std::vector<char> ok(paths.size(), 0);
#ifdef __EMSCRIPTEN__
    // A browser page has no threads: one after the other.
    for (size_t i = 0; i < paths.size(); ++i) {
        std::string error;
        ok[i] = codec.decodeFile(paths[i], decoded[i], error) ? 1 : 0;
    }
#else
    {
        std::vector<std::thread> workers;
        workers.reserve(paths.size());
        for (size_t i = 0; i < paths.size(); ++i) {
            // i is copied, as the loop changes it while the worker runs. Each worker writes only
            // its own entry, so no lock is needed.
            workers.emplace_back([&, i] {
                std::string error;
                ok[i] = codec.decodeFile(paths[i], decoded[i], error) ? 1 : 0;
            });
        }
        // The workers use the vectors by reference, so all must finish before the results are
        // read.
        for (std::thread& worker : workers) {
            worker.join();
        }
    }
#endif
    for (size_t i = 0; i < paths.size(); ++i) {
        Texture* texture =
            ok[i] ? Texture::create(decoded[i].width, decoded[i].height, std::move(decoded[i].rgba))
                  : nullptr;
        // A file that failed is left out, so a later addImage tries it again.
        if (texture != nullptr) {
            texture->setSourceFile(paths[i]);
            textures_.emplace(paths[i], texture);
        }
    }
}

size_t TextureCache::removeUnusedTextures() {
    size_t removed = 0;
    for (auto it = textures_.begin(); it != textures_.end();) {
        // A count of 1 means that only the cache still holds the texture.
        if (it->second->referenceCount() == 1) {
            it = textures_.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

void TextureCache::removeAll() {
    // Destroying the pending entries joins their threads, so this can block until the decodes end.
    // Textures held elsewhere live on outside the cache.
    pending_.clear();
    textures_.clear();
}

} // namespace engine
