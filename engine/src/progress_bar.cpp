/*
 * Draws a sprite frame cut off on the right at a percentage of its width, shrinking the source and
 * the destination together so that the picture is revealed rather than squeezed.
 */
#include "engine/progress_bar.h"

#include <algorithm>

#include "engine/renderer.h"

namespace engine {

ProgressBar* ProgressBar::createWithFrameName(std::string_view frameName) {
    return createWithFrame(Atlases::instance().getFrame(frameName));
}

ProgressBar* ProgressBar::createWithFrame(SpriteFrame* frame) {
    ProgressBar* bar = new ProgressBar();
    return createWithInit(bar, bar->initWithFrame(frame));
}

bool ProgressBar::initWithFrame(SpriteFrame* frame) {
    // A null frame fails here, whereas setSpriteFrame accepts one later: the bar then has an empty
    // size and draws nothing.
    if (frame == nullptr) {
        return false;
    }
    setAnchorPoint({0.5f, 0.5f});
    setSpriteFrame(frame);
    return true;
}

void ProgressBar::setSpriteFrame(SpriteFrame* frame) {
    markChanged();
    frame_ = frame;
    setContentSize(frame != nullptr ? frame->getOriginalSize() : Size());
}

void ProgressBar::setPercentage(float percentage) {
    markChanged();
    percentage_ = std::clamp(percentage, 0.0f, 100.0f);
}

void ProgressBar::draw(Renderer& renderer, const DrawState& state) {
    if (!frame_ || percentage_ <= 0) {
        return;
    }
    // Cut the frame at the same fraction of the content width, trimmed margins included.
    Size size = getContentSize();
    Rect dest = frame_->trimmedDestination();
    float cut = size.width * percentage_ / 100.0f;
    if (cut <= dest.minX()) {
        return;
    }
    // With a content width of 100 and a picture from x = 10 to 90, 50 percent cuts at 50 and shows
    // 40 of 80, half of the source. Up to 10 percent shows nothing, and from 90 on all of it
    // shows.
    float visible = std::min(cut, dest.maxX()) - dest.minX();
    Rect source = frame_->getRect();
    float fraction = visible / dest.size.width;
    source.size.width *= fraction;
    dest.size.width = visible;
    renderer.drawQuad(frame_->getTexture(), source, dest, state);
}

} // namespace engine
