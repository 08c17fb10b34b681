#include "engine/render_tree.h"

#include <cstdint>
#include <cstring>

#include "engine/image.h"
#include "engine/log.h"
#include "engine/stage.h"
#include "engine/texture.h"

namespace engine {
namespace {

Color3B multiply(Color3B a, Color3B b) {
    return {static_cast<uint8_t>(a.r * b.r / 255), static_cast<uint8_t>(a.g * b.g / 255),
            static_cast<uint8_t>(a.b * b.b / 255)};
}

} // namespace

namespace {

// One walk of the tree in drawing order. `Everything` draws it all; with a node that keeps the
// drawing below it (`marker`), `Below` draws up to and with the marker's own drawing and then
// stops, and `Above` draws `kept` (what `Below` drew) in place of all that and then the rest.
struct Walk {
    enum class Part { Everything, Below, Above };
    Renderer* renderer = nullptr;
    Part part = Part::Everything;
    Node* marker = nullptr;
    Texture* kept = nullptr;
    Size keptArea;
    bool reached = false; // the marker's own drawing is behind
};

void drawOwn(Walk& walk, Node* node, const DrawState& state) {
    switch (walk.part) {
    case Walk::Part::Everything:
        node->draw(*walk.renderer, state);
        return;
    case Walk::Part::Below:
        if (!walk.reached) {
            node->draw(*walk.renderer, state);
        }
        break;
    case Walk::Part::Above:
        if (walk.reached) {
            node->draw(*walk.renderer, state);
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
    Scene* scene = stage.getRunningScene();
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
