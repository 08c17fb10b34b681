#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/StoreReceipt.h"
#include "engine/ref.h"
#include "screens/PopupLayerDelegate.h"
#include "services/InAppStore.h"

namespace vexbolt {
class PopupLayer;
}

namespace vexbolt::desktop {

// A purchase as the sandbox store hands it out: the receipt's exact JSON text, the game server's
// signature of it and the install that bought it.
struct SignedReceipt {
    std::string receipt;   // StoreReceipt::toJson()
    std::string signature; // base64 RSA signature of `receipt`
    std::string device;    // the buying install's id
};

// What a verification of a receipt came to.
struct VerifyOutcome {
    enum class Kind {
        Credit,      // the purchase is good and not yet delivered: credit `amount`, then acknowledge
        Delivered,   // credited before and acknowledged: credit nothing
        Refused,     // bad signature, unknown product, another player's order: credit nothing
        Unreachable, // nobody answered: the receipt stays pending
    };
    Kind kind = Kind::Unreachable;
    int amount = 0;
    std::string reason;
};

// What the sandbox store asks of whoever sells and settles purchases (the game server). Each
// call answers once, on the main thread.
struct StoreService {
    // An order for `productId`, sold to the player signed in now: the signed receipt, or nothing
    // with a reason for the player.
    std::function<void(const std::string& productId,
                       std::function<void(std::optional<SignedReceipt>, std::string reason)>)>
        order;
    std::function<void(const SignedReceipt&, std::function<void(VerifyOutcome)>)> verify;
    // The credit of `orderId` is saved: the server may answer "already delivered" from now on.
    std::function<void(const std::string& orderId)> acknowledge;
};

// The desktop's in-app store: a sandbox that behaves like a real store without taking money.
//
// `buyItem` shows a checkout dialog over the running scene ("Sandbox purchase: N gems for P USD",
// Buy / Cancel). Buy asks the service for an order; its signed receipt is recorded as pending in
// the settings store (encrypted with the custom secret) before anything else, so a paid purchase
// survives a crash, and then verified. While that runs "Verifying purchase…" is shown and no other
// checkout opens. A "credit" answer for a receipt still pending leaves the pending list and raises
// the balance-changed event, whose observer saves the credit and the shorter list in one flush;
// then the credit is acknowledged. "Already delivered" drops the receipt and credits nothing; a
// refused receipt is dropped with a message. An unreachable service keeps the receipt pending
// (when "verifyOnServerFailure" is on): it is sent again when the game server next answers any
// request in this run, and by `startBillingService` at the next start. No key is on the device:
// only the server signs and checks receipts.
class SandboxStore : public InAppStore, public PopupLayerDelegate {
public:
    // Tags of the checkout dialog and of the store's messages to the player.
    static constexpr int kCheckoutTag = 7301;
    static constexpr int kMessageTag = 7302;
    // The "Verifying purchase…" notice.
    static constexpr int kVerifyingTag = 7303;

    explicit SandboxStore(StoreService service);
    ~SandboxStore() override;

    void initializeCore(const std::string& customSecret) override;
    bool initializeStore(StoreAssets* assets, const engine::Dictionary* settings) override;
    void startBillingService() override;
    bool buyItem(const std::string& itemId, std::string* error) override;
    bool hasPendingPurchases() const override;

    // The checkout dialog's two answers (Buy, Cancel); the dialog calls them, tests may too.
    void confirmCheckout();
    void cancelCheckout();
    bool isCheckoutOpen() const { return !checkoutItem_.empty(); }
    // An order or a verification started from the checkout is under way.
    bool isVerifying() const { return verifying_; }
    PopupLayer* getCheckoutDialog() const { return checkoutDialog_.get(); }

    void popupLayerDidOKClick(PopupLayer* popup) override;
    void popupLayerDidExit(PopupLayer* popup) override;

    // Receipts bought and not yet verified, oldest first.
    std::vector<SignedReceipt> pendingReceipts() const;
    // The currency balance the store keeps of its own.
    int64_t balance() const { return balance_; }
    // Sends every pending receipt that is not being verified already.
    void retryPending();

private:
    void ordered(std::optional<SignedReceipt> receipt, const std::string& reason);
    void verify(const SignedReceipt& receipt);
    void showVerifying(bool shown);
    void finish(const SignedReceipt& receipt, const VerifyOutcome& outcome);
    // Whether a pending receipt is as this install issued it: its install id and its signature
    // under the store's key (always, without a key to check it by).
    bool soundReceipt(const SignedReceipt& receipt) const;
    // A pending purchases record that does not decode, or holds a damaged receipt, is never saved
    // over nor sent: it is kept aside ("<key>.bak", the player told once) and the sound receipts
    // stay pending.
    void keepDamagedPending();
    // Tries a record kept aside because it did not decode again (after the server answered): once it
    // decodes, its sound receipts join the pending ones (once) and are verified. The kept bytes stay.
    void retryKeptPending();
    void savePending(const std::vector<SignedReceipt>& receipts, bool flush);
    void tellPlayer(const std::string& message);

    StoreService service_;
    std::string secret_;
    bool verifyOnServerFailure_ = true;
    bool verifying_ = false;
    // A verification found the server unreachable: the next answer of the server sends it again.
    bool retryWanted_ = false;
    engine::RefPtr<PopupLayer> verifyingNotice_;
    bool started_ = false;
    engine::RefPtr<StoreAssets> assets_;
    std::string deviceId_;
    std::string checkoutItem_;
    engine::RefPtr<PopupLayer> checkoutDialog_;
    int64_t balance_ = 0;
    // Receipts with a verification under way, so a second start does not send them twice.
    std::vector<std::string> inFlight_;
    // Cleared when the store goes away, so late verifier answers find nothing to touch.
    std::shared_ptr<bool> alive_;
};

} // namespace vexbolt::desktop
