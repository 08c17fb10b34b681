#pragma once

#include <string>

#include "sandbox_store.h"

namespace vexbolt::desktop {

// Path of the game server's receipt check.
inline constexpr const char* kVerifyReceiptPath = "/gamevexbolt/store/verify";

// Sends receipts to the game server's receipt check through the profile's server connection: the
// payload {"receipt", "signature", "device"} under the server key. The server answers
// {"status": true, "amount": N} for a good purchase and a 4xx error for a refused one. No answer, a
// 5xx or an answer that is neither leaves the purchase unverified (pending), so the player's money
// is never lost to a server fault.
ReceiptVerifier serverReceiptVerifier();

// The desktop's store for a whole run: the sandbox store verifying on the game server, installed
// as the game's in-app store.
class DesktopStore {
public:
    DesktopStore();
    ~DesktopStore();
    DesktopStore(const DesktopStore&) = delete;
    DesktopStore& operator=(const DesktopStore&) = delete;

    // Installs the store for the game; purchases an earlier run left pending are verified when
    // the home screen opens.
    void install();
    SandboxStore& store() { return store_; }

private:
    SandboxStore store_;
};

} // namespace vexbolt::desktop
