/*
 * Builds rectangles out of two triangles and passes them to drawTriangles, where the actual
 * drawing happens. fillRect makes a plain coloured area, drawQuad a piece of a texture.
 */
#include "engine/renderer.h"

namespace engine {

void Renderer::fillRect(const Rect& rect, const DrawState& state, Color4B color) {
    // Corners run from (minX, minY) around the rectangle, and the indices split it along the
    // diagonal from 0 to 2. With no texture, the texture coordinates stay zero.
    Vertex v[4] = {{{rect.minX(), rect.minY()}, {0, 0}, color},
                   {{rect.maxX(), rect.minY()}, {0, 0}, color},
                   {{rect.maxX(), rect.maxY()}, {0, 0}, color},
                   {{rect.minX(), rect.maxY()}, {0, 0}, color}};
    static constexpr uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
    drawTriangles(nullptr, v, 4, kIndices, 6, state);
}

void Renderer::drawQuad(Texture* texture, const Rect& source, const Rect& dest, const DrawState& state,
                        Color4B tint, bool flipX, bool flipY, BlendMode blend) {
    // An empty texture has to be refused here, since its size is the divisor below.
    if (texture == nullptr || texture->width() == 0 || texture->height() == 0) {
        return;
    }
    float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
    // Texture rows run top-down, node space bottom-up: the quad's bottom edge takes the source's last row.
    float u0 = source.minX() / tw, u1 = source.maxX() / tw;
    float vTop = source.minY() / th, vBottom = source.maxY() / th;
    // Flipping swaps texture coordinates only, so the quad stays in place: pixels 32 to 64 of a
    // 128-wide texture give 0.25 to 0.5, flipped 0.5 to 0.25.
    if (flipX) {
        std::swap(u0, u1);
    }
    if (flipY) {
        std::swap(vTop, vBottom);
    }
    Vertex v[4] = {{{dest.minX(), dest.minY()}, {u0, vBottom}, tint},
                   {{dest.maxX(), dest.minY()}, {u1, vBottom}, tint},
                   {{dest.maxX(), dest.maxY()}, {u1, vTop}, tint},
                   {{dest.minX(), dest.maxY()}, {u0, vTop}, tint}};
    static constexpr uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
    drawTriangles(texture, v, 4, kIndices, 6, state, blend);
}

} // namespace engine
