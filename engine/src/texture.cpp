#include "engine/texture.h"

#include "engine/files.h"
#include "engine/image.h"
#include "engine/log.h"

namespace engine {

Texture* Texture::create(int width, int height, std::vector<uint8_t> rgba) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) {
        return nullptr;
    }
    Texture* texture = new Texture();
    texture->width_ = width;
    texture->height_ = height;
    texture->pixels_ = std::move(rgba);
    return autoreleased(texture);
}

Texture* Texture::createFromImage(const Image* image) {
    if (image == nullptr) {
        return nullptr;
    }
    return create(image->width(), image->height(), image->pixels());
}

Texture::~Texture() {
    if (host_ != nullptr) {
        host_->forgetTexture(this);
    }
}

void Texture::update(int width, int height, std::vector<uint8_t> rgba) {
    if (width < 0 || height < 0 || rgba.size() != static_cast<size_t>(width) * height * 4) {
        return;
    }
    width_ = width;
    height_ = height;
    pixels_ = std::move(rgba);
    ++version_;
}

bool Texture::isOpaque() const {
    if (opaqueVersion_ != version_) {
        opaqueVersion_ = version_;
        opaque_ = true;
        for (size_t i = 3; i < pixels_.size(); i += 4) {
            if (pixels_[i] != 255) {
                opaque_ = false;
                break;
            }
        }
    }
    return opaque_;
}

TextureCache& TextureCache::instance() {
    static TextureCache* cache = new TextureCache();
    return *cache;
}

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
    Image* image = Image::createFromFile(path);
    Texture* texture = Texture::createFromImage(image);
    if (texture == nullptr) {
        return nullptr;
    }
    textures_.emplace(path, texture);
    return texture;
}

size_t TextureCache::removeUnusedTextures() {
    size_t removed = 0;
    for (auto it = textures_.begin(); it != textures_.end();) {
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
    textures_.clear();
}

} // namespace engine
