#pragma once

#include <SDL.h>

#include <unordered_set>
#include <vector>

#include "engine/renderer.h"
#include "engine/texture.h"

namespace engine::sdl {

// The renderer on an SDL_Renderer (any driver: opengles2, opengl, software).
// Triangles are transformed to pixels on the CPU and batched while texture,
// blend mode and clip stay the same; each batch is one SDL_RenderGeometry call.
// On the software driver, textured quads that stay rectangles (any rotation or
// mirror, one colour) go through SDL's copy instead: an upright one is a plain
// scaled blit, far cheaper than rasterising its triangles, and SDL's triangle
// path mirrors quads turned a quarter or three quarters.
class SdlRenderer final : public Renderer, public TextureHost {
public:
    // Takes over `renderer` (destroyed with this object).
    explicit SdlRenderer(SDL_Renderer* renderer);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    void beginFrame(Size designSize, Color4B clear) override;
    void endFrame() override;
    Size outputSize() const override;
    const char* name() const override { return name_; }
    void drawTriangles(Texture* texture, const Vertex* vertices, size_t vertexCount, const uint16_t* indices,
                       size_t indexCount, const DrawState& state, BlendMode blend) override;
    void pushClip(const Rect& worldRect) override;
    void popClip() override;
    Image* readPixels() override;
    bool beginOffscreen(Texture* target, Color4B clear) override;
    void endOffscreen() override;
    void forgetTexture(Texture* texture) override;
    bool keepsLayers() const override { return premultiplied_ != SDL_BLENDMODE_INVALID; }

    SDL_Renderer* sdlRenderer() const { return renderer_; }
    // Batches sent to SDL since the last beginFrame.
    size_t batchCount() const override { return batches_; }
    void setCountsPixels(bool counts) override { countsPixels_ = counts; }
    double pixelsDrawn() const override { return pixels_; }

private:
    SDL_Texture* upload(Texture* texture);
    void flush();
    // Software driver: draws the quads of one call, copies where they are rectangles and
    // triangles for the rest. False (nothing drawn) when the indices are not quads.
    bool drawQuadsByCopy(SDL_Texture* handle, Texture* texture, const SDL_Vertex* vertices,
                         size_t vertexCount, const uint16_t* indices, size_t indexCount, SDL_BlendMode mode);
    void appendGeometry(SDL_Texture* handle, SDL_BlendMode mode, const SDL_Vertex* vertices,
                        size_t vertexCount, const uint16_t* indices, size_t indexCount, size_t firstVertex);
    void applyClip();

    SDL_Renderer* renderer_;
    const char* name_ = "unknown";
    float scale_ = 1;
    float outputHeight_ = 0;
    bool software_ = false;
    std::vector<SDL_Vertex> transformed_;
    // Draws waiting to be sent, oldest first, each one SDL_RenderGeometry call. A new draw joins the
    // latest one of its texture and blending when nothing drawn after that one overlaps it, so
    // the pieces of things standing apart (enemies, their plates and letters) go in few calls and
    // every pixel still sees its draws in the order they were asked for.
    struct Batch {
        SDL_Texture* texture = nullptr;
        SDL_BlendMode blend = SDL_BLENDMODE_BLEND; // SDL_BLENDMODE_NONE for opaque pixels
        std::vector<SDL_Vertex> vertices;
        std::vector<int> indices;
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0; // bounds of the vertices, pixels
    };
    std::vector<Batch> pending_;
    std::vector<Batch> spare_; // emptied batches kept for their memory
    bool pendingUses(SDL_Texture* texture) const;
    void sendOldest();
    std::vector<SDL_Rect> clips_;
    // The frame's clips while drawing offscreen; the target drawn into (null: the frame).
    std::vector<SDL_Rect> frameClips_;
    SDL_Texture* offscreen_ = nullptr;
    std::unordered_set<Texture*> uploaded_;
    size_t batches_ = 0;
    bool countsPixels_ = false;
    double pixels_ = 0;
    // Adds the pixels of the batch's triangles inside the clip to pixels_.
    void countPixels(const Batch& batch);
    // BlendMode::Premultiplied as SDL takes it; invalid when the driver cannot blend that way.
    SDL_BlendMode premultiplied_ = SDL_BLENDMODE_INVALID;
};

} // namespace engine::sdl
