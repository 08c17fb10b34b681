#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"

namespace engine {

class Image;
class Texture;

// Implemented by renderers that keep a GPU copy of textures: told when a
// texture dies so it can free its copy.
class TextureHost {
public:
    virtual void forgetTexture(Texture* texture) = 0;

protected:
    ~TextureHost() = default;
};

// Pixels that nodes draw from. The texture keeps its straight RGBA pixels in
// memory; a renderer uploads them on first use and again after `update`. A
// texture read from a file lets go of its pixels once a renderer holds a copy
// (atlas pages are large) and decodes the file again if they are asked for later.
class Texture : public RefCounted {
public:
    // `rgba` must hold width * height * 4 bytes (rows from the top). Null when empty.
    static Texture* create(int width, int height, std::vector<uint8_t> rgba);
    static Texture* createFromImage(const Image* image);
    // A texture renderers draw into (Renderer::beginOffscreen) rather than upload: it has no
    // pixels in memory and is opaque (what is drawn into it starts from an opaque clear).
    static Texture* createTarget(int width, int height);
    bool isTarget() const { return target_; }

    int width() const { return width_; }
    int height() const { return height_; }
    Size size() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }
    // The pixels; for a texture whose pixels were released, decoded again from its file
    // (empty when the file is gone).
    const std::vector<uint8_t>& pixels() const;
    // The file the pixels came from (set by TextureCache), or empty.
    void setSourceFile(std::string path) { sourceFile_ = std::move(path); }
    const std::string& sourceFile() const { return sourceFile_; }
    // True while the pixels are in memory (reading them then decodes nothing).
    bool holdsPixels() const { return !pixels_.empty(); }
    // Frees the pixels when they can be read again from the source file; true when it did.
    // Renderers call it after uploading.
    bool releasePixels();
    // Replaces the contents (a label re-rendered); renderers upload it again.
    void update(int width, int height, std::vector<uint8_t> rgba);
    // Replaces the pixels of one rectangle inside the texture (a glyph added to a
    // page); renderers then upload only that part. Ignored when it does not fit.
    void updateRegion(int x, int y, int width, int height, const uint8_t* rgba);
    // The part changed since the renderer last uploaded (see `markUploaded`); the
    // whole texture after `update`.
    struct Region {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Region changedRegion() const { return changed_; }
    // Bumped by every `update`; renderers compare it with what they uploaded.
    uint64_t version() const { return version_; }
    // Linear filtering (default) or nearest for pixel-exact art.
    void setSmooth(bool smooth) { smooth_ = smooth; }
    bool isSmooth() const { return smooth_; }
    // True when every pixel is fully opaque (renderers then skip blending).
    bool isOpaque() const;

    // --- for renderers ---
    // The renderer's copy: `host` frees `handle` when the texture dies.
    void setBackendHandle(TextureHost* host, void* handle, uint64_t uploadedVersion) {
        host_ = host;
        handle_ = handle;
        uploadedVersion_ = uploadedVersion;
        changed_ = {};
    }
    void* backendHandle(const TextureHost* host) const { return host == host_ ? handle_ : nullptr; }
    TextureHost* backendHost() const { return host_; }
    uint64_t uploadedVersion() const { return uploadedVersion_; }

private:
    Texture() = default;
    ~Texture() override;

    int width_ = 0;
    int height_ = 0;
    mutable std::vector<uint8_t> pixels_;
    std::string sourceFile_;
    uint64_t version_ = 1;
    Region changed_;
    bool smooth_ = true;
    bool target_ = false;
    mutable uint64_t opaqueVersion_ = 0;
    mutable bool opaque_ = false;
    TextureHost* host_ = nullptr;
    void* handle_ = nullptr;
    uint64_t uploadedVersion_ = 0;
};

// Textures loaded from image files, shared by name. Names resolve through
// `Files` (search paths, then the resource root).
class TextureCache {
public:
    static TextureCache& instance();

    // The texture of an image file, loading it on first use. Null and one log
    // line when the file is missing or cannot be decoded.
    Texture* addImage(std::string_view fileName);
    // Loads the image files not loaded yet, decoding them side by side on worker threads
    // (the textures are made here, on the calling thread). A file that cannot be read is
    // left for addImage to report.
    void preload(const std::vector<std::string>& fileNames);
    // Starts decoding the image files not loaded yet on worker threads and returns at once,
    // so the decoding overlaps other start-up work; addImage and preload then take the
    // pictures over, waiting for any still decoding. A file that cannot be read is left for
    // addImage to report.
    void prefetch(const std::vector<std::string>& fileNames);
    // Waits for every decode prefetch() started and keeps what it made.
    void finishPrefetches();
    // The cached texture for a name already loaded, or null.
    Texture* find(std::string_view fileName) const;
    // Drops every cached texture nobody else holds; returns how many went.
    size_t removeUnusedTextures();
    void removeAll();
    size_t size() const { return textures_.size(); }

private:
    struct Pending;
    struct PrefetchJoiner;
    TextureCache();
    ~TextureCache();
    // The texture prefetch() is decoding for `path`, waiting for it; null when none is.
    Texture* takePending(const std::string& path);

    std::unordered_map<std::string, RefPtr<Texture>> textures_;         // by resolved path
    std::unordered_map<std::string, std::unique_ptr<Pending>> pending_; // by resolved path
};

} // namespace engine
