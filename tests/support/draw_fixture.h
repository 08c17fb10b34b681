/*
 * Support for drawing tests: the atlas, a font path, two shared headless displays and a renderer
 * that records draw calls instead of painting. The displays are opened on first use and kept for
 * the whole program. Tests that need no pixels can pass RecordingRenderer to the drawing code and
 * inspect its calls and clip depth.
 */
#pragma once

#include <string>
#include <vector>

#include "engine/atlas.h"
#include "engine/display.h"
#include "engine/renderer.h"
#include "engine/stage.h"
#include "test_paths.h"

namespace vexbolt::test {

// Loads the drawing test atlas (tests/fixtures/draw/atlas.plist) once.
inline void loadDrawAtlas() {
    engine::Atlases::instance().addFile(fixturePath("draw/atlas.plist"));
}

// A system font, so tests that use it need the Liberation fonts installed at this path.
inline const char* testFontPath() {
    return "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
}

// One headless display of 128x128 pixels for the whole test program.
inline engine::Display& headlessDisplay() {
    // release() gives up ownership on purpose of the static pointer: the display is not destroyed
    // at exit, so it stays valid during static destruction.
    static engine::Display* display = [] {
        engine::DisplayConfig config;
        config.width = 128;
        config.height = 128;
        config.headless = true;
        return engine::Display::open(config).release();
    }();
    return *display;
}

// The same, drawn by SDL's software renderer.
inline engine::Display& softwareDisplay() {
    static engine::Display* display = [] {
        engine::DisplayConfig config;
        config.width = 128;
        config.height = 128;
        config.headless = true;
        config.softwareRenderer = true;
        return engine::Display::open(config).release();
    }();
    return *display;
}

// Records what nodes ask to draw, without drawing.
class RecordingRenderer : public engine::Renderer {
public:
    struct Call {
        // Not owned; the texture must outlive the record if a test looks into it.
        engine::Texture* texture;
        std::vector<engine::Vec2> worldPositions;
        std::vector<engine::Vertex> vertices;
        float opacity;
    };
    std::vector<Call> calls;
    // Returns to 0 when pushes and pops balance. Two pushes and one pop leave clipDepth at 1 and
    // maxClipDepth at 2.
    int clipDepth = 0;
    int maxClipDepth = 0;

    // Drops the calls of the previous frame; the clip counters carry on across frames.
    void beginFrame(engine::Size, engine::Color4B) override { calls.clear(); }
    void endFrame() override {}
    engine::Size outputSize() const override { return {640, 1136}; }
    const char* name() const override { return "recording"; }
    void drawTriangles(engine::Texture* texture, const engine::Vertex* vertices, size_t vertexCount,
                       const uint16_t*, size_t, const engine::DrawState& state, engine::BlendMode) override {
        // The vertices are copied, since the caller's array may be gone later. worldPositions
        // holds the same points in the same order after the transform; the indices are not
        // recorded.
        Call call{texture, {}, {vertices, vertices + vertexCount}, state.opacity};
        for (size_t i = 0; i < vertexCount; ++i) {
            call.worldPositions.push_back(state.transform.apply(vertices[i].position));
        }
        calls.push_back(std::move(call));
    }
    void pushClip(const engine::Rect&) override { maxClipDepth = std::max(maxClipDepth, ++clipDepth); }
    void popClip() override { --clipDepth; }
    engine::Image* readPixels() override { return nullptr; }
};

} // namespace vexbolt::test
