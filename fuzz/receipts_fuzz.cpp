// Store purchases: the record of pending (bought, not yet verified) receipts the desktop store
// keeps, and the game server's answer to a receipt's verification.
//
// Input: one mode byte. Even: the rest is the pending record's plain JSON, encrypted here with the
// store's secret as the store keeps it; the store starts and verifies every receipt in it on the
// device. Odd: byte 1 picks the answer's HTTP status (200, 400, 403, 500, 302 or no answer) and the
// rest is the server's answer body to the verification of one well-signed pending purchase. A
// purchase is credited only for a 200 answer, and stays pending unless it was credited or refused.
#include <cstdlib>
#include <string>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "SettingsKeys.h"
#include "content/Cryptor.h"
#include "content/ModelManager.h"
#include "content/StoreReceipt.h"
#include "engine/ref.h"
#include "engine/settings.h"
#include "engine/stage.h"
#include "engine/value.h"
#include "fuzz_support.h"
#include "profile/ProfileEnvironment.h"
#include "sandbox_store.h"
#include "services/GemAssets.h"
#include "store_host.h"

using namespace vexbolt;
using vexbolt::desktop::SandboxStore;
using vexbolt::desktop::SignedReceipt;

namespace {

constexpr const char* kSecret = "fuzzstoresecret1";

struct Keys {
    StoreKeyPair pair;
    std::string goodRecord; // one well-signed pending receipt for "store.gem.100"
};

const Keys& keys() {
    static const Keys k = [] {
        Keys made;
        std::string error;
        auto pair = StoreSignature::generateKeyPair(&error);
        if (!pair) {
            std::abort();
        }
        made.pair = *pair;
        const std::string receipt = StoreReceipt{"SANDBOX.1", "store.gem.100", 1700000000000}.toJson();
        const std::string signature = StoreSignature::sign(made.pair.privateKeyPem, receipt, &error).value();
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartArray();
        writer.StartObject();
        writer.Key("receipt");
        writer.String(receipt.c_str());
        writer.Key("signature");
        writer.String(signature.c_str());
        writer.Key("device");
        writer.String("d1");
        writer.EndObject();
        writer.EndArray();
        made.goodRecord = buffer.GetString();
        return made;
    }();
    return k;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProfile();
    engine::AutoreleasePool::Scope pool;
    keys();
    if (size < 2) {
        return 0;
    }
    engine::SettingsStore::resetForTesting();
    fuzz::clearDataFolder();
    const bool serverAnswer = (data[0] & 1) != 0;
    const std::string rest(fuzz::text(data + (serverAnswer ? 2 : 1), size - (serverAnswer ? 2 : 1)));
    engine::SettingsStore& store = ProfileEnvironment::store();
    store.setString(settings_key::kStorePendingReceipts,
                    Cryptor::encryptAES128(kSecret, serverAnswer ? keys().goodRecord : rest, false));
    store.flush();

    engine::RefPtr<fuzz::AnsweringServer> server(fuzz::AnsweringServer::create());
    static const long kStatuses[] = {200, 400, 403, 500, 302, 0};
    const long status = kStatuses[data[1] % 6];
    server->answers[desktop::kVerifyReceiptPath] = {status != 0, status, rest};
    ProfileEnvironment::setServer(server.get());
    {
        SandboxStore sandbox(desktop::serverReceiptVerifier());
        sandbox.setPrivateKeyForTesting(keys().pair.privateKeyPem);
        sandbox.initializeCore(kSecret);
        auto* settings = engine::Dictionary::create();
        settings->setObject("androidPublicKey", engine::StringBox::create(keys().pair.publicKeyBase64));
        settings->setObject("SSV", engine::BoolBox::create(serverAnswer));
        if (!sandbox.initializeStore(GemAssets::create(), settings)) {
            std::abort();
        }
        sandbox.startBillingService();
        engine::Stage::instance().step(0); // the verification's answer arrives
        if (serverAnswer) {
            const bool pending = !sandbox.pendingReceipts().empty();
            if ((sandbox.balance() != 0 && status != 200) || (sandbox.balance() != 0 && pending) ||
                (status == 0 && !pending)) {
                std::abort(); // credited without a good answer, or a purchase lost to no answer
            }
        }
    }
    ProfileEnvironment::setServer(nullptr);
    engine::SettingsStore::resetForTesting();
    return 0;
}
