#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/node.h"
#include "engine/renderer.h"

namespace vexbolt::test {

// A renderer that draws nothing and records what it is asked to draw, for tests
// that check what nodes send and for benchmarks that send the same again by
// other means. Each frame (beginFrame) starts the record afresh.
class RecordingRenderer : public engine::Renderer {
public:
    // One drawTriangles call.
    struct Call {
        engine::Texture* texture;                 // null: plain colour
        std::vector<engine::Vec2> worldPositions; // the vertices through the draw transform
        std::vector<engine::Vertex> vertices;     // as the node gave them
        std::vector<uint16_t> indices;
        float opacity;
        engine::DrawState state;
        engine::BlendMode blend;
    };
    // A clip pushed (`rect` in world space) or popped, after `callsBefore` calls of the frame.
    struct ClipChange {
        size_t callsBefore;
        bool push;
        engine::Rect rect;
    };

    explicit RecordingRenderer(engine::Size output = {640, 1136}) : output_(output) {}

    std::vector<Call> calls;
    std::vector<ClipChange> clipChanges;
    int clipDepth = 0;
    int maxClipDepth = 0;
    // The design size of the frame being recorded; empty until beginFrame.
    engine::Size designSize;

    void beginFrame(engine::Size design, engine::Color4B) override {
        designSize = design;
        calls.clear();
        clipChanges.clear();
    }
    void endFrame() override {}
    engine::Size outputSize() const override { return output_; }
    const char* name() const override { return "recording"; }
    void drawTriangles(engine::Texture* texture, const engine::Vertex* vertices, size_t vertexCount,
                       const uint16_t* indices, size_t indexCount, const engine::DrawState& state,
                       engine::BlendMode blend) override {
        Call call{
            texture, {},   {vertices, vertices + vertexCount}, {indices, indices + indexCount}, state.opacity,
            state,   blend};
        for (size_t i = 0; i < vertexCount; ++i) {
            call.worldPositions.push_back(state.transform.apply(vertices[i].position));
        }
        calls.push_back(std::move(call));
    }
    void pushClip(const engine::Rect& worldRect) override {
        maxClipDepth = std::max(maxClipDepth, ++clipDepth);
        clipChanges.push_back({calls.size(), true, worldRect});
    }
    void popClip() override {
        --clipDepth;
        clipChanges.push_back({calls.size(), false, {}});
    }
    engine::Image* readPixels() override { return nullptr; }

private:
    engine::Size output_;
};

} // namespace vexbolt::test
