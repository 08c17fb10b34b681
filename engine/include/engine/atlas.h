#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"
#include "engine/texture.h"

namespace engine {

// A named picture inside a texture. `rect` is where the (possibly trimmed)
// pixels sit in the texture (pixels, origin top-left). A trimmed frame keeps its
// untrimmed `originalSize`; `offset` moves the trimmed pixels from the centre of
// the original (y up).
class SpriteFrame : public RefCounted {
public:
    // A zero `originalSize` means untrimmed: the rect's size.
    static SpriteFrame* create(Texture* texture, Rect rect, Vec2 offset = {}, Size originalSize = {});
    // The whole texture as one frame.
    static SpriteFrame* createWithTexture(Texture* texture);

    Texture* getTexture() const { return texture_.get(); }
    const Rect& getRect() const { return rect_; }
    Vec2 getOffset() const { return offset_; }
    Size getOriginalSize() const { return originalSize_; }
    // Where the trimmed pixels go inside the original size (node space, y up).
    Rect trimmedDestination() const;
    // The longest run of the rect's rows (pixels from its top, [first, end)) that are fully
    // opaque across its whole width; first == end when there is none or it is not known.
    struct RowBand {
        int first = 0;
        int end = 0;
    };
    RowBand opaqueRows() const { return opaqueRows_; }
    // Finds `opaqueRows` from the texture's pixels when it holds them in memory (an atlas just
    // read); otherwise leaves it unknown rather than decode the file again.
    void findOpaqueRows();

private:
    SpriteFrame() = default;
    RefPtr<Texture> texture_;
    Rect rect_;
    Vec2 offset_;
    Size originalSize_;
    RowBand opaqueRows_;
};

// The sprite frames of every loaded atlas, by frame name. An atlas is an XML
// plist: a root dictionary with `texture` (the PNG beside the plist) and
// `frames` (frame name to a dictionary of integers x, y, w, h and, for trimmed
// frames, offsetX, offsetY, sourceW, sourceH).
class Atlases {
public:
    static Atlases& instance();

    // Loads an atlas plist (resolved through `Files`) and its texture. Loading
    // the same file again does nothing. False and one log line when the file is
    // missing or malformed; no frame of a bad file is added.
    bool addFile(std::string_view plistFile);
    // Several atlases at once: their page images decode side by side on worker threads,
    // then each is added as by addFile. True when every one loaded.
    bool addFiles(const std::vector<std::string>& plistFiles);
    // Starts decoding the page images of atlases not loaded yet on worker threads and
    // returns at once; a later addFile/addFiles of them takes the pictures over.
    void prefetchFiles(const std::vector<std::string>& plistFiles);
    // Parses an atlas from text; `texture` holds the pixels its frames cut from.
    bool addFromText(std::string_view xml, Texture* texture, std::string_view sourceName);
    // The frame by exact name, or null with one log line naming it.
    SpriteFrame* getFrame(std::string_view name) const;
    // Like getFrame, but silent when the frame is missing.
    SpriteFrame* findFrame(std::string_view name) const;
    bool hasFrame(std::string_view name) const { return findFrame(name) != nullptr; }
    size_t frameCount() const { return frames_.size(); }
    bool isLoaded(std::string_view plistFile) const;
    // Forgets one atlas's frames.
    void removeFile(std::string_view plistFile);
    // Forgets atlases none of whose frames are in use, then releases textures
    // nobody holds. Returns how many atlases went.
    size_t removeUnused();
    // Forgets everything (tests, and a full content reload).
    void removeAll();

private:
    Atlases() = default;
    // The page image paths of the atlases not loaded yet that can be read.
    std::vector<std::string> pageFilesOf(const std::vector<std::string>& plistFiles) const;
    struct Atlas {
        std::vector<std::string> frameNames;
    };
    std::unordered_map<std::string, RefPtr<SpriteFrame>> frames_;
    std::unordered_map<std::string, Atlas> atlases_; // by the name given to addFile
};

} // namespace engine
