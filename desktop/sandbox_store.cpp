/*
 * Sells gem packs through a game server and keeps each paid order on the device until the server
 * settles it. A purchase runs from buyItem's dialog through confirmCheckout to ordered, which
 * saves the receipt before verify sends it, and finish then credits it, removes it or leaves it
 * pending. The encrypted pending list in the settings is the state these steps share; it survives
 * a restart and is verified again at start and when the server answers after a failure. The secret
 * must be set first, then the store initialized, then billing started. Server callbacks check a
 * shared flag before touching the store.
 */
#include "sandbox_store.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Notifications.h"
#include "SettingsKeys.h"
#include "codec/Cryptor.h"
#include "engine/atlas.h"
#include "engine/button.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/notification.h"
#include "engine/settings.h"
#include "engine/sprite.h"
#include "engine/stage.h"
#include "profile/DamagedRecords.h"
#include "screens/PopupLayer.h"
#include "screens/ScreenKit.h"
#include "services/GemAssets.h"

namespace vexbolt::desktop {

namespace {

constexpr int kDialogZOrder = 1000;

std::string randomHex(size_t bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::random_device device;
    std::string text;
    for (size_t i = 0; i < bytes; ++i) {
        // One byte becomes two digits: 0xa7 gives 'a' (10) from the high half and '7' from the low
        // half, so 16 bytes make 32 characters.
        unsigned value = device() & 0xff;
        text += kDigits[value >> 4];
        text += kDigits[value & 15];
    }
    return text;
}

bool flag(const engine::Dictionary* settings, const char* key, bool fallback) {
    // No settings, or no boolean under the key, gives the fallback.
    auto* box = settings != nullptr ? settings->objectForKey<engine::BoolBox>(key) : nullptr;
    return box != nullptr ? box->value() : fallback;
}

std::string encodeReceipts(const std::vector<SignedReceipt>& receipts) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    for (const SignedReceipt& r : receipts) {
        writer.StartObject();
        // These three names are also what decodeReceipts requires; renaming one here alone would
        // make stored purchases unreadable.
        writer.Key("receipt");
        writer.String(r.receipt.c_str());
        writer.Key("signature");
        writer.String(r.signature.c_str());
        writer.Key("device");
        writer.String(r.device.c_str());
        writer.EndObject();
    }
    writer.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::vector<SignedReceipt> decodeReceipts(const std::string& json) {
    std::vector<SignedReceipt> receipts;
    rapidjson::Document doc;
    // The iterative parser does not recurse, so deeply nested input cannot exhaust the call stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsArray()) {
        // Empty text gives an empty list without a warning.
        if (!json.empty()) {
            engine::logWarning("SandboxStore: the pending purchases record is damaged; it is kept as it is");
        }
        return receipts;
    }
    for (const auto& item : doc.GetArray()) {
        // An entry that lacks one of the three strings is skipped and the rest of the list is
        // still read.
        if (!item.IsObject() || !item.HasMember("receipt") || !item["receipt"].IsString() ||
            !item.HasMember("signature") || !item["signature"].IsString() || !item.HasMember("device") ||
            !item["device"].IsString()) {
            continue;
        }
        receipts.push_back(
            {item["receipt"].GetString(), item["signature"].GetString(), item["device"].GetString()});
    }
    return receipts;
}

std::string usd(double price) {
    char text[32];
    // A price of 1.5 reads "1.50"; snprintf cuts anything that would not fit the buffer.
    std::snprintf(text, sizeof text, "%.2f", price);
    return text;
}

} // namespace

SandboxStore::SandboxStore(StoreService service)
    : service_(std::move(service)), alive_(std::make_shared<bool>(true)) {
    engine::NotificationBus::instance().addObserver(this, notify::kGameServerAnswered,
                                                    [this](engine::RefCounted*) {
                                                        // Acts only after a verification found the server
                                                        // unreachable. The flag is cleared before the retry,
                                                        // since a retry that fails at once sets it again and
                                                        // clearing it afterwards would lose that request.
                                                        if (retryWanted_ && started_) {
                                                            retryWanted_ = false;
                                                            retryPending();
                                                        }
                                                    });
}

