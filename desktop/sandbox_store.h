#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/StoreReceipt.h"
#include "engine/ref.h"
#include "screens/PopupLayerDelegate.h"
#include "services/InAppStore.h"

namespace vexbolt {
class PopupLayer;
}

namespace vexbolt::desktop {

// A purchase as the sandbox store hands it out: the receipt's exact JSON text, its signature and
// the install that bought it.
struct SignedReceipt {
    std::string receipt;   // StoreReceipt::toJson()
    std::string signature; // base64 RSA signature of `receipt`
    std::string device;    // the buying install's id
};

// What a verification of a receipt came to.
struct VerifyOutcome {
    enum class Kind {
        Verified,    // the purchase is good: credit `amount`
        Refused,     // bad signature, unknown product or a receipt already used: credit nothing
        Unreachable, // nobody answered: the receipt stays pending
    };
    Kind kind = Kind::Unreachable;
    int amount = 0;
    std::string reason;
};

// Sends a receipt to whoever verifies purchases and calls `done` once, on the main thread.
using ReceiptVerifier =
    std::function<void(const SignedReceipt& receipt, std::function<void(VerifyOutcome)> done)>;

// The desktop's in-app store: a sandbox that behaves like a real store without taking money.
//
// `buyItem` shows a checkout dialog over the running scene ("Sandbox purchase: N gems for P USD",
// Buy / Cancel). Buy issues a receipt (order id, product id, time) signed with the sandbox's
// private key and records it as pending in the settings store (encrypted with the custom secret)
// before anything else, so a paid purchase survives a crash. With server-side verification the
// receipt then goes to the verifier; a verified receipt leaves the pending list and raises the
// balance-changed event, whose observer saves the credit and the shorter list in one flush. A
// refused receipt is dropped with a message. An unreachable verifier keeps the receipt pending
// (when "verifyOnServerFailure" is on) and `startBillingService` of the next start sends it again.
// Without server-side verification (or with test purchases) the signature is checked locally.
class SandboxStore : public InAppStore, public PopupLayerDelegate {
public:
    // Tags of the checkout dialog and of the store's messages to the player.
    static constexpr int kCheckoutTag = 7301;
    static constexpr int kMessageTag = 7302;
    // The private key in the resource root, staged there by the build.
    static constexpr const char* kPrivateKeyPath = "store/sandbox-private.pem";

    explicit SandboxStore(ReceiptVerifier verifier);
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
    PopupLayer* getCheckoutDialog() const { return checkoutDialog_.get(); }

    void popupLayerDidOKClick(PopupLayer* popup) override;
    void popupLayerDidExit(PopupLayer* popup) override;

    // Receipts bought and not yet verified, oldest first.
    std::vector<SignedReceipt> pendingReceipts() const;
    // The currency balance the store keeps of its own.
    int64_t balance() const { return balance_; }
    // Replaces the private key (PEM) used to sign; tests use it to sign with a stranger's key.
    void setPrivateKeyForTesting(std::string pem) { privateKeyPem_ = std::move(pem); }

private:
    void verify(const SignedReceipt& receipt);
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

    ReceiptVerifier verifier_;
    std::string secret_;
    std::string privateKeyPem_;
    std::string publicKey_;
    bool testPurchases_ = false;
    bool serverVerification_ = true;
    bool verifyOnServerFailure_ = true;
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
