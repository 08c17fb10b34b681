#pragma once

#include <string>

#include "engine/node.h"
#include "engine/renderer.h"

namespace engine {

class Stage;

// Draws `node` and its visible subtree: children with negative z first, then
// the node, then the other children, with transforms, opacity and colour
// combined down the tree and clipping where a node asks for it. `parent` is
// the state the node's parent draws with.
void drawNodeTree(Renderer& renderer, Node* node, const DrawState& parent = {});

// One whole frame of the stage: clear to black, the running scene, the black
// fade of a scene transition on top.
void renderStage(Renderer& renderer, Stage& stage);

// Saves the last finished frame as PNG (or JPG by extension). False and one log line on failure.
bool captureFrame(Renderer& renderer, const std::string& path);

} // namespace engine
