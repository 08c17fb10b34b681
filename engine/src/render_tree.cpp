#include "engine/render_tree.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/image.h"
#include "engine/log.h"
#include "engine/stage.h"
#include "engine/texture.h"

namespace engine {
namespace {

// 255 leaves the other factor unchanged, and fractions are cut: 128 with 128 gives 64.
Color3B multiply(Color3B a, Color3B b) {
    return {static_cast<uint8_t>(a.r * b.r / 255), static_cast<uint8_t>(a.g * b.g / 255),
            static_cast<uint8_t>(a.b * b.b / 255)};
}

} // namespace

namespace {

// One walk of the tree in drawing order. `Everything` draws it all; with a node that keeps the
// drawing below it (`marker`), `Below` draws up to and with the marker's own drawing and then
// stops, and `Above` draws `kept` (what `Below` drew) in place of all that and then the rest.
// A node that covers what is drawn before it: its opaque part in frame space (y up, the design
// area mapped onto the output), until the walk has drawn it.
struct Cover {
    Node* node = nullptr;
    Rect rect;
    bool reached = false;
};

struct Walk {
    enum class Part { Everything, Below, Above };
    Renderer* renderer = nullptr;
    Part part = Part::Everything;
    Node* marker = nullptr;
    Texture* kept = nullptr;
    Size keptArea;
    bool reached = false;    // the marker's own drawing is behind
    bool offscreen = false;  // drawing into a texture already: no layer is kept from here
    Node* keeping = nullptr; // the layer being drawn into its texture (drawn as its nodes)
    Size area;               // the design area the frame maps onto the output (empty: unknown)
    std::vector<Cover>* covers = nullptr;
};

float areaOf(const Rect& r) {
    return std::max(0.0f, r.size.width) * std::max(0.0f, r.size.height);
}

// What of `box` is left outside `cover`, added to `out`, when that is one or two rectangles (the
// cover takes the whole box, a side of it, a band across it or nothing); otherwise all of `box`.
void uncovered(const Rect& box, const Rect& cover, std::vector<Rect>& out) {
    if (cover.maxX() <= box.minX() || cover.minX() >= box.maxX() || cover.maxY() <= box.minY() ||
        cover.minY() >= box.maxY()) {
        out.push_back(box);
        return;
    }
    const bool acrossX = cover.minX() <= box.minX() && cover.maxX() >= box.maxX();
    const bool acrossY = cover.minY() <= box.minY() && cover.maxY() >= box.maxY();
    if (acrossX) {
        if (cover.minY() > box.minY()) {
            out.push_back({box.minX(), box.minY(), box.size.width, cover.minY() - box.minY()});
        }
        if (cover.maxY() < box.maxY()) {
            out.push_back({box.minX(), cover.maxY(), box.size.width, box.maxY() - cover.maxY()});
        }
    } else if (acrossY) {
        if (cover.minX() > box.minX()) {
            out.push_back({box.minX(), box.minY(), cover.minX() - box.minX(), box.size.height});
        }
        if (cover.maxX() < box.maxX()) {
            out.push_back({cover.maxX(), box.minY(), box.maxX() - cover.maxX(), box.size.height});
        }
    } else {
        out.push_back(box);
    }
}

// Draws a node's own picture, leaving out what covers drawn later hide: nothing when they hide
// all of it, under a clip for each piece left when they hide a good part of it.
void drawVisible(Walk& walk, Node* node, const DrawState& state) {
    const AffineTransform& t = state.transform;
    if (walk.covers == nullptr || walk.covers->empty() || !node->drawsInsideContent() || t.b != 0 ||
        t.c != 0) {
        node->draw(*walk.renderer, state);
        return;
    }
    const Size size = node->getContentSize();
    Rect box = t.applyToRect({0, 0, size.width, size.height});
    if (walk.area.width > 0 && walk.area.height > 0) {
        // What falls outside the frame is never drawn: a backdrop larger than the frame counts as
        // the part it shows.
        const float x0 = std::max(box.minX(), 0.0f), y0 = std::max(box.minY(), 0.0f);
        const float x1 = std::min(box.maxX(), walk.area.width), y1 = std::min(box.maxY(), walk.area.height);
        box = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    constexpr size_t kMostPieces = 4;
    std::vector<Rect> shown{box}, next;
    for (const Cover& cover : *walk.covers) {
        if (cover.reached) {
            continue;
        }
        next.clear();
        for (const Rect& piece : shown) {
            uncovered(piece, cover.rect, next);
        }
        if (next.size() > kMostPieces) {
            break;
        }
        shown.swap(next);
    }
    float left = 0;
    for (const Rect& piece : shown) {
        left += areaOf(piece);
    }
    if (left <= 0) {
        return;
    }
    // A clip breaks the batch: only worth it for a good share of a picture.
    if (left >= 0.75f * areaOf(box)) {
        node->draw(*walk.renderer, state);
        return;
    }
    for (const Rect& piece : shown) {
        if (areaOf(piece) > 0) {
            walk.renderer->pushClip(piece);
            node->draw(*walk.renderer, state);
            walk.renderer->popClip();
        }
    }
}

void drawOwn(Walk& walk, Node* node, const DrawState& state) {
    if (walk.covers != nullptr && node->coversBelow()) {
        for (Cover& cover : *walk.covers) {
            cover.reached = cover.reached || cover.node == node;
        }
    }
    switch (walk.part) {
    case Walk::Part::Everything:
        drawVisible(walk, node, state);
        return;
    case Walk::Part::Below:
        if (!walk.reached) {
            drawVisible(walk, node, state);
        }
        break;
    case Walk::Part::Above:
        if (walk.reached) {
            drawVisible(walk, node, state);
        } else if (node == walk.marker) {
            walk.renderer->drawQuad(walk.kept, {0, 0, walk.kept->size().width, walk.kept->size().height},
                                    {0, 0, walk.keptArea.width, walk.keptArea.height}, DrawState{});
        }
        break;
    }
    if (node == walk.marker) {
        walk.reached = true;
    }
}

bool drawKeptLayer(Walk& walk, Node* node, const DrawState& parent, const DrawState& state);

// The covers in `node`'s subtree are behind once it is drawn as one.
void reachCoversIn(Walk& walk, Node* node) {
    if (walk.covers != nullptr) {
        for (Cover& cover : *walk.covers) {
            cover.reached = cover.reached || cover.node->isDescendantOf(node);
        }
    }
}

void walkTree(Walk& walk, Node* node, const DrawState& parent) {
    if (node == nullptr || !node->isVisible() || (walk.part == Walk::Part::Below && walk.reached)) {
        return;
    }
    DrawState state;
    state.transform = parent.transform.concat(node->nodeToParentTransform());
    state.opacity = parent.opacity * (node->getOpacity() / 255.0f);
    state.color = multiply(parent.color, node->getColor());
    if (state.opacity <= 0) {
        return;
    }
    if (node->cachesDrawing() && node != walk.keeping && walk.renderer->keepsLayers() &&
        (walk.marker == nullptr || !walk.marker->isDescendantOf(node))) {
        if (walk.part == Walk::Part::Above && !walk.reached) {
            reachCoversIn(walk, node);
            return; // all of it is in the drawing kept below the marker
        }
        if (drawKeptLayer(walk, node, parent, state)) {
            return;
        }
    }

    const std::vector<Node*>& children = node->getChildren();
    bool clip = node->clipsChildren();
    size_t i = 0;
    if (clip) {
        Size size = node->getContentSize();
        walk.renderer->pushClip(state.transform.applyToRect({0, 0, size.width, size.height}));
    }
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) {
        walkTree(walk, children[i], state);
    }
    drawOwn(walk, node, state);
    for (; i < children.size(); ++i) {
        walkTree(walk, children[i], state);
    }
    if (clip) {
        walk.renderer->popClip();
    }
}

// What the frames keep of a layer that caches its drawing: its subtree drawn into a transparent
// texture of the output's size (so the colours in it are multiplied by their alpha), the part of
// it the subtree covers, and signatures of what it holds and of what the frame before showed.
class KeptLayer;

std::vector<KeptLayer*>& keptLayers() {
    static auto* layers = new std::vector<KeptLayer*>();
    return *layers;
}

uint64_t gFrames = 0; // frames drawn by renderStage
// A layer not drawn for this many frames lets go of its texture (a hidden keyboard panel).
constexpr uint64_t kIdleFrames = 120;

class KeptLayer : public RefCounted {
public:
    KeptLayer() { keptLayers().push_back(this); }
    Renderer* renderer = nullptr;
    RefPtr<Texture> texture;
    Rect pixels; // of the texture, top-left origin
    uint64_t signature = 0;
    uint64_t lastSignature = 0;
    uint64_t lastFrame = 0; // drawn at

protected:
    ~KeptLayer() override {
        std::vector<KeptLayer*>& layers = keptLayers();
        layers.erase(std::find(layers.begin(), layers.end(), this));
    }
};

void mix(uint64_t& hash, uint64_t value);

void mixFloat(uint64_t& hash, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    mix(hash, bits);
}

// The signature of a subtree (each node, its draw version) and the union of its visible nodes'
// bounding boxes in frame space.
void signLayer(uint64_t& hash, Rect& box, bool& any, Node* node, const AffineTransform& transform,
               float opacity) {
    mix(hash, reinterpret_cast<uintptr_t>(node));
    mix(hash, node->getDrawVersion());
    opacity *= node->getOpacity() / 255.0f;
    if (!node->isVisible() || opacity <= 0) {
        return;
    }
    const Size size = node->getContentSize();
    if (size.width > 0 && size.height > 0) {
        const Rect own = transform.applyToRect({0, 0, size.width, size.height});
        box = any ? box.unionWith(own) : own;
        any = true;
    }
    for (Node* child : node->getChildren()) {
        signLayer(hash, box, any, child, transform.concat(child->nodeToParentTransform()), opacity);
    }
}

// Draws a layer that caches its drawing from its texture, drawing it into the texture first when
// it changed and then stood still for a frame. False when the layer is to be drawn node by node
// this frame (it is moving, or the texture cannot be made).
bool drawKeptLayer(Walk& walk, Node* node, const DrawState& parent, const DrawState& state) {
    Renderer& renderer = *walk.renderer;
    const Size output = renderer.outputSize();
    const Size area = walk.area;
    if (output.width <= 0 || output.height <= 0 || area.height <= 0) {
        return false;
    }
    uint64_t signature = 0;
    Rect box;
    bool any = false;
    signLayer(signature, box, any, node, state.transform, parent.opacity);
    const AffineTransform& t = state.transform;
    for (float value : {t.a, t.b, t.c, t.d, t.tx, t.ty, state.opacity, output.width, output.height,
                        area.width, area.height}) {
        mixFloat(signature, value);
    }
    mix(signature, (uint64_t{state.color.r} << 16) | (uint64_t{state.color.g} << 8) | state.color.b);
    auto* kept = dynamic_cast<KeptLayer*>(node->drawCache());
    if (kept == nullptr || kept->renderer != &renderer) {
        kept = new KeptLayer();
        kept->renderer = &renderer;
        node->setDrawCache(kept);
        kept->release();
    }
    kept->lastFrame = gFrames;
    if (!any) {
        return true; // nothing of it shows
    }
    const int width = static_cast<int>(output.width), height = static_cast<int>(output.height);
    bool good = kept->texture && kept->signature == signature && kept->texture->width() == width &&
                kept->texture->height() == height && kept->texture->backendHost() != nullptr;
    if (!good && signature == kept->lastSignature && !walk.offscreen) {
        // The pixels the subtree covers, with a margin for smoothed edges, within the output.
        const float scale = output.height / area.height;
        constexpr float kMargin = 2;
        const float x0 = std::max(0.0f, std::floor(box.minX() * scale) - kMargin);
        const float x1 = std::min(output.width, std::ceil(box.maxX() * scale) + kMargin);
        const float y0 = std::max(0.0f, std::floor(output.height - box.maxY() * scale) - kMargin);
        const float y1 = std::min(output.height, std::ceil(output.height - box.minY() * scale) + kMargin);
        if (x1 <= x0 || y1 <= y0) {
            kept->lastSignature = signature;
            return true; // wholly outside the output
        }
        if (!kept->texture || kept->texture->width() != width || kept->texture->height() != height) {
            kept->texture = Texture::createTarget(width, height);
        }
        if (kept->texture && renderer.beginOffscreen(kept->texture.get(), {0, 0, 0, 0})) {
            Walk into;
            into.renderer = &renderer;
            into.offscreen = true;
            into.keeping = node;
            into.area = area;
            walkTree(into, node, parent);
            renderer.endOffscreen();
            kept->signature = signature;
            kept->pixels = {x0, y0, x1 - x0, y1 - y0};
            good = true;
        }
    }
    kept->lastSignature = signature;
    if (!good) {
        return false;
    }
    reachCoversIn(walk, node);
    const float scale = output.height / area.height;
    const Rect& p = kept->pixels;
    const Rect dest{p.minX() / scale, (output.height - p.maxY()) / scale, p.size.width / scale,
                    p.size.height / scale};
    renderer.drawQuad(kept->texture.get(), p, dest, DrawState{}, {255, 255, 255, 255}, false, false,
                      BlendMode::Premultiplied);
    return true;
}

// The covers of the running scene this frame: nodes that cover what is below them, shown upright
// at full opacity and unclipped, with their opaque parts in frame space.
std::vector<Cover> coversOf(Scene* scene, const AffineTransform& root) {
    std::vector<Cover> covers;
    for (Node* node : Node::nodesCoveringBelow()) {
        if (!node->isRunning() || !node->isDescendantOf(scene)) {
            continue;
        }
        const Rect opaque = node->opaqueRect();
        bool shown = areaOf(opaque) > 0;
        for (Node* n = node; shown && n != nullptr; n = n->getParent()) {
            shown = n->isVisible() && n->getOpacity() == 255 && (n == node || !n->clipsChildren());
        }
        const AffineTransform t = root.concat(node->nodeToWorldTransform());
        if (shown && t.b == 0 && t.c == 0) {
            covers.push_back({node, t.applyToRect(opaque), false});
        }
    }
    return covers;
}

// What is drawn up to a node that keeps the drawing below it: the first such node in drawing
// order, and a signature of every node drawn before it and of itself (each one's draw version),
// which changes whenever any of their drawing does.
struct Below {
    Node* marker = nullptr;
    uint64_t signature = 0;
};

void mix(uint64_t& hash, uint64_t value) {
    hash = (hash ^ value) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
}

// False once the marker's own drawing is reached. A marker under a node that clips its children
// is not used (the kept drawing covers the whole frame, unclipped).
bool signBelow(Below& below, Node* node, float parentOpacity, bool clipped) {
    mix(below.signature, reinterpret_cast<uintptr_t>(node));
    mix(below.signature, node->getDrawVersion());
    const float opacity = parentOpacity * (node->getOpacity() / 255.0f);
    if (!node->isVisible() || opacity <= 0) {
        return true;
    }
    const std::vector<Node*>& children = node->getChildren();
    const bool clips = clipped || node->clipsChildren();
    size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) {
        if (!signBelow(below, children[i], opacity, clips)) {
            return false;
        }
    }
    if (node->keepsDrawingBelow() && !clipped) {
        below.marker = node;
        return false;
    }
    for (; i < children.size(); ++i) {
        if (!signBelow(below, children[i], opacity, clips)) {
            return false;
        }
    }
    return true;
}

// The drawing kept below a marker from an earlier frame, for one renderer.
struct Kept {
    Renderer* renderer = nullptr;
    RefPtr<Texture> texture;
    uint64_t signature = 0;     // of what the texture holds; 0: nothing
    uint64_t lastSignature = 0; // seen at the frame before
};

Kept& kept() {
    static Kept k;
    return k;
}

constexpr Color4B kClear{0, 0, 0, 255};

} // namespace