SandboxStore::~SandboxStore() {
    *alive_ = false;
    engine::NotificationBus::instance().removeAllObservers(this);
    if (verifyingNotice_) {
        verifyingNotice_->removeFromParent();
    }
    if (checkoutDialog_) {
        // The delegate is cleared before the dialog is removed, so that its exit cannot call back
        // into a store being destroyed.
        checkoutDialog_->setDelegate(nullptr);
        checkoutDialog_->removeFromParent();
    }
}

void SandboxStore::initializeCore(const std::string& customSecret) {
    secret_ = customSecret;
}

bool SandboxStore::initializeStore(StoreAssets* assets, const engine::Dictionary* settings) {
    if (assets == nullptr || secret_.empty()) {
        engine::logWarning("SandboxStore: no catalogue or no custom secret; the store stays closed");
        return false;
    }
    // When true, a receipt the server could not be reached for stays pending; when false, finish
    // treats that outcome as a refusal.
    verifyOnServerFailure_ = flag(settings, "verifyOnServerFailure", true);
    if (!service_.order || !service_.verify || !service_.acknowledge) {
        engine::logWarning("SandboxStore: no game server sells purchases; the store stays closed");
        return false;
    }
    // Set only after the checks above have passed. startBillingService does nothing while it is
    // unset, so a store that failed here never starts.
    assets_ = assets;
    return true;
}

void SandboxStore::startBillingService() {
    if (!assets_) {
        return;
    }
    engine::SettingsStore& settings = engine::SettingsStore::instance();
    deviceId_ = settings.getString(settings_key::kStoreDeviceId);
    // Created on the first start and flushed at once, so later runs put the same device id on
    // their receipts.
    if (deviceId_.empty()) {
        deviceId_ = randomHex(16);
        settings.setString(settings_key::kStoreDeviceId, deviceId_);
        settings.flush();
    }
    started_ = true;
    // Damaged receipts are moved out before the retry, which then sends only those that still read
    // as receipts.
    keepDamagedPending();
    retryPending();
}

void SandboxStore::retryPending() {
    // The loop runs over a decoded copy, so an answer that arrives at once can change the stored
    // list without disturbing it.
    for (const SignedReceipt& receipt : pendingReceipts()) {
        verify(receipt);
    }
}

namespace {

// Whether the encrypted record `hex` decodes to a list of receipts under `secret`.
bool decodes(const std::string& secret, const std::string& hex) {
    // A record that does not decrypt to a JSON array, for example under another secret, fails
    // here. An empty array counts as decoded.
    const std::string json = Cryptor::decryptAES128(secret, hex);
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    return !doc.HasParseError() && doc.IsArray();
}

// The settings keys of a pending list kept aside (the list's own key with the suffix every
// unreadable record is kept under) and of its retry flag. Spelled out rather than joined at run
// time: GCC 12 takes the joined string for an overflow once it is inlined (-Warray-bounds).
constexpr std::string_view kKeptPendingKey = "kStorePendingReceipts.bak";
constexpr std::string_view kKeptPendingRetryKey = "kStorePendingReceipts.bak.retry";
// The first comparison checks the start of the key and the second the remainder, so a change to
// either constant in settings_key stops the build until the spelled-out key is changed too.
static_assert(kKeptPendingKey.substr(0, std::string_view(settings_key::kStorePendingReceipts).size()) ==
                      settings_key::kStorePendingReceipts &&
                  kKeptPendingKey.substr(std::string_view(settings_key::kStorePendingReceipts).size()) ==
                      settings_key::kUnreadableSuffix,
              "the kept list's key is the list's key and the unreadable suffix");
static_assert(kKeptPendingRetryKey.substr(0, kKeptPendingKey.size()) == kKeptPendingKey);

std::string keptPendingKey() {
    return std::string(kKeptPendingKey);
}

std::string keptPendingRetryKey() {
    return std::string(kKeptPendingRetryKey);
}

} // namespace

