#pragma once

namespace vexbolt {

class ShopLayer;

// Hears that the hangar closed: called at the end of its closing animation, when a delegate is set.
class ShopLayerDelegate {
public:
    virtual ~ShopLayerDelegate() = default;
    virtual void shopLayerDidExit(ShopLayer* layer) { (void)layer; }
};

} // namespace vexbolt