void drawNodeTree(Renderer& renderer, Node* node, const DrawState& parent) {
    Walk walk;
    walk.renderer = &renderer;
    walkTree(walk, node, parent);
}

void renderStage(Renderer& renderer, Stage& stage) {
    // After a window resize the screens keep their layout, fitted into the frame.
    Size visible = stage.getVisibleSize();
    DrawState root;
    root.transform = stage.designToFrame();
    const Size area = stage.frameDesignSize();
    renderer.beginFrame(area, kClear);
    Walk walk;
    walk.renderer = &renderer;
    walk.area = area;
    Scene* scene = stage.getRunningScene();
    std::vector<Cover> covers;
    if (scene != nullptr && !Node::nodesCoveringBelow().empty()) {
        covers = coversOf(scene, root.transform);
        walk.covers = &covers;
    }
    if (Node::countKeepingDrawingBelow() == 0 && kept().texture) {
        kept() = Kept{}; // nothing keeps a drawing any more: the texture goes
    }
    if (scene != nullptr && Node::countKeepingDrawingBelow() > 0) {
        Below below;
        signBelow(below, scene, 1.0f, false);
        const Size output = renderer.outputSize();
        for (float value :
             {root.transform.a, root.transform.b, root.transform.c, root.transform.d, root.transform.tx,
              root.transform.ty, area.width, area.height, output.width, output.height}) {
            uint32_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            mix(below.signature, bits);
        }
        Kept& k = kept();
        if (k.renderer != &renderer) {
            k = Kept{};
            k.renderer = &renderer;
        }
        const int width = static_cast<int>(output.width), height = static_cast<int>(output.height);
        if (below.marker != nullptr) {
            // (A renderer gone lets go of the texture's copy: then it is drawn again.)
            bool good = k.texture && k.signature == below.signature && k.texture->width() == width &&
                        k.texture->height() == height && k.texture->backendHost() != nullptr;
            // Kept once it stood still for a frame, so a part below that moves every frame is not
            // drawn twice each frame.
            if (!good && below.signature == k.lastSignature) {
                if (!k.texture || k.texture->width() != width || k.texture->height() != height) {
                    k.texture = Texture::createTarget(width, height);
                }
                if (k.texture && renderer.beginOffscreen(k.texture.get(), kClear)) {
                    Walk into;
                    into.renderer = &renderer;
                    into.part = Walk::Part::Below;
                    into.marker = below.marker;
                    into.offscreen = true;
                    into.area = area;
                    std::vector<Cover> coversBelow = covers;
                    into.covers = coversBelow.empty() ? nullptr : &coversBelow;
                    walkTree(into, scene, root);
                    renderer.endOffscreen();
                    k.signature = below.signature;
                    good = true;
                }
            }
            k.lastSignature = below.signature;
            if (good) {
                walk.part = Walk::Part::Above;
                walk.marker = below.marker;
                walk.kept = k.texture.get();
                walk.keptArea = area;
            }
        } else {
            k.texture = nullptr;
            k.signature = k.lastSignature = 0;
        }
    }
    if (scene != nullptr) {
        walkTree(walk, scene, root);
    }
    float fade = stage.getFadeAlpha();
    if (fade > 0) {
        DrawState state = root;
        state.opacity = fade;
        renderer.fillRect({0, 0, visible.width, visible.height}, state, {0, 0, 0, 255});
    }
    renderer.endFrame();
    ++gFrames;
    for (KeptLayer* layer : keptLayers()) {
        if (layer->texture && gFrames - layer->lastFrame > kIdleFrames) {
            layer->texture = nullptr;
            layer->signature = 0;
        }
    }
}

bool captureFrame(Renderer& renderer, const std::string& path) {
    Image* image = renderer.readPixels();
    if (image == nullptr) {
        logError("capture: cannot read the frame for " + path);
        return false;
    }
    return image->saveToFile(path);
}

} // namespace engine
