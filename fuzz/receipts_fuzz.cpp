// Store purchases: the record of pending (bought, not yet verified) receipts the desktop store
// keeps, and the game server's answer to a receipt's verification.
//
// Input: one mode byte. Even: the rest is the pending record's plain JSON, encrypted here with the
// store's secret as the store keeps it; the store starts and sends every receipt in it to the game
// server. Odd: byte 1 picks the answer's HTTP status (200, 400, 403, 500, 302 or no answer) and the
// rest is the server's answer body to the verification of one well-formed pending purchase. A
// purchase is credited only for a 200 answer, and stays pending unless it was credited or refused.
#include <cstdlib>
#include <string>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "SettingsKeys.h"
#include "codec/Cryptor.h"
#include "codec/StoreReceipt.h"
#include "engine/ref.h"
#include "engine/settings.h"
#include "engine/stage.h"
#include "engine/value.h"
#include "fuzz_support.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"
#include "sandbox_store.h"
#include "services/GemAssets.h"
#include "store_host.h"

using namespace vexbolt;
using vexbolt::desktop::SandboxStore;
using vexbolt::desktop::SignedReceipt;

namespace {

constexpr const char* kSecret = "fuzzstoresecret1";

// One well-formed pending receipt for "store.gem.100", sold to the signed-in player.
const std::string& goodRecord() {
    static const std::string record = [] {
        const std::string receipt = StoreReceipt{"SANDBOX.1", "store.gem.100", 1700000000000, "p1"}.toJson();
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartArray();
        writer.StartObject();
        writer.Key("receipt");
        writer.String(receipt.c_str());
        writer.Key("signature");
        writer.String("c2lnbmVkIGJ5IHRoZSBzZXJ2ZXI=");
        writer.Key("device");
        writer.String("p1");
        writer.EndObject();
        writer.EndArray();
        return std::string(buffer.GetString());
    }();
    return record;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProfile();
    engine::AutoreleasePool::Scope pool;
    if (size < 2) {
        return 0;
    }
    engine::SettingsStore::resetForTesting();
    fuzz::clearDataFolder();
    const bool serverAnswer = (data[0] & 1) != 0;
    const std::string rest(fuzz::text(data + (serverAnswer ? 2 : 1), size - (serverAnswer ? 2 : 1)));
    engine::SettingsStore& store = ProfileEnvironment::store();
    store.setString(settings_key::kStorePendingReceipts,
                    Cryptor::encryptAES128(kSecret, serverAnswer ? goodRecord() : rest, false));
    store.flush();

    engine::RefPtr<fuzz::AnsweringServer> server(fuzz::AnsweringServer::create());
    static const long kStatuses[] = {200, 400, 403, 500, 302, 0};
    const long status = kStatuses[data[1] % 6];
    server->answers[desktop::kVerifyReceiptPath] = {status != 0, status, rest};
    ProfileEnvironment::setServer(server.get());
    UserManager::getInstance()->setUserInfo("p1", "Fuzz", "", "token", "");
    UserManager::getInstance()->setSecret("fuzzsecret");
    {
        SandboxStore sandbox(desktop::gameServerStoreService());
        sandbox.initializeCore(kSecret);
        if (!sandbox.initializeStore(GemAssets::create(), engine::Dictionary::create())) {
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
