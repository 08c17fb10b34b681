#pragma once

namespace vexbolt {

class SettingLayer;

// Hears that the settings overlay is closing: called when its back button is tapped, before the
// closing animation.
class SettingLayerDelegate {
public:
    virtual ~SettingLayerDelegate() = default;
    virtual void settingLayerDidExit(SettingLayer* layer) { (void)layer; }
};

} // namespace vexbolt
