#pragma once

#include <string_view>

#include "engine/atlas.h"
#include "engine/node.h"
#include "engine/renderer.h"

namespace engine {

// A picture: a sprite frame (from an atlas or a whole image file) drawn over
// its content size, which is the frame's original size. An empty sprite draws
// nothing until given a frame.
class Sprite : public Node {
public:
    static Sprite* create();
    // From an image file (resolved through `Files`); null when it cannot be loaded.
    static Sprite* create(std::string_view fileName);
    // From an atlas frame; null when no atlas has it.
    static Sprite* createWithFrameName(std::string_view frameName);
    static Sprite* createWithFrame(SpriteFrame* frame);
    static Sprite* createWithTexture(Texture* texture);

    bool init() override;
    bool initWithFile(std::string_view fileName);
    bool initWithFrameName(std::string_view frameName);
    bool initWithFrame(SpriteFrame* frame);

    // Shows another frame; the content size follows it. Null empties the sprite.
    void setSpriteFrame(SpriteFrame* frame);
    // Shows an atlas frame by name; false (sprite unchanged) when it is missing.
    bool setSpriteFrame(std::string_view frameName);
    // Shows a whole image file; false (sprite unchanged) when it cannot be loaded.
    bool setTextureFile(std::string_view fileName);
    SpriteFrame* getSpriteFrame() const { return frame_.get(); }
    Texture* getTexture() const { return frame_ ? frame_->getTexture() : nullptr; }

    void setFlippedX(bool flipped) {
        flippedX_ = flipped;
        markChanged();
    }
    void setFlippedY(bool flipped) {
        flippedY_ = flipped;
        markChanged();
    }
    bool isFlippedX() const { return flippedX_; }
    bool isFlippedY() const { return flippedY_; }
    void setBlendMode(BlendMode mode) {
        blend_ = mode;
        markChanged();
    }
    BlendMode getBlendMode() const { return blend_; }

    void draw(Renderer& renderer, const DrawState& state) override;
    bool drawsInsideContent() const override { return true; }

protected:
    Sprite() = default;

private:
    RefPtr<SpriteFrame> frame_;
    bool flippedX_ = false;
    bool flippedY_ = false;
    BlendMode blend_ = BlendMode::Alpha;
};

} // namespace engine
