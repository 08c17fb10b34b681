#pragma once

namespace vexbolt {

// Hears the result of the reachability probe (true: online).
class CheckNetworkDelegate {
public:
    virtual ~CheckNetworkDelegate() = default;
    virtual void checkInternetDidChecked(bool online) = 0;
};

} // namespace vexbolt