// Passing means only that the receipt has a signature and readable text; whether it is accepted is
// for the server to say.
bool SandboxStore::soundReceipt(const SignedReceipt& receipt) const {
    // The game server signs and checks receipts; the device holds no key, so it checks their form.
    return !receipt.signature.empty() && StoreReceipt::fromJson(receipt.receipt, nullptr).has_value();
}

// Splits a stored list into what can still be sent and what cannot. With three receipts of which
// one is damaged, the whole old record is kept aside, the retry flag is false and the two sound
// ones are saved back. If the record does not decode, it is kept aside with the flag true and the
// pending list becomes empty.
void SandboxStore::keepDamagedPending() {
    engine::SettingsStore& settings = engine::SettingsStore::instance();
    const std::string hex = settings.getString(settings_key::kStorePendingReceipts);
    if (hex.empty()) {
        return;
    }
    // A receipt that no longer reads as one was damaged on the device, and the server would refuse
    // it for good.
    std::vector<SignedReceipt> sound;
    const bool decoded = decodes(secret_, hex);
    if (decoded) {
        const std::vector<SignedReceipt> all = pendingReceipts();
        std::copy_if(all.begin(), all.end(), std::back_inserter(sound),
                     [this](const SignedReceipt& r) { return soundReceipt(r); });
        // Nothing was filtered out, so the record stays untouched.
        if (sound.size() == all.size()) {
            return;
        }
    }
    // Works on the bytes read at the top, and comes before savePending replaces the stored record.
    DamagedRecords::keepAside(settings, settings_key::kStorePendingReceipts, hex,
                              "holds a damaged purchase; kept aside and tried again after the server answers",
                              "a pending purchase");
    // A record that did not decode at all is tried again later (under the secret then in use); the
    // sound receipts of one that did are pending already, and a damaged receipt never heals.
    settings.setBool(keptPendingRetryKey(), !decoded);
    savePending(sound, true);
}

// Brings back a list set aside because it did not decode, once the current secret opens it. finish
// calls this after an answer from the server, and until the record decodes the flag stays set for
// another attempt.
void SandboxStore::retryKeptPending() {
    engine::SettingsStore& settings = engine::SettingsStore::instance();
    const std::string hex = settings.getString(keptPendingKey());
    if (!settings.getBool(keptPendingRetryKey()) || hex.empty() || !decodes(secret_, hex)) {
        return;
    }
    std::vector<SignedReceipt> kept = decodeReceipts(Cryptor::decryptAES128(secret_, hex));
    std::erase_if(kept, [this](const SignedReceipt& r) { return !soundReceipt(r); });
    std::vector<SignedReceipt> pending = pendingReceipts();
    for (const SignedReceipt& r : kept) {
        // Matched by receipt text, so an order that is already pending is not listed twice.
        if (std::none_of(pending.begin(), pending.end(),
                         [&](const SignedReceipt& p) { return p.receipt == r.receipt; })) {
            pending.push_back(r);
        }
    }
    // Taken back once; the kept bytes themselves stay where they are.
    settings.setBool(keptPendingRetryKey(), false);
    savePending(pending, true);
    for (const SignedReceipt& r : kept) {
        verify(r);
    }
}

