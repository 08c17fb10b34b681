#pragma once

namespace vexbolt {

class PauseLayer;

// Hears that the player resumed: called at the end of the pause overlay's resume animation, just
// before the overlay removes itself. The play screen restarts its per-frame update here.
class PauseLayerDelegate {
public:
    virtual ~PauseLayerDelegate() = default;
    virtual void pauseLayerDidExit(PauseLayer* layer) = 0;
};

} // namespace vexbolt
