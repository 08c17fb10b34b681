#pragma once

#include <string_view>

#include "engine/atlas.h"
#include "engine/node.h"

namespace engine {

// A bar that shows the left `percentage` (0..100) of its frame.
class ProgressBar : public Node {
public:
    // Null when the frame is missing.
    static ProgressBar* createWithFrameName(std::string_view frameName);
    static ProgressBar* createWithFrame(SpriteFrame* frame);

    bool initWithFrame(SpriteFrame* frame);
    void setSpriteFrame(SpriteFrame* frame);
    // Clamped to 0..100.
    void setPercentage(float percentage);
    float getPercentage() const { return percentage_; }

    void draw(Renderer& renderer, const DrawState& state) override;

protected:
    ProgressBar() = default;

private:
    RefPtr<SpriteFrame> frame_;
    float percentage_ = 100;
};

} // namespace engine
