/*
 * Connects the sandbox store to the game server: orders, receipt checks and acknowledgements
 * become posts, and the replies become receipts and outcomes. Each payload is built when its
 * request is made, from the player UserManager holds at that moment. DesktopStore owns the store
 * built on this service and lends its address to InAppPurchaseManager, so it has to outlive the
 * time it is installed.
 */
#include "store_host.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"
#include "services/InAppPurchaseManager.h"

namespace vexbolt::desktop {

namespace {

// {"userid", "secret"} of the signed-in player plus `members`.
std::string playerPayload(std::initializer_list<std::pair<const char*, std::string>> members) {
    // The writer escapes the values, so quotes in a product id or a receipt cannot break the JSON.
    const UserManager* user = UserManager::getInstance();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("userid");
    writer.String(user->getUserID().c_str());
    writer.Key("secret");
    writer.String(user->getSecret().c_str());
    for (const auto& [key, value] : members) {
        writer.Key(key);
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool parseObject(const ServerResponse& response, rapidjson::Document& doc) {
    // The iterative parser keeps its state on the heap, so deeply nested input does not use up the
    // call stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(response.body.data(), response.body.size());
    return !doc.HasParseError() && doc.IsObject();
}

// doc must already be known to be an object, as HasMember asserts that; callers test parseObject
// first.
bool isString(const rapidjson::Document& doc, const char* key) {
    return doc.HasMember(key) && doc[key].IsString();
}

// Anything not recognised ends as Unreachable, never as a refusal. For example,
// {"result":"credit","amount":0} fails the test for a positive amount and falls through to the
// last line, as does a 4xx whose body has no "error" text.
VerifyOutcome readAnswer(const ServerResponse& response) {
    using Kind = VerifyOutcome::Kind;
    if (!response.succeeded) {
        return {Kind::Unreachable, 0, "no answer from the game server"};
    }
    rapidjson::Document doc;
    const bool object = parseObject(response, doc);
    // An "already delivered" reply also needs an integer amount to be recognised, although its
    // value is not used.
    if (response.status == 200 && object && isString(doc, "result") && doc.HasMember("amount") &&
        doc["amount"].IsInt()) {
        const std::string result = doc["result"].GetString();
        if (result == "credit" && doc["amount"].GetInt() > 0) {
            return {Kind::Credit, doc["amount"].GetInt(), ""};
        }
        if (result == "already delivered") {
            return {Kind::Delivered, 0, result};
        }
    }
    if (response.status >= 400 && response.status < 500 && object && isString(doc, "error")) {
        return {Kind::Refused, 0, doc["error"].GetString()};
    }
    return {Kind::Unreachable, 0, "unexpected answer (HTTP " + std::to_string(response.status) + ")"};
}

} // namespace

StoreService gameServerStoreService() {
    StoreService service;
    service.order = [](const std::string& productId,
                       std::function<void(std::optional<SignedReceipt>, std::string)> done) {
        const UserManager* user = UserManager::getInstance();
        // The secret is checked as well as the login, since the payload needs both the id and the
        // secret. done runs at once here, before order returns.
        if (!user->getIsLogin() || user->getSecret().empty()) {
            done(std::nullopt, "Log in to buy gems: they are kept with your account on the game server.");
            return;
        }
        ProfileEnvironment::server()->post(
            kStoreOrderPath, PayloadKey::Server, playerPayload({{"product", productId}}),
            [done](const ServerResponse& response) {
                rapidjson::Document doc;
                // The tests run from left to right, so the members are looked up only after the
                // body has parsed as an object.
                if (response.usable() && parseObject(response, doc) && isString(doc, "receipt") &&
                    isString(doc, "signature")) {
                    // The receipt's strings are built here, while doc, which owns the text, still
                    // exists.
                    done(SignedReceipt{doc["receipt"].GetString(), doc["signature"].GetString(), ""}, "");
                } else if (!response.succeeded || response.status >= 500) {
                    done(std::nullopt, "The game server cannot be reached; nothing was bought.");
                } else {
                    done(std::nullopt, "The game server does not sell this pack; nothing was bought.");
                }
            });
    };
    service.verify = [](const SignedReceipt& receipt, std::function<void(VerifyOutcome)> done) {
        ProfileEnvironment::server()->post(
            kVerifyReceiptPath, PayloadKey::Server,
            playerPayload({{"receipt", receipt.receipt}, {"signature", receipt.signature}}),
            [done](const ServerResponse& response) { done(readAnswer(response)); });
    };
    // Nothing waits for this reply, and its content is ignored.
    service.acknowledge = [](const std::string& orderId) {
        ProfileEnvironment::server()->post(kStoreAckPath, PayloadKey::Server,
                                           playerPayload({{"orderid", orderId}}),
                                           [](const ServerResponse&) {});
    };
    return service;
}

DesktopStore::DesktopStore(StoreService service) : store_(std::move(service)) {}

DesktopStore::~DesktopStore() {
    // A store installed later by someone else is left alone; only this object's own address is
    // withdrawn, which would otherwise dangle.
    if (InAppPurchaseManager::installedStore() == &store_) {
        InAppPurchaseManager::installStore(nullptr);
    }
}

void DesktopStore::install() {
    InAppPurchaseManager::installStore(&store_);
}

} // namespace vexbolt::desktop
