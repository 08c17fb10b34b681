/*
 * Shows one sprite frame as a textured quad. The create functions construct a sprite and pass the
 * result of the matching init on to createWithInit. Files, frame names and textures all end up as
 * a SpriteFrame in setSpriteFrame, which also sets the content size. draw then fits the trimmed
 * picture to that size, mirrors it if asked and hands it to the renderer.
 */
#include "engine/sprite.h"

#include "engine/log.h"

namespace engine {

Sprite* Sprite::create() {
    Sprite* sprite = new Sprite();
    return createWithInit(sprite, sprite->init());
}

Sprite* Sprite::create(std::string_view fileName) {
    Sprite* sprite = new Sprite();
    return createWithInit(sprite, sprite->initWithFile(fileName));
}

Sprite* Sprite::createWithFrameName(std::string_view frameName) {
    Sprite* sprite = new Sprite();
    return createWithInit(sprite, sprite->initWithFrameName(frameName));
}

Sprite* Sprite::createWithFrame(SpriteFrame* frame) {
    Sprite* sprite = new Sprite();
    return createWithInit(sprite, sprite->initWithFrame(frame));
}

Sprite* Sprite::createWithTexture(Texture* texture) {
    return createWithFrame(SpriteFrame::createWithTexture(texture));
}

bool Sprite::init() {
    setAnchorPoint({0.5f, 0.5f});
    return true;
}

bool Sprite::initWithFile(std::string_view fileName) {
    // Runs first, as the setter below changes only the frame and the content size, not the anchor.
    init();
    return setTextureFile(fileName);
}

bool Sprite::initWithFrameName(std::string_view frameName) {
    init();
    return setSpriteFrame(frameName);
}

bool Sprite::initWithFrame(SpriteFrame* frame) {
    init();
    // A null frame fails here, while setSpriteFrame accepts null later on to empty the sprite.
    if (frame == nullptr) {
        return false;
    }
    setSpriteFrame(frame);
    return true;
}

// Replaces any content size set by hand, so a custom size must be set again after each frame
// change.
void Sprite::setSpriteFrame(SpriteFrame* frame) {
    markChanged();
    frame_ = frame;
    setContentSize(frame != nullptr ? frame->getOriginalSize() : Size());
}

bool Sprite::setSpriteFrame(std::string_view frameName) {
    SpriteFrame* frame = Atlases::instance().getFrame(frameName);
    // An unknown name leaves the current frame and size as they were.
    if (frame == nullptr) {
        return false;
    }
    setSpriteFrame(frame);
    return true;
}

bool Sprite::setTextureFile(std::string_view fileName) {
    Texture* texture = TextureCache::instance().addImage(fileName);
    if (texture == nullptr) {
        return false;
    }
    setSpriteFrame(SpriteFrame::createWithTexture(texture));
    return true;
}

void Sprite::draw(Renderer& renderer, const DrawState& state) {
    if (!frame_) {
        return;
    }
    Rect dest = frame_->trimmedDestination();
    Size size = getContentSize();
    Size original = frame_->getOriginalSize();
    // The content size may have been set apart from the frame: stretch to it.
    if (original.width > 0 && original.height > 0 && !(size == original)) {
        // With an original size of 100x50 and a content size of 200x50, sx is 2: a trimmed part at
        // x 10, 30 wide, moves to x 20 and becomes 60 wide.
        float sx = size.width / original.width, sy = size.height / original.height;
        dest = {dest.minX() * sx, dest.minY() * sy, dest.size.width * sx, dest.size.height * sy};
    }
    if (flippedX_) {
        // A trimmed part that sits off centre must change sides when flipped. In a width of 100, a
        // part covering 10..40 moves to 60..90.
        dest.origin.x = size.width - dest.maxX();
    }
    if (flippedY_) {
        dest.origin.y = size.height - dest.maxY();
    }
    renderer.drawQuad(frame_->getTexture(), frame_->getRect(), dest, state, {255, 255, 255, 255}, flippedX_,
                      flippedY_, blend_);
}

} // namespace engine
