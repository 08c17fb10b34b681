/*
 * Draws textured and coloured triangles through an SDL_Renderer, holding draws back so that those
 * sharing a texture and blend mode go out in one call. A draw first brings its texture up to date
 * on the SDL side, then turns its vertices into screen pixels, and finally joins a pending batch
 * or, on the software driver, becomes plain rectangle copies where its quads allow it. Batches are
 * sent oldest first. Because they hold raw SDL textures and rely on the current clip and target,
 * code that changes any of these flushes first. Drawing belongs between beginFrame(), which sets
 * the scale and height used by the conversion, and endFrame(), which sends what is left.
 */
#include "sdl/sdl_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/image.h"
#include "engine/log.h"

namespace engine::sdl {
namespace {

// Limits joining only: a single draw with more vertices than this still gets a batch of its own.
constexpr size_t kMaxBatchVertices = 65536;
// How many draws may wait at once for a later draw to join them.
constexpr size_t kMostPending = 8;

// Result = source + destination * (1 - source alpha), for colour and alpha alike. The source
// colour is not multiplied by its alpha again: 64 at alpha 128 over 200 gives about 64 + 200 *
// 0.498 = 164.
SDL_BlendMode premultipliedBlend() {
    return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                      SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                                      SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
}

SDL_BlendMode sdlBlend(BlendMode mode) {
    switch (mode) {
    case BlendMode::Additive:
        return SDL_BLENDMODE_ADD;
    case BlendMode::Premultiplied:
        return premultipliedBlend();
    // Leaves the switch to share the return below, which also answers a value outside the enum.
    case BlendMode::Alpha:
        break;
    }
    return SDL_BLENDMODE_BLEND;
}

} // namespace

// Takes over the SDL renderer: the destructor destroys it. The driver's name decides whether
// drawTriangles() tries copies first, and the premultiplied mode is tested by setting it once.
SdlRenderer::SdlRenderer(SDL_Renderer* renderer) : renderer_(renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0 && info.name != nullptr) {
        name_ = info.name;
    }
    software_ = std::string_view(name_) == "software";
    // Drivers that cannot blend premultiplied pixels refuse the mode (the software one does).
    if (SDL_RenderTargetSupported(renderer_) &&
        SDL_SetRenderDrawBlendMode(renderer_, premultipliedBlend()) == 0) {
        premultiplied_ = premultipliedBlend();
    }
    // Undoes the test above, so that the draw blend mode does not depend on whether the driver
    // accepted it.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    outputHeight_ = outputSize().height;
}

// The textures may outlive this renderer, so their handles are cleared while uploaded_ still lists
// them. Otherwise they would keep pointers to SDL textures that are about to be freed.
SdlRenderer::~SdlRenderer() {
    for (Texture* texture : uploaded_) {
        texture->setBackendHandle(nullptr, nullptr, 0);
    }
    // Destroying the renderer frees every SDL texture made with it.
    SDL_DestroyRenderer(renderer_);
}

