#pragma once

#include <string>

#include "sandbox_store.h"

namespace vexbolt::desktop {

// Paths of the game server's store endpoints: the sandbox checkout, the receipt check and the
// acknowledgement of a credit.
inline constexpr const char* kStoreOrderPath = "/gamevexbolt/store/order";
inline constexpr const char* kVerifyReceiptPath = "/gamevexbolt/store/verify";
inline constexpr const char* kStoreAckPath = "/gamevexbolt/store/ack";

// The game server as the sandbox store's service, through the profile's server connection, for
// the player signed in now: every payload carries the player's id and secret under the server
// key. An order needs a signed-in player. A verification answered {"result":"credit","amount":N}
// credits N; "already delivered" nothing; a 4xx refusal drops the receipt. No answer, a 5xx or an
// answer that is none of these leaves the purchase pending, so the player's money is never lost
// to a server fault.
StoreService gameServerStoreService();

// The desktop's store for a whole run: the sandbox store sold and settled by the game server,
// installed as the game's in-app store.
class DesktopStore {
public:
    // `service`: the game server's by default; tests wrap it to lose or change answers.
    explicit DesktopStore(StoreService service = gameServerStoreService());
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
