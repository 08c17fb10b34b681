/*
 * Turns a signed receipt into a server request and the reply into a VerifyOutcome, and ties the
 * sandbox store to the game. A receipt goes through requestJson into the post, and readAnswer
 * sorts the reply before the store's callback gets it. The game uses the store only after install,
 * and the destructor takes it out again.
 */
#include "store_host.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "profile/ProfileEnvironment.h"
#include "services/InAppPurchaseManager.h"

namespace vexbolt::desktop {

namespace {

std::string requestJson(const SignedReceipt& receipt) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("receipt");
    writer.String(receipt.receipt.c_str());
    writer.Key("signature");
    writer.String(receipt.signature.c_str());
    writer.Key("device");
    writer.String(receipt.device.c_str());
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Credit needs HTTP 200, a true status and a positive int amount; refusal needs a 4xx with an
// error string. All else is Unreachable, such as a 404 with an HTML body or a 200 with amount 0.
VerifyOutcome readAnswer(const ServerResponse& response) {
    using Kind = VerifyOutcome::Kind;
    if (!response.succeeded) {
        return {Kind::Unreachable, 0, "no answer from the game server"};
    }
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(response.body.data(), response.body.size());
    const bool object = !doc.HasParseError() && doc.IsObject();
    if (response.status == 200 && object && doc.HasMember("status") && doc["status"].IsBool() &&
        doc["status"].GetBool() && doc.HasMember("amount") && doc["amount"].IsInt() &&
        doc["amount"].GetInt() > 0) {
        return {Kind::Verified, doc["amount"].GetInt(), ""};
    }
    if (response.status >= 400 && response.status < 500 && object && doc.HasMember("error") &&
        doc["error"].IsString()) {
        return {Kind::Refused, 0, doc["error"].GetString()};
    }
    return {Kind::Unreachable, 0, "unexpected answer (HTTP " + std::to_string(response.status) + ")"};
}

} // namespace

ReceiptVerifier serverReceiptVerifier() {
    return [](const SignedReceipt& receipt, std::function<void(VerifyOutcome)> done) {
        ProfileEnvironment::server()->post(
            kVerifyReceiptPath, PayloadKey::Server, requestJson(receipt),
            [done](const ServerResponse& response) { done(readAnswer(response)); });
    };
}

DesktopStore::DesktopStore() : store_(serverReceiptVerifier()) {}

DesktopStore::~DesktopStore() {
    // Another store may have been installed since, and that one must stay. Clearing our own keeps
    // the manager from holding a pointer to a destroyed member.
    if (InAppPurchaseManager::installedStore() == &store_) {
        InAppPurchaseManager::installStore(nullptr);
    }
}

void DesktopStore::install() {
    InAppPurchaseManager::installStore(&store_);
}

} // namespace vexbolt::desktop