// A true result means that the checkout dialog is open, not that anything was bought. On failure
// the reason goes to the error string if the caller passed one.
bool SandboxStore::buyItem(const std::string& itemId, std::string* error) {
    auto fail = [&](std::string text) {
        if (error != nullptr) {
            *error = std::move(text);
        }
        return false;
    };
    // Billing starts only with a catalogue, so passing this check also means that assets_ can be
    // used below.
    if (!started_) {
        return fail("the store is not started");
    }
    // One purchase at a time: no checkout opens while one is ordered or verified.
    if (verifying_) {
        return fail("a purchase is being verified");
    }
    const StoreCurrencyPack* pack = assets_->findPack(itemId);
    if (pack == nullptr) {
        return fail("no item \"" + itemId + "\" in the catalogue");
    }
    if (isCheckoutOpen()) {
        return fail("a checkout is already open");
    }

    engine::Scene* scene = engine::Stage::instance().getRunningScene();
    // A pack of 100 gems at 0.99 reads "Sandbox purchase: 100 gems for 0.99 USD".
    PopupLayer* dialog =
        PopupLayer::createWithMessage("Sandbox purchase: " + std::to_string(pack->currencyAmount) +
                                          " gems for " + usd(pack->price) + " USD",
                                      1, false);
    if (scene == nullptr || dialog == nullptr) {
        return fail("no screen to show the checkout on");
    }
    // The OK button reads "BUY" where that frame is loaded.
    if (auto* buy = dynamic_cast<engine::Button*>(dialog->getPanel()->getChildByTag(PopupLayer::kTagOK))) {
        if (hasArt("bt_buy.png")) {
            buy->setFrames(artFrame("bt_buy.png"), nullptr, artFrame("bt_buy.png"));
        }
    }
    // The popup callbacks compare this tag, so other popups reporting to the same delegate cannot
    // confirm or cancel a checkout.
    dialog->setTag(SandboxStore::kCheckoutTag);
    dialog->setDelegate(this);
    scene->addChild(dialog, kDialogZOrder);
    checkoutDialog_ = dialog;
    // The id is kept rather than the pack, and confirmCheckout looks the pack up again.
    checkoutItem_ = itemId;
    return true;
}

void SandboxStore::popupLayerDidOKClick(PopupLayer* popup) {
    if (popup != nullptr && popup->getTag() == SandboxStore::kCheckoutTag) {
        confirmCheckout();
    }
}

void SandboxStore::popupLayerDidExit(PopupLayer* popup) {
    if (popup != nullptr && popup->getTag() == SandboxStore::kCheckoutTag) {
        cancelCheckout();
    }
}

// No order has been requested at this point, so forgetting the item and the dialog is enough.
void SandboxStore::cancelCheckout() {
    checkoutItem_.clear();
    checkoutDialog_ = nullptr;
    engine::logInfo("SandboxStore: checkout cancelled; nothing bought");
}

void SandboxStore::confirmCheckout() {
    // Copied before the member is cleared, because the lookup below still needs it.
    const std::string itemId = checkoutItem_;
    checkoutItem_.clear();
    checkoutDialog_ = nullptr;
    const StoreCurrencyPack* pack = assets_ ? assets_->findPack(itemId) : nullptr;
    if (pack == nullptr) {
        return;
    }
    // Set before the order goes out, so buyItem refuses a second purchase until this one has been
    // answered.
    showVerifying(true);
    // The callback may run after the store is gone. It holds only a weak reference to the flag and
    // touches the store only if the flag still exists and is true.
    std::weak_ptr<bool> alive = alive_;
    service_.order(pack->productId, [this, alive](std::optional<SignedReceipt> receipt, std::string reason) {
        auto live = alive.lock();
        if (live && *live) {
            ordered(std::move(receipt), reason);
        }
    });
}

void SandboxStore::ordered(std::optional<SignedReceipt> receipt, const std::string& reason) {
    if (!receipt) {
        showVerifying(false);
        engine::logWarning("SandboxStore: no order (" + reason + "); nothing bought");
        tellPlayer(reason);
        return;
    }
    // Set before the receipt is stored, so a retry in a later run sends the same device id as the
    // first attempt.
    receipt->device = deviceId_;
    // Pending first, on disk, before any verification: from here on the purchase is paid for.
    std::vector<SignedReceipt> pending = pendingReceipts();
    pending.push_back(*receipt);
    savePending(pending, true);
    engine::logInfo("SandboxStore: order issued: " + receipt->receipt);
    verify(*receipt);
}

