#pragma once

#include "engine/geometry.h"
#include "engine/node.h"

namespace engine {

// What nodes draw with. Nodes describe themselves through these calls and never
// touch SDL; a backend turns them into draw calls.
class Renderer {
public:
    virtual ~Renderer() = default;

    // Fills `rect` (node space) with `color`, under the node's transform and opacity.
    virtual void fillRect(const Rect& rect, const DrawState& state, Color4B color) = 0;
};

} // namespace engine
