#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/geometry.h"
#include "engine/node.h"
#include "engine/texture.h"

namespace engine {

class Image;

// One corner of a triangle. `position` is in node space (the renderer applies
// the draw state's transform), `uv` is in 0..1 of the texture with (0,0) at
// its top-left corner, `color` multiplies the texture (straight alpha).
struct Vertex {
    Vec2 position;
    Vec2 uv;
    Color4B color;
};

// Alpha: straight-alpha "over". Additive: colour added. Premultiplied: "over" for pixels whose
// colour is already multiplied by their alpha (what drawing into a transparent target leaves).
enum class BlendMode { Alpha, Additive, Premultiplied };

// What nodes draw with. Nodes describe themselves through these calls and never
// touch a graphics library; a backend turns them into draw calls. World space is the design
// area with y up; the renderer maps it onto its whole output.
class Renderer {
public:
    virtual ~Renderer() = default;

    // --- frame ---
    // Starts a frame cleared to `clear`, mapping the world area `designSize` onto the output.
    virtual void beginFrame(Size designSize, Color4B clear) = 0;
    // Sends everything queued to the output; the frame can then be read back or presented.
    virtual void endFrame() = 0;
    // Output size in pixels.
    virtual Size outputSize() const = 0;
    // Short name of the driver in use ("opengles2", "software", ...).
    virtual const char* name() const = 0;
    // Draw calls sent to the output since beginFrame (0 for renderers that do not count).
    virtual size_t batchCount() const { return 0; }
    // With counting on, the pixels the draws since beginFrame covered inside their clips (offscreen
    // drawing included, overlaps counted as often as they are drawn); 0 for renderers that do not
    // count. Counting costs time: for measurements only.
    virtual void setCountsPixels(bool counts) { (void)counts; }
    virtual double pixelsDrawn() const { return 0; }

    // --- drawing ---
    // Draws triangles from `indices` into `vertices`. Vertex colours are multiplied by
    // the state's colour and opacity. A null texture draws plain colour. Consecutive
    // calls with the same texture and blend mode are batched.
    virtual void drawTriangles(Texture* texture, const Vertex* vertices, size_t vertexCount,
                               const uint16_t* indices, size_t indexCount, const DrawState& state,
                               BlendMode blend = BlendMode::Alpha) = 0;

    // Fills `rect` (node space) with `color`, under the node's transform and opacity.
    void fillRect(const Rect& rect, const DrawState& state, Color4B color);
    // Draws the part `source` of `texture` (pixels, origin top-left) into `dest`
    // (node space, y up), tinted by `tint`; `flipX`/`flipY` mirror the picture.
    void drawQuad(Texture* texture, const Rect& source, const Rect& dest, const DrawState& state,
                  Color4B tint = {255, 255, 255, 255}, bool flipX = false, bool flipY = false,
                  BlendMode blend = BlendMode::Alpha);

    // --- clipping ---
    // Restricts drawing to `worldRect` intersected with the current clip, until `popClip`.
    virtual void pushClip(const Rect& worldRect) = 0;
    virtual void popClip() = 0;

    // --- offscreen drawing ---
    // Sends the drawing that follows, until `endOffscreen`, into `target` (made by
    // Texture::createTarget, of the output's size and mapped like the output) cleared to `clear`,
    // instead of the frame. False, and nothing changes, when this renderer cannot draw offscreen.
    virtual bool beginOffscreen(Texture* target, Color4B clear) {
        (void)target;
        (void)clear;
        return false;
    }
    // Back to drawing into the frame, under the clips it had before.
    virtual void endOffscreen() {}
    // True when this renderer draws offscreen and blends BlendMode::Premultiplied, which drawing
    // a part of the frame kept in a transparent texture needs.
    virtual bool keepsLayers() const { return false; }

    // --- read back ---
    // The last finished frame as an image (autoreleased); null on failure.
    virtual Image* readPixels() = 0;
};

} // namespace engine