// Sends a receipt unless the same one is already waiting for an answer, which can happen when a
// retry of the pending list overlaps an earlier request.
void SandboxStore::verify(const SignedReceipt& receipt) {
    if (std::find(inFlight_.begin(), inFlight_.end(), receipt.receipt) != inFlight_.end()) {
        return;
    }
    inFlight_.push_back(receipt.receipt);
    std::weak_ptr<bool> alive = alive_;
    service_.verify(receipt, [this, alive, receipt](VerifyOutcome outcome) {
        auto live = alive.lock();
        if (!live || !*live) {
            return;
        }
        inFlight_.erase(std::remove(inFlight_.begin(), inFlight_.end(), receipt.receipt), inFlight_.end());
        finish(receipt, outcome);
        // Checked after finish, which may itself have sent receipts from the kept list. With two
        // in flight, the first answer leaves the notice up and the second takes it down.
        if (inFlight_.empty()) {
            showVerifying(false);
        }
    });
}

void SandboxStore::showVerifying(bool shown) {
    // Set even when no notice can be shown, so the block on new purchases does not depend on a
    // running scene.
    verifying_ = shown;
    if (!shown) {
        if (verifyingNotice_) {
            verifyingNotice_->removeFromParent();
            verifyingNotice_ = nullptr;
        }
        return;
    }
    engine::Scene* scene = engine::Stage::instance().getRunningScene();
    if (scene == nullptr || verifyingNotice_) {
        return;
    }
    if (PopupLayer* notice = PopupLayer::createWithMessage("Verifying purchase…", 1, true)) {
        notice->setTag(kVerifyingTag);
        // A notice, not a question: it goes when the verification ends.
        if (auto* ok = dynamic_cast<engine::Button*>(notice->getPanel()->getChildByTag(PopupLayer::kTagOK))) {
            ok->setVisible(false);
            ok->setEnabled(false);
        }
        scene->addChild(notice, kDialogZOrder);
        verifyingNotice_ = notice;
    }
}

