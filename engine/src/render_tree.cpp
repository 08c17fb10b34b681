/*
 * Draws a stage by walking its node tree. renderStage opens the frame, draws the running scene and
 * lays the fade over it, while drawNodeTree combines each node's transform, opacity and colour
 * with its parent's and passes the result down. captureFrame saves the renderer's pixels to a
 * file.
 */
#include "engine/render_tree.h"

#include "engine/image.h"
#include "engine/log.h"
#include "engine/stage.h"

namespace engine {
namespace {

// 255 leaves the other factor unchanged, and fractions are cut: 128 with 128 gives 64.
Color3B multiply(Color3B a, Color3B b) {
    return {static_cast<uint8_t>(a.r * b.r / 255), static_cast<uint8_t>(a.g * b.g / 255),
            static_cast<uint8_t>(a.b * b.b / 255)};
}

} // namespace

void drawNodeTree(Renderer& renderer, Node* node, const DrawState& parent) {
    if (node == nullptr || !node->isVisible()) {
        return;
    }
    DrawState state;
    state.transform = parent.transform.concat(node->nodeToParentTransform());
    state.opacity = parent.opacity * (node->getOpacity() / 255.0f);
    state.color = multiply(parent.color, node->getColor());
    // Skips the whole subtree, as children multiply by this opacity. It returns before pushClip,
    // so each push keeps its matching pop.
    if (state.opacity <= 0) {
        return;
    }

    const std::vector<Node*>& children = node->getChildren();
    bool clip = node->clipsChildren();
    size_t i = 0;
    if (clip) {
        Size size = node->getContentSize();
        renderer.pushClip(state.transform.applyToRect({0, 0, size.width, size.height}));
    }
    // Children with a negative z-order go behind the node's own drawing, the rest in front. The
    // loop stops at the first non-negative one, so the list must be sorted by z-order.
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) {
        drawNodeTree(renderer, children[i], state);
    }
    node->draw(renderer, state);
    for (; i < children.size(); ++i) {
        drawNodeTree(renderer, children[i], state);
    }
    if (clip) {
        renderer.popClip();
    }
}

void renderStage(Renderer& renderer, Stage& stage) {
    // After a window resize the screens keep their layout, fitted into the frame.
    Size visible = stage.getVisibleSize();
    DrawState root;
    root.transform = stage.designToFrame();
    renderer.beginFrame(stage.frameDesignSize(), {0, 0, 0, 255});
    if (Scene* scene = stage.getRunningScene()) {
        drawNodeTree(renderer, scene, root);
    }
    float fade = stage.getFadeAlpha();
    // Drawn after the scene, so the black covers it: a fade of 0.25 darkens it by a quarter.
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
