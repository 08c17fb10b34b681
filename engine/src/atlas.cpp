/*
 * Turns plist descriptions of packed pictures into named sprite frames and keeps them in a
 * registry shared by the whole program. Loading a file resolves its path, reads the page's name
 * from the plist, gets that page from the texture cache, then parses the frames and registers them
 * under their names. Two tables must stay in step: one maps frame names to frames, the other maps
 * each source to the names it added, which is what unloading walks. Page textures belong to the
 * texture cache as well, so dropping an atlas doesn't by itself drop its page.
 */
#include "engine/atlas.h"

#include "engine/files.h"
#include "engine/log.h"
#include "plist.h"

namespace engine {

SpriteFrame* SpriteFrame::create(Texture* texture, Rect rect, Vec2 offset, Size originalSize) {
    if (texture == nullptr) {
        return nullptr;
    }
    SpriteFrame* frame = new SpriteFrame();
    frame->texture_ = texture;
    frame->rect_ = rect;
    frame->offset_ = offset;
    // Both sides must be positive for the given size to count: 100 x 0 falls back to the rect's
    // size, as does a plist frame with no source size.
    frame->originalSize_ = (originalSize.width > 0 && originalSize.height > 0) ? originalSize : rect.size;
    return autoreleased(frame);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture* texture) {
    if (texture == nullptr) {
        return nullptr;
    }
    return create(texture, {0, 0, texture->size().width, texture->size().height});
}

// Centres the trimmed rect in the original size, then shifts it by the offset. A 60 x 40 rect from
// a 100 x 80 original with offset (5, -10) lands at x = 20 + 5 = 25, y = 20 - 10 = 10.
Rect SpriteFrame::trimmedDestination() const {
    float x = (originalSize_.width - rect_.size.width) / 2 + offset_.x;
    float y = (originalSize_.height - rect_.size.height) / 2 + offset_.y;
    return {x, y, rect_.size.width, rect_.size.height};
}

// Finds the longest run of rows whose pixels all have alpha 255, stored half-open as first and
// end, counted from the rect's top. With 5 rows of which 1 to 3 are opaque, row 4 closes the run
// and gives {1, 4}. On a tie the earlier run stays, and with no opaque row the result is empty.
void SpriteFrame::findOpaqueRows() {
    opaqueRows_ = {};
    // Asking for released pixels would decode the image file again, so a texture without pixels in
    // memory just leaves the result empty.
    if (!texture_ || !texture_->holdsPixels()) {
        return;
    }
    const int tw = texture_->width(), th = texture_->height();
    const int x0 = static_cast<int>(rect_.minX()), y0 = static_cast<int>(rect_.minY());
    const int w = static_cast<int>(rect_.size.width), h = static_cast<int>(rect_.size.height);
    // The pixel index below is unchecked, so a rect reaching outside the texture has to stop here.
    if (x0 < 0 || y0 < 0 || w <= 0 || h <= 0 || x0 + w > tw || y0 + h > th) {
        return;
    }
    const std::vector<uint8_t>& rgba = texture_->pixels();
    int runStart = 0;
    // The extra pass at row h reads no pixels; it counts as not opaque and so closes a run that
    // reaches the last row.
    for (int row = 0; row <= h; ++row) {
        bool opaque = row < h;
        for (int x = 0; opaque && x < w; ++x) {
            opaque = rgba[(static_cast<size_t>(y0 + row) * tw + x0 + x) * 4 + 3] == 255;
        }
        if (!opaque) {
            if (row - runStart > opaqueRows_.end - opaqueRows_.first) {
                opaqueRows_ = {runStart, row};
            }
            runStart = row + 1;
        }
    }
}

// Allocated once and never deleted, so the frames it holds aren't released during static
// destruction at exit.
Atlases& Atlases::instance() {
    static Atlases* atlases = new Atlases();
    return *atlases;
}

bool Atlases::isLoaded(std::string_view plistFile) const {
    return atlases_.find(std::string(plistFile)) != atlases_.end();
}

// Loaded files are keyed by the name as passed, not the resolved path, so later calls must use the
// same spelling. Loading one again returns true without touching the disk.
bool Atlases::addFile(std::string_view plistFile) {
    std::string key(plistFile);
    if (atlases_.count(key) != 0) {
        return true;
    }
    std::string path = Files::instance().fullPathForFilename(plistFile);
    std::optional<std::string> xml = path.empty() ? std::nullopt : Files::instance().readText(path);
    if (!xml) {
        logError("atlas: no file " + key);
        return false;
    }
    std::string error;
    std::optional<plist::Value> root = plist::parse(*xml, error);
    const plist::Value* textureName = root ? root->find("texture") : nullptr;
    if (textureName == nullptr || textureName->type != plist::Value::Type::String ||
        textureName->text.empty()) {
        logError("atlas: " + key + ": " + (root ? std::string("no texture name") : error));
        return false;
    }
    // The page name is relative to the plist's folder: "ui/main.plist" naming "main.png" gives
    // "ui/main.png".
    size_t slash = path.rfind('/');
    std::string texturePath =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + textureName->text;
    Texture* texture = TextureCache::instance().addImage(texturePath);
    if (texture == nullptr) {
        logError("atlas: " + key + ": cannot load texture " + textureName->text);
        return false;
    }
    return addFromText(*xml, texture, key);
}

// Skips files that are already loaded, unreadable or without a texture name, and logs nothing,
// since addFile reports those problems itself. The result can therefore be shorter than the input.
std::vector<std::string> Atlases::pageFilesOf(const std::vector<std::string>& plistFiles) const {
    std::vector<std::string> pages;
    for (const std::string& file : plistFiles) {
        std::string path = Files::instance().fullPathForFilename(file);
        std::optional<std::string> xml =
            isLoaded(file) || path.empty() ? std::nullopt : Files::instance().readText(path);
        std::string error;
        std::optional<plist::Value> root = xml ? plist::parse(*xml, error) : std::nullopt;
        const plist::Value* textureName = root ? root->find("texture") : nullptr;
        if (textureName != nullptr && textureName->type == plist::Value::Type::String) {
            size_t slash = path.rfind('/');
            pages.push_back((slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                            textureName->text);
        }
    }
    return pages;
}

void Atlases::prefetchFiles(const std::vector<std::string>& plistFiles) {
    TextureCache::instance().prefetch(pageFilesOf(plistFiles));
}

// Decodes the pages together first, so that each addFile then finds its texture in the cache.
bool Atlases::addFiles(const std::vector<std::string>& plistFiles) {
    TextureCache::instance().preload(pageFilesOf(plistFiles));
    bool all = true;
    for (const std::string& file : plistFiles) {
        // addFile stands on the left of && so that one failure doesn't keep the remaining files
        // from loading.
        all = addFile(file) && all;
    }
    return all;
}

bool Atlases::addFromText(std::string_view xml, Texture* texture, std::string_view sourceName) {
    std::string source(sourceName);
    if (texture == nullptr) {
        logError("atlas: " + source + ": no texture");
        return false;
    }
    std::string error;
    std::optional<plist::Value> root = plist::parse(xml, error);
    if (!root || root->type != plist::Value::Type::Dict) {
        logError("atlas: " + source + ": " + (root ? std::string("root is not a dictionary") : error));
        return false;
    }
    const plist::Value* frames = root->find("frames");
    if (frames == nullptr || frames->type != plist::Value::Type::Dict) {
        logError("atlas: " + source + ": no frames dictionary");
        return false;
    }
    // Check every frame before adding any, so a bad file adds nothing.
    std::vector<std::pair<std::string, RefPtr<SpriteFrame>>> parsed;
    for (const plist::Value::Entry& frame : frames->dict) {
        const std::string& name = frame.key;
        const plist::Value& entry = frame.value;
        // A missing optional key leaves the output at its initial 0, but a key of the wrong type
        // fails the frame even when it is optional.
        auto integer = [&](const char* key, bool required, long long& out) {
            const plist::Value* v = entry.find(key);
            if (v == nullptr) {
                return !required;
            }
            if (v->type != plist::Value::Type::Integer) {
                return false;
            }
            out = v->integer;
            return true;
        };
        long long x = 0, y = 0, w = 0, h = 0, ox = 0, oy = 0, sw = 0, sh = 0;
        bool ok = entry.type == plist::Value::Type::Dict && integer("x", true, x) && integer("y", true, y) &&
                  integer("w", true, w) && integer("h", true, h) && integer("offsetX", false, ox) &&
                  integer("offsetY", false, oy) && integer("sourceW", false, sw) &&
                  integer("sourceH", false, sh);
        if (ok) {
            // Subtractions, not sums: x + w of large values would overflow and pass.
            const long long width = texture->width();
            const long long height = texture->height();
            // On a 1024 wide page, x = 1000 with w = 30 fails because 30 > 24. Checking x <= width
            // first keeps the difference from going negative.
            ok = x >= 0 && y >= 0 && w > 0 && h > 0 && x <= width && y <= height && w <= width - x &&
                 h <= height - y && sw >= 0 && sh >= 0;
        }
        if (!ok) {
            logError("atlas: " + source + ": bad frame '" + name + "'");
            return false;
        }
        Rect rect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h));
        Size original(static_cast<float>(sw), static_cast<float>(sh));
        parsed.emplace_back(
            name,
            SpriteFrame::create(texture, rect, {static_cast<float>(ox), static_cast<float>(oy)}, original));
    }
    // Indexing creates the entry that makes isLoaded true, so it has to wait until every frame has
    // passed.
    Atlas& atlas = atlases_[source];
    for (auto& [name, frame] : parsed) {
        frame->findOpaqueRows(); // while the page's pixels are in memory
        atlas.frameNames.push_back(name);
        frames_[name] = frame;
    }
    return true;
}

