#pragma once

#include "engine/node.h"
#include "profile/CheckNetworkDelegate.h"

namespace vexbolt {

// Whether the game server can be reached: `checkInternet` fetches the probe URL (ProfileEnvironment::
// probeUrl) at once, ahead of queued requests, and tells the delegate in a later frame. Each call
// probes anew; the stored answer is the last result. One instance for the run, never in a scene.
class CheckNetwork : public engine::Node {
public:
    // The checker of the current services (Services::network), created on first use. A probe in
    // flight when the services end still answers into the checker it started from.
    static CheckNetwork* getInstance();
    // A new autoreleased checker that has not probed yet (unreachable, no delegate).
    static CheckNetwork* create();

    void checkInternet();

    virtual bool getisNetAvailable() const { return netAvailable_; }
    virtual void setisNetAvailable(bool available) { netAvailable_ = available; }
    // Not owned; whoever set itself last hears the answers, and clears itself when it goes.
    virtual CheckNetworkDelegate* getDelegate() const { return delegate_; }
    virtual void setDelegate(CheckNetworkDelegate* delegate) { delegate_ = delegate; }

private:
    CheckNetwork() = default;
    void answer(bool available);

    bool netAvailable_ = false;
    CheckNetworkDelegate* delegate_ = nullptr;
};

} // namespace vexbolt