// Settles one receipt by the server's answer: credited, delivered before, refused, or left pending
// when the server was unreachable. Each path that removes it saves the shortened list.
void SandboxStore::finish(const SignedReceipt& receipt, const VerifyOutcome& outcome) {
    // The server did answer, so a kept list gets its chance now. It is merged before the pending
    // list is read below; otherwise the save that follows would overwrite the merged receipts.
    if (outcome.kind != VerifyOutcome::Kind::Unreachable) {
        retryKeptPending();
    }
    if (outcome.kind == VerifyOutcome::Kind::Unreachable && verifyOnServerFailure_) {
        engine::logWarning("SandboxStore: the purchase cannot be verified now (" + outcome.reason +
                           "); it stays pending");
        // The observer set up in the constructor picks this up at the server's next answer.
        retryWanted_ = true;
        tellPlayer("Your purchase is saved. The gems are added as soon as the game server answers, "
                   "in this game or at its next start.");
        return;
    }
    std::vector<SignedReceipt> pending = pendingReceipts();
    // The sizes show whether the receipt was still held: three before and two after means it was,
    // three and three means it was not. This keeps a repeated answer from being credited twice.
    const size_t before = pending.size();
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&](const SignedReceipt& r) { return r.receipt == receipt.receipt; }),
                  pending.end());
    if (pending.size() == before) {
        // Not held here any more (settled by an earlier answer): nothing more to credit.
        return;
    }
    if (outcome.kind == VerifyOutcome::Kind::Delivered) {
        savePending(pending, true);
        engine::logInfo("SandboxStore: the order was delivered before; nothing credited");
        return;
    }
    // A credit of zero or less is handled as a refusal, and so is an unreachable server when
    // verifyOnServerFailure_ is false.
    if (outcome.kind != VerifyOutcome::Kind::Credit || outcome.amount <= 0) {
        // Refused: the receipt leaves the pending list, but its bytes are kept aside, never dropped.
        engine::SettingsStore& settings = engine::SettingsStore::instance();
        // Reads the stored record while it still contains the refused receipt, so this must come
        // before the save below.
        DamagedRecords::keepAside(settings, settings_key::kStorePendingReceipts,
                                  settings.getString(settings_key::kStorePendingReceipts),
                                  "holds a purchase the game server refused; kept aside", nullptr);
        savePending(pending, true);
        engine::logWarning("SandboxStore: purchase refused (" + outcome.reason + "); nothing credited");
        tellPlayer("The purchase could not be verified; nothing was credited.");
        return;
    }
    // The shorter list is flushed together with the credit by the balance change's observer.
    savePending(pending, false);
    // The event carries both the new total and the increase: adding 100 to a balance of 200 posts
    // 300 and 100.
    balance_ += outcome.amount;
    auto* event = engine::Dictionary::create();
    event->setObject("itemId", engine::StringBox::create(GemAssets::kCurrencyItemId));
    event->setObject("balance", engine::IntegerBox::create(balance_));
    event->setObject("amountAdded", engine::IntegerBox::create(outcome.amount));
    engine::NotificationBus::instance().post(notify::kStoreCurrencyBalanceChanged, event);
    // Flushes again in case nobody saved: the credit and the list leave the device together.
    if (!engine::SettingsStore::instance().flush()) {
        engine::logWarning("SandboxStore: the credit could not be saved; it is not acknowledged");
        return;
    }
    // Saved: the server may now answer "already delivered" to this order.
    if (auto parsed = StoreReceipt::fromJson(receipt.receipt, nullptr)) {
        // The order id is read from the receipt's own text, as SignedReceipt is stored without a
        // separate field for it.
        service_.acknowledge(parsed->orderId);
    }
}

bool SandboxStore::hasPendingPurchases() const {
    // Tests only for stored text, without decrypting it, so a record that cannot be read also
    // counts as pending. This relies on savePending removing the key for an empty list.
    return !engine::SettingsStore::instance().getString(settings_key::kStorePendingReceipts).empty();
}

std::vector<SignedReceipt> SandboxStore::pendingReceipts() const {
    const std::string hex = engine::SettingsStore::instance().getString(settings_key::kStorePendingReceipts);
    // Without a secret nothing can be decrypted, so the list reads as empty and the stored record
    // is left alone.
    if (hex.empty() || secret_.empty()) {
        return {};
    }
    return decodeReceipts(Cryptor::decryptAES128(secret_, hex));
}

void SandboxStore::savePending(const std::vector<SignedReceipt>& receipts, bool flush) {
    engine::SettingsStore& settings = engine::SettingsStore::instance();
    if (receipts.empty()) {
        settings.remove(settings_key::kStorePendingReceipts);
    } else {
        settings.setString(settings_key::kStorePendingReceipts,
                           Cryptor::encryptAES128(secret_, encodeReceipts(receipts), false));
    }
    // With flush false the change stays in the settings store until someone else flushes, which
    // lets finish save the list together with the credit.
    if (flush && !settings.flush()) {
        engine::logWarning("SandboxStore: the pending purchases could not be saved");
    }
}

void SandboxStore::tellPlayer(const std::string& message) {
    engine::Scene* scene = engine::Stage::instance().getRunningScene();
    // Without a running scene the message is dropped, not queued for later.
    if (scene == nullptr) {
        return;
    }
    if (PopupLayer* popup = PopupLayer::createWithMessage(message, 1, true)) {
        popup->setTag(SandboxStore::kMessageTag);
        scene->addChild(popup, kDialogZOrder);
    }
}

} // namespace vexbolt::desktop
