#pragma once

namespace vexbolt {

class HubLayer;

// Hears the status bar's add buttons.
class HubLayerDelegate {
public:
    virtual ~HubLayerDelegate() = default;
    // `tab` is the tapped button's tag and the item-shop tab to open: 1 gold, 2 energy, 3 gems.
    virtual void hubLayerDidOpenShop(HubLayer* hub, int tab) = 0;
};

} // namespace vexbolt