Size SdlRenderer::outputSize() const {
    // Stays 0 x 0 when SDL cannot tell the size; readPixels() then returns null.
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

// The size is read again each frame, so a resized window takes effect here. With a design height
// of 640 and an output 1280 pixels high the scale is 2, and the width merely shows more or less of
// the world. A design height of 0 falls back to a scale of 1.
void SdlRenderer::beginFrame(Size designSize, Color4B clear) {
    Size out = outputSize();
    outputHeight_ = out.height;
    // Fixed-height policy: one scale for both axes, set by the height.
    scale_ = designSize.height > 0 ? out.height / designSize.height : 1;
    // Clips still on the stack from the previous frame are dropped along with SDL's own.
    clips_.clear();
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(renderer_);
    batches_ = 0;
    pixels_ = 0;
}

// Sends the waiting batches to SDL, then has SDL hand its own queue to the driver. Nothing is
// presented here.
void SdlRenderer::endFrame() {
    flush();
    SDL_RenderFlush(renderer_);
}

// Returns the SDL texture to draw with, creating or refreshing it when the version it was made
// from is out of date. Null means that there is nothing to draw with: creation failed, or the
// texture is a target that beginOffscreen() has not yet prepared. It may flush, so it has to run
// before the caller adds its own geometry.
SDL_Texture* SdlRenderer::upload(Texture* texture) {
    if (texture->backendHost() != nullptr && texture->backendHost() != this) {
        // Drawn by another renderer before: that one lets go of its copy.
        texture->backendHost()->forgetTexture(texture);
        texture->setBackendHandle(nullptr, nullptr, 0);
    }
    auto* handle = static_cast<SDL_Texture*>(texture->backendHandle(this));
    if (handle != nullptr && texture->uploadedVersion() == texture->version()) {
        return handle;
    }
    if (texture->isTarget()) {
        return handle; // drawn into, never uploaded: null until it was
    }
    int w = texture->width(), h = texture->height();
    if (handle != nullptr) {
        int tw = 0, th = 0;
        SDL_QueryTexture(handle, nullptr, nullptr, &tw, &th);
        if (tw != w || th != h) {
            // Waiting batches hold this pointer and would draw with a destroyed texture.
            if (pendingUses(handle)) {
                flush();
            }
            SDL_DestroyTexture(handle);
            handle = nullptr;
        } else if (pendingUses(handle)) {
            // Waiting draws were made with the old pixels, and must reach SDL before these are
            // overwritten.
            flush();
        }
    }
    if (handle != nullptr) {
        // Same size: only the part that changed goes up (glyph pages grow a glyph at a time).
        Texture::Region changed = texture->changedRegion();
        if (changed.width <= 0 || changed.height <= 0) {
            // An empty region says nothing about what changed, so the whole picture goes up.
            changed = {0, 0, w, h};
        }
        SDL_Rect rect{changed.x, changed.y, changed.width, changed.height};
        // The source is the full picture, so the pitch stays a whole row and only the start moves.
        // For a picture 256 wide and a change at (8, 2), the first byte is (2 * 256 + 8) * 4 =
        // 2080.
        const uint8_t* first =
            texture->pixels().data() + (static_cast<size_t>(changed.y) * w + changed.x) * 4;
        SDL_UpdateTexture(handle, &rect, first, w * 4);
        // Recording the version is what lets the next call return early.
        texture->setBackendHandle(this, handle, texture->version());
        return handle;
    }
    if (handle == nullptr) {
        handle = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
        if (handle == nullptr) {
            logError(std::string("renderer: cannot create a texture: ") + SDL_GetError());
            // The old SDL texture may just have been destroyed above, so the texture must not keep
            // its address, nor the destructor's list keep the texture.
            texture->setBackendHandle(nullptr, nullptr, 0);
            uploaded_.erase(texture);
            return nullptr;
        }
        SDL_SetTextureScaleMode(handle, texture->isSmooth() ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    }
    SDL_UpdateTexture(handle, nullptr, texture->pixels().data(), w * 4);
    texture->setBackendHandle(this, handle, texture->version());
    texture->releasePixels(); // the renderer holds the copy now
    uploaded_.insert(texture);
    return handle;
}

// Destroys this renderer's copy. Other renderers call it too, when they take the texture over. The
// handle stored in the texture is left as it is; upload() clears it right after the call.
void SdlRenderer::forgetTexture(Texture* texture) {
    auto* handle = static_cast<SDL_Texture*>(texture->backendHandle(this));
    if (handle != nullptr) {
        // The batches keep only the raw pointer, so they have to be sent while it is still valid.
        if (pendingUses(handle)) {
            flush();
        }
        SDL_DestroyTexture(handle);
    }
    uploaded_.erase(texture);
}

// Draws an indexed triangle list in world coordinates, tinted by the state's colour and opacity.
// An empty list, or a texture that upload() has no handle for, draws nothing. A null texture is
// allowed and gives plain coloured triangles.
void SdlRenderer::drawTriangles(Texture* texture, const Vertex* vertices, size_t vertexCount,
                                const uint16_t* indices, size_t indexCount, const DrawState& state,
                                BlendMode blend) {
    if (vertexCount == 0 || indexCount == 0) {
        return;
    }
    SDL_Texture* handle = nullptr;
    if (texture != nullptr) {
        handle = upload(texture);
        if (handle == nullptr) {
            return;
        }
    }
    // Opaque pixels drawn fully opaque need no blending, which saves most of the
    // fill cost of backgrounds.
    SDL_BlendMode mode = sdlBlend(blend);
    // All three must hold: full opacity, a picture without transparency and every vertex at alpha
    // 255. One translucent vertex keeps blending on for the whole draw.
    if (blend == BlendMode::Alpha && state.opacity >= 1 && texture != nullptr && texture->isOpaque()) {
        bool allOpaque = true;
        for (size_t i = 0; i < vertexCount && allOpaque; ++i) {
            allOpaque = vertices[i].color.a == 255;
        }
        if (allOpaque) {
            mode = SDL_BLENDMODE_NONE;
        }
    }
    // World (y up, design units) to pixels (y down), folded into the node's transform.
    const AffineTransform& t = state.transform;
    float s = scale_, h = outputHeight_;
    // The minus signs on b and d and the h in ty turn y over. With scale 2, height 1280 and an
    // identity transform, world (10, 100) becomes x = 20 and y = 1280 - 200 = 1080.
    float a = t.a * s, b = -t.b * s, c = t.c * s, d = -t.d * s, tx = t.tx * s, ty = h - t.ty * s;
    float mr = state.color.r / 255.0f, mg = state.color.g / 255.0f, mb = state.color.b / 255.0f;
    // An opacity above 1 would push the alpha past 255, which does not fit in the Uint8 below.
    float ma = std::clamp(state.opacity, 0.0f, 1.0f);
    // A buffer reused by every draw. Its contents last only until the next call, so
    // appendGeometry() copies what it keeps.
    transformed_.resize(vertexCount);
    for (size_t i = 0; i < vertexCount; ++i) {
        const Vertex& v = vertices[i];
        SDL_Vertex& out = transformed_[i];
        out.position.x = a * v.position.x + c * v.position.y + tx;
        out.position.y = b * v.position.x + d * v.position.y + ty;
        // Adding 0.5 rounds to the nearest value instead of down: 255 at opacity 0.5 gives 128,
        // not 127.
        out.color.r = static_cast<Uint8>(v.color.r * mr + 0.5f);
        out.color.g = static_cast<Uint8>(v.color.g * mg + 0.5f);
        out.color.b = static_cast<Uint8>(v.color.b * mb + 0.5f);
        out.color.a = static_cast<Uint8>(v.color.a * ma + 0.5f);
        out.tex_coord.x = v.uv.x;
        out.tex_coord.y = v.uv.y;
    }
    // Tried only with a texture, since a copy needs a source picture. False means that nothing has
    // been drawn yet, so the whole list can still go the usual way.
    if (software_ && handle != nullptr &&
        drawQuadsByCopy(handle, texture, transformed_.data(), vertexCount, indices, indexCount, mode)) {
        return;
    }
    appendGeometry(handle, mode, transformed_.data(), vertexCount, indices, indexCount, 0);
}

// Adds the triangles to a waiting batch, or opens a new one. Needs at least one vertex, because
// the bounds start from the first. Only indices within firstVertex to firstVertex + vertexCount -
// 1 are taken over.
void SdlRenderer::appendGeometry(SDL_Texture* handle, SDL_BlendMode mode, const SDL_Vertex* vertices,
                                 size_t vertexCount, const uint16_t* indices, size_t indexCount,
                                 size_t firstVertex) {
    float x0 = vertices[firstVertex].position.x, x1 = x0;
    float y0 = vertices[firstVertex].position.y, y1 = y0;
    for (size_t i = firstVertex + 1; i < firstVertex + vertexCount; ++i) {
        x0 = std::min(x0, vertices[i].position.x);
        x1 = std::max(x1, vertices[i].position.x);
        y0 = std::min(y0, vertices[i].position.y);
        y1 = std::max(y1, vertices[i].position.y);
    }
    // The latest draw of the same texture and blending that nothing drawn after it overlaps
    // (edges that touch count as overlapping: smoothing reaches over them).
    Batch* into = nullptr;
    // Goes from newest to oldest. Joining an older batch draws these triangles before the batches
    // passed on the way, which is invisible only because none of them overlaps. The joined batch
    // itself needs no such test, as the new triangles come last within it.
    for (size_t i = pending_.size(); i-- > 0;) {
        Batch& batch = pending_[i];
        if (batch.texture == handle && batch.blend == mode &&
            batch.vertices.size() + vertexCount <= kMaxBatchVertices) {
            into = &batch;
            break;
        }
        // Apart means a gap of more than one pixel. A batch ending at x = 10 blocks a draw
        // starting at 11, but not one starting at 11.5. A matching batch that is too full is
        // tested like any other.
        if (!(batch.x1 < x0 - 1 || x1 + 1 < batch.x0 || batch.y1 < y0 - 1 || y1 + 1 < batch.y0)) {
            break;
        }
    }
    if (into == nullptr) {
        if (pending_.size() >= kMostPending) {
            // Sending the oldest makes room without changing the order of those that remain.
            sendOldest();
        }
        // Sent batches come back through spare_, so their vertex and index buffers need not be
        // allocated again.
        if (spare_.empty()) {
            pending_.emplace_back();
        } else {
            pending_.push_back(std::move(spare_.back()));
            spare_.pop_back();
        }
        into = &pending_.back();
        into->texture = handle;
        into->blend = mode;
        into->x0 = x0;
        into->y0 = y0;
        into->x1 = x1;
        into->y1 = y1;
    }
    // The bounds grow with each joined draw; a later search would otherwise miss overlaps with the
    // added part.
    into->x0 = std::min(into->x0, x0);
    into->y0 = std::min(into->y0, y0);
    into->x1 = std::max(into->x1, x1);
    into->y1 = std::max(into->y1, y1);
    // Shifts indices from the caller's array to the batch's. With 8 vertices already there and
    // firstVertex 4, base is 4, so the caller's index 6 becomes 10, the third vertex added.
    int base = static_cast<int>(into->vertices.size()) - static_cast<int>(firstVertex);
    into->vertices.insert(into->vertices.end(), vertices + firstVertex, vertices + firstVertex + vertexCount);
    for (size_t i = 0; i < indexCount; ++i) {
        if (indices[i] >= firstVertex && indices[i] < firstVertex + vertexCount) {
            into->indices.push_back(base + indices[i]);
        }
    }
}

// Tells whether a waiting batch draws with this texture, in which case it must be flushed before
// the texture is changed or destroyed.
bool SdlRenderer::pendingUses(SDL_Texture* texture) const {
    return std::any_of(pending_.begin(), pending_.end(),
                       [texture](const Batch& batch) { return batch.texture == texture; });
}

namespace {

bool nearly(float x, float y, float tolerance) {
    return std::fabs(x - y) <= tolerance;
}

bool sameColor(const SDL_Color& x, const SDL_Color& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

// A quad given as corners q[0..3] (triangles 0-1-2 and 0-2-3) that shows an upright
// rectangle of its texture, as SDL's copy draws it: where the picture goes before the
// turn, how far it turns clockwise and whether it is mirrored top to bottom.
struct Copy {
    SDL_Rect source;
    SDL_FRect dest;
    double angle = 0;
    bool flipVertical = false;
};

// Returns false when the quad cannot be shown as one copy; `out` is then not to be used. One
// colour for all corners is required, since a copy has a single tint.
bool quadAsCopy(const SDL_Vertex* q, int textureWidth, int textureHeight, Copy& out) {
    for (int k = 1; k < 4; ++k) {
        if (!sameColor(q[k].color, q[0].color)) {
            return false;
        }
    }
    // The corners holding the picture's top-left, top-right and bottom-left.
    float u0 = std::min({q[0].tex_coord.x, q[1].tex_coord.x, q[2].tex_coord.x, q[3].tex_coord.x});
    float u1 = std::max({q[0].tex_coord.x, q[1].tex_coord.x, q[2].tex_coord.x, q[3].tex_coord.x});
    float v0 = std::min({q[0].tex_coord.y, q[1].tex_coord.y, q[2].tex_coord.y, q[3].tex_coord.y});
    float v1 = std::max({q[0].tex_coord.y, q[1].tex_coord.y, q[2].tex_coord.y, q[3].tex_coord.y});
    // In texture coordinates, not pixels: on a texture 4096 wide it is about 0.4 of a pixel.
    const float uvTolerance = 1e-4f;
    int topLeft = -1, topRight = -1, bottomLeft = -1, bottomRight = -1;
    for (int k = 0; k < 4; ++k) {
        bool left = nearly(q[k].tex_coord.x, u0, uvTolerance),
             right = nearly(q[k].tex_coord.x, u1, uvTolerance);
        bool top = nearly(q[k].tex_coord.y, v0, uvTolerance),
             bottom = nearly(q[k].tex_coord.y, v1, uvTolerance);
        // Inside the edges neither side matches; with no width or height both do. Either way the
        // two flags are equal.
        if (left == right || top == bottom) {
            return false; // a corner inside the picture's edges, or a zero-sized picture
        }
        int& corner = top ? (left ? topLeft : topRight) : (left ? bottomLeft : bottomRight);
        // Two corners on the same spot of the picture. As each of the four corners must take a
        // different place, all four places are filled after the loop.
        if (corner >= 0) {
            return false;
        }
        corner = k;
    }
    const SDL_FPoint& a = q[topLeft].position;
    const SDL_FPoint& b = q[topRight].position;
    const SDL_FPoint& d = q[bottomLeft].position;
    const SDL_FPoint& c = q[bottomRight].position;
    float ex = b.x - a.x, ey = b.y - a.y; // the picture's x axis on screen
    float fx = d.x - a.x, fy = d.y - a.y; // its y axis
    float w = std::hypot(ex, ey), h = std::hypot(fx, fy);
    // Too short an axis gives no dependable direction for the turn.
    if (w < 1e-3f || h < 1e-3f) {
        return false;
    }
    // A rectangle: the axes at right angles and the fourth corner where they meet.
    const float tolerance = 0.05f;
    // The dot product divided by w * h is the cosine of the angle between the axes, so 0.05 allows
    // about 3 degrees off square. The fourth corner may be 0.05 pixels off on each axis.
    if (std::fabs(ex * fx + ey * fy) > tolerance * w * h || !nearly(a.x + ex + fx, c.x, 0.05f) ||
        !nearly(a.y + ey + fy, c.y, 0.05f)) {
        return false;
    }
    // Turned by the angle of its x axis; the y axis then points along (-sin, cos) unless mirrored.
    double angle = std::atan2(ey, ex);
    float cross = ex * fy - ey * fx; // > 0: the y axis is the x axis turned a quarter clockwise
    // A picture mirrored left to right is covered too: its x axis points left, which gives an
    // angle of 180 degrees and a negative cross, and a vertical flip followed by a half turn is
    // the same picture.
    out.flipVertical = cross < 0;
    out.angle = angle * 180.0 / M_PI;
    // SDL turns the rectangle about its centre, so the unturned one is built around the quad's
    // centre. Corners top-left (200, 100), top-right (200, 200) and bottom-left (150, 100) give w
    // = 100, h = 50, centre (175, 150), dest (125, 125, 100, 50) and an angle of 90.
    float cx = a.x + (ex + fx) / 2, cy = a.y + (ey + fy) / 2;
    out.dest = {cx - w / 2, cy - h / 2, w, h};
    // Back to whole texture pixels: u from 0.25 to 0.5 on a texture 256 wide gives x = 64 and w =
    // 64. A part that rounds to nothing is refused below.
    out.source = {static_cast<int>(std::lround(u0 * textureWidth)),
                  static_cast<int>(std::lround(v0 * textureHeight)),
                  static_cast<int>(std::lround((u1 - u0) * textureWidth)),
                  static_cast<int>(std::lround((v1 - v0) * textureHeight))};
    return out.source.w > 0 && out.source.h > 0;
}

} // namespace

// Draws a list of quads as SDL copies, each one that is no upright rectangle of the picture going
// to appendGeometry() instead. It returns false only from the checks before the first quad is
// drawn; after that it has taken care of the whole list, and the caller must not draw it again.
bool SdlRenderer::drawQuadsByCopy(SDL_Texture* handle, Texture* texture, const SDL_Vertex* vertices,
                                  size_t vertexCount, const uint16_t* indices, size_t indexCount,
                                  SDL_BlendMode mode) {
    // Only lists of quads: corners 4n..4n+3 drawn as triangles (0 1 2) (0 2 3).
    if (vertexCount % 4 != 0 || indexCount != vertexCount / 4 * 6) {
        return false;
    }
    static constexpr uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};
    for (size_t i = 0; i < indexCount; ++i) {
        // Index 7 belongs to the second quad, so it must be 1 * 4 + kQuad[1] = 5.
        if (indices[i] != (i / 6) * 4 + kQuad[i % 6]) {
            return false;
        }
    }
    for (size_t first = 0; first < vertexCount; first += 4) {
        const SDL_Vertex* q = vertices + first;
        Copy copy;
        if (!quadAsCopy(q, texture->width(), texture->height(), copy)) {
            // `q` already points at this quad's first corner, hence indices from 0 and a
            // firstVertex of 0.
            appendGeometry(handle, mode, q, 4, kQuad, 6, 0);
            continue;
        }
        // A copy goes straight to SDL, so everything waiting, including earlier quads of this same
        // list, has to be sent first to stay underneath.
        flush();
        SDL_SetTextureBlendMode(handle, mode);
        SDL_SetTextureColorMod(handle, q[0].color.r, q[0].color.g, q[0].color.b);
        SDL_SetTextureAlphaMod(handle, q[0].color.a);
        // Below a hundredth of a degree the turn cannot be seen, and the plain copy spares SDL the
        // rotation.
        bool upright = !copy.flipVertical && std::fabs(copy.angle) < 0.01;
        if (upright) {
            SDL_RenderCopyF(renderer_, handle, &copy.source, &copy.dest);
        } else {
            SDL_RenderCopyExF(renderer_, handle, &copy.source, &copy.dest, copy.angle, nullptr,
                              copy.flipVertical ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
        }
        // Triangles take their colour from the corners: leave the texture untinted for them.
        SDL_SetTextureColorMod(handle, 255, 255, 255);
        SDL_SetTextureAlphaMod(handle, 255);
        ++batches_;
    }
    return true;
}

namespace {

// The area of triangle (a, b, c) inside the rectangle [x0, x1] x [y0, y1].
double clippedTriangleArea(SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, float x0, float y0, float x1, float y1) {
    std::vector<SDL_FPoint> polygon{a, b, c}, next;
    auto clipBy = [&](auto inside, auto cross) {
        next.clear();
        for (size_t i = 0; i < polygon.size(); ++i) {
            const SDL_FPoint p = polygon[i], q = polygon[(i + 1) % polygon.size()];
            if (inside(p)) {
                next.push_back(p);
            }
            // The crossing is computed only when p and q lie on different sides, so their
            // coordinates differ and the divisions in atX and atY never have a zero divisor.
            if (inside(p) != inside(q)) {
                next.push_back(cross(p, q));
            }
        }
        polygon.swap(next);
    };
    auto atX = [](float x) {
        return [x](SDL_FPoint p, SDL_FPoint q) {
            return SDL_FPoint{x, p.y + (q.y - p.y) * (x - p.x) / (q.x - p.x)};
        };
    };
    auto atY = [](float y) {
        return [y](SDL_FPoint p, SDL_FPoint q) {
            return SDL_FPoint{p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y), y};
        };
    };
    clipBy([x0](SDL_FPoint p) { return p.x >= x0; }, atX(x0));
    clipBy([x1](SDL_FPoint p) { return p.x <= x1; }, atX(x1));
    clipBy([y0](SDL_FPoint p) { return p.y >= y0; }, atY(y0));
    clipBy([y1](SDL_FPoint p) { return p.y <= y1; }, atY(y1));
    double twice = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const SDL_FPoint p = polygon[i], q = polygon[(i + 1) % polygon.size()];
        twice += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    // The sign of the sum depends on the winding, which does not matter here.
    return std::fabs(twice) / 2;
}

} // namespace

// Adds the screen area of the batch's triangles to pixels_. Triangles that overlap are counted
// each time, so the sum measures the fill work rather than the pixels covered.
void SdlRenderer::countPixels(const Batch& batch) {
    int w = 0, h = 0;
    if (offscreen_ != nullptr) {
        SDL_QueryTexture(offscreen_, nullptr, nullptr, &w, &h);
    } else {
        SDL_GetRendererOutputSize(renderer_, &w, &h);
    }
    float x0 = 0, y0 = 0, x1 = static_cast<float>(w), y1 = static_cast<float>(h);
    // The top clip is already cut down to those below it, so it alone is enough.
    if (!clips_.empty()) {
        const SDL_Rect& clip = clips_.back();
        x0 = std::max(x0, static_cast<float>(clip.x));
        y0 = std::max(y0, static_cast<float>(clip.y));
        x1 = std::min(x1, static_cast<float>(clip.x + clip.w));
        y1 = std::min(y1, static_cast<float>(clip.y + clip.h));
    }
    const std::vector<int>& indices = batch.indices;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        pixels_ +=
            clippedTriangleArea(batch.vertices[static_cast<size_t>(indices[i])].position,
                                batch.vertices[static_cast<size_t>(indices[i + 1])].position,
                                batch.vertices[static_cast<size_t>(indices[i + 2])].position, x0, y0, x1, y1);
    }
}

// Sends the batch at the front; pending_ must not be empty. The clip and target in force now are
// those it was drawn under, as changing either flushes first.
void SdlRenderer::sendOldest() {
    Batch& batch = pending_.front();
    if (!batch.indices.empty()) {
        if (countsPixels_) {
            countPixels(batch);
        }
        // SDL takes the blend mode from the texture when there is one, and from the renderer when
        // there is none.
        if (batch.texture != nullptr) {
            SDL_SetTextureBlendMode(batch.texture, batch.blend);
        } else {
            SDL_SetRenderDrawBlendMode(renderer_, batch.blend);
        }
        SDL_RenderGeometry(renderer_, batch.texture, batch.vertices.data(),
                           static_cast<int>(batch.vertices.size()), batch.indices.data(),
                           static_cast<int>(batch.indices.size()));
        ++batches_;
    }
    // Emptied before it goes to spare_, as appendGeometry() adds to whatever the batch it takes
    // from there holds.
    batch.vertices.clear();
    batch.indices.clear();
    spare_.push_back(std::move(batch));
    pending_.erase(pending_.begin());
}

void SdlRenderer::flush() {
    while (!pending_.empty()) {
        sendOldest();
    }
}

void SdlRenderer::applyClip() {
    if (clips_.empty()) {
        SDL_RenderSetClipRect(renderer_, nullptr);
    } else {
        SDL_RenderSetClipRect(renderer_, &clips_.back());
    }
}

// Narrows drawing to a world rectangle within the current clip. The flush comes first because
// waiting draws belong to the old clip.
void SdlRenderer::pushClip(const Rect& worldRect) {
    flush();
    // Rounded outwards, so that partly covered pixels stay visible. World y is turned over, so
    // maxY gives the upper edge: at scale 2 and height 720, y from 100 to 200 becomes rows 320 to
    // 520.
    int x0 = static_cast<int>(std::floor(worldRect.minX() * scale_));
    int x1 = static_cast<int>(std::ceil(worldRect.maxX() * scale_));
    int y0 = static_cast<int>(std::floor(outputHeight_ - worldRect.maxY() * scale_));
    int y1 = static_cast<int>(std::ceil(outputHeight_ - worldRect.minY() * scale_));
    if (!clips_.empty()) {
        const SDL_Rect& outer = clips_.back();
        x0 = std::max(x0, outer.x);
        y0 = std::max(y0, outer.y);
        x1 = std::min(x1, outer.x + outer.w);
        y1 = std::min(y1, outer.y + outer.h);
    }
    // An empty clip still has to clip everything: SDL treats a 0-sized rect as "no clip".
    SDL_Rect rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    if (rect.w == 0 || rect.h == 0) {
        // One pixel just outside the output. A clip pushed inside it is cut to the same pixel or
        // to nothing, so it shows nothing either.
        rect = {-1, -1, 1, 1};
    }
    clips_.push_back(rect);
    applyClip();
}

// Sends what was drawn under the clip, then returns to the one below. With an empty stack it just
// leaves clipping off.
void SdlRenderer::popClip() {
    flush();
    if (!clips_.empty()) {
        clips_.pop_back();
    }
    applyClip();
}

// Redirects drawing into `target` until endOffscreen(). It does not nest: a second call before
// that returns false. The scale and height of the frame stay in use for the conversion to pixels.
bool SdlRenderer::beginOffscreen(Texture* target, Color4B clear) {
    if (target == nullptr || !target->isTarget() || offscreen_ != nullptr ||
        !SDL_RenderTargetSupported(renderer_)) {
        return false;
    }
    // What waits was meant for the frame and must go out before the target changes.
    flush();
    auto* handle = static_cast<SDL_Texture*>(target->backendHandle(this));
    if (handle == nullptr) {
        if (target->backendHost() != nullptr) {
            target->backendHost()->forgetTexture(target);
        }
        handle = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET,
                                   target->width(), target->height());
        if (handle == nullptr) {
            logError(std::string("renderer: cannot create a drawing target: ") + SDL_GetError());
            return false;
        }
        SDL_SetTextureScaleMode(handle, SDL_ScaleModeNearest);
        // From here upload() finds the handle, so the target can be drawn as an ordinary texture.
        target->setBackendHandle(this, handle, target->version());
        uploaded_.insert(target);
    }
    if (SDL_SetRenderTarget(renderer_, handle) != 0) {
        logError(std::string("renderer: cannot draw into a texture: ") + SDL_GetError());
        return false;
    }
    offscreen_ = handle;
    // The frame's clips are set aside, as they do not apply to the target. This happens only once
    // the target is set, so the failures above leave them untouched.
    frameClips_ = std::move(clips_);
    clips_.clear();
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(renderer_);
    return true;
}

void SdlRenderer::endOffscreen() {
    if (offscreen_ == nullptr) {
        return;
    }
    // Must precede the change of target, or the last draws would land in the frame.
    flush();
    SDL_SetRenderTarget(renderer_, nullptr);
    offscreen_ = nullptr;
    clips_ = std::move(frameClips_);
    frameClips_.clear();
    applyClip();
}

// Copies the current output into a new image, as 4 bytes per pixel with no padding between rows.
// Returns null when the output has no size or SDL cannot read it.
Image* SdlRenderer::readPixels() {
    flush();
    Size out = outputSize();
    int w = static_cast<int>(out.width), h = static_cast<int>(out.height);
    if (w <= 0 || h <= 0) {
        return nullptr;
    }
    // The cast comes first so that the product is computed as size_t; 1920 x 1080 takes 8294400
    // bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    SDL_Rect saved;
    SDL_RenderGetClipRect(renderer_, &saved);
    SDL_RenderSetClipRect(renderer_, nullptr);
    int rc = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4);
    applyClip();
    if (rc != 0) {
        logError(std::string("renderer: cannot read pixels: ") + SDL_GetError());
        return nullptr;
    }
    return Image::create(w, h, std::move(pixels));
}

} // namespace engine::sdl