// The registry keeps its own reference; a caller that needs the frame after its atlas is removed
// must retain it.
SpriteFrame* Atlases::findFrame(std::string_view name) const {
    auto it = frames_.find(std::string(name));
    return it == frames_.end() ? nullptr : it->second.get();
}

SpriteFrame* Atlases::getFrame(std::string_view name) const {
    SpriteFrame* frame = findFrame(name);
    if (frame == nullptr) {
        logWarning("atlas: no frame '" + std::string(name) + "'");
    }
    return frame;
}

void Atlases::removeFile(std::string_view plistFile) {
    auto it = atlases_.find(std::string(plistFile));
    if (it == atlases_.end()) {
        return;
    }
    for (const std::string& name : it->second.frameNames) {
        frames_.erase(name);
    }
    atlases_.erase(it);
}

// An atlas counts as used when any of its frames has a reference beyond the registry's own. Names
// are collected first because removeFile erases from the map being walked.
size_t Atlases::removeUnused() {
    std::vector<std::string> unused;
    for (const auto& [file, atlas] : atlases_) {
        bool used = false;
        for (const std::string& name : atlas.frameNames) {
            auto it = frames_.find(name);
            if (it != frames_.end() && it->second->referenceCount() > 1) {
                used = true;
                break;
            }
        }
        if (!used) {
            unused.push_back(file);
        }
    }
    for (const std::string& file : unused) {
        removeFile(file);
    }
    // Has to come last: frames retain their page, so it only becomes unused once they are gone.
    TextureCache::instance().removeUnusedTextures();
    return unused.size();
}

void Atlases::removeAll() {
    frames_.clear();
    atlases_.clear();
}

} // namespace engine
