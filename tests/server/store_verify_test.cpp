#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "content/PayloadCodec.h"
#include "content/StoreReceipt.h"
#include "server_fixture.h"

using vexbolt::StoreKeyPair;
using vexbolt::StoreReceipt;
using vexbolt::StoreSignature;
using vexbolt::test::BackendTest;

namespace {

constexpr const char* kVerifyPath = "/gamevexbolt/store/verify";

const StoreKeyPair& storeKeys() {
    static const StoreKeyPair pair = *StoreSignature::generateKeyPair(nullptr);
    return pair;
}

// The request body the game sends for a receipt.
std::string verifyRequest(const std::string& receipt, const std::string& signature,
                          const std::string& device) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("receipt");
    w.String(receipt.c_str());
    w.Key("signature");
    w.String(signature.c_str());
    w.Key("device");
    w.String(device.c_str());
    w.EndObject();
    return buffer.GetString();
}

// A receipt for `productId` signed with `privateKeyPem`, as the store issues one.
std::string signedRequest(const std::string& orderId, const std::string& productId, const std::string& device,
                          const std::string& privateKeyPem = storeKeys().privateKeyPem) {
    const std::string receipt = StoreReceipt{orderId, productId, 1798000000000}.toJson();
    return verifyRequest(receipt, *StoreSignature::sign(privateKeyPem, receipt, nullptr), device);
}

class StoreVerifyTest : public BackendTest {
protected:
    vexbolt::server::ServerConfig configure(vexbolt::server::ServerConfig c) override {
        c.storeVerificationKey = storeKeys().publicKeyBase64;
        return c;
    }
    // Status and the parsed answer of one check.
    std::pair<int, rapidjson::Document> check(const std::string& json) {
        auto r = s().post(kVerifyPath, json);
        EXPECT_TRUE(r);
        rapidjson::Document d;
        d.Parse(r->body.c_str());
        EXPECT_TRUE(d.IsObject()) << r->body;
        return {r->status, std::move(d)};
    }
};
VEXBOLT_ON_EVERY_BACKEND(StoreVerifyTest);

} // namespace

TEST_P(StoreVerifyTest, GoodReceiptCreditsItsPackOnceAndOnlyForItsBuyer) {
    auto [status, answer] = check(signedRequest("SANDBOX.a1", "vexbolt.gems.110", "device-1"));
    ASSERT_EQ(status, 200);
    EXPECT_TRUE(answer["status"].GetBool());
    EXPECT_EQ(answer["amount"].GetInt(), 110) << "the amount comes from the served model package";
    EXPECT_FALSE(answer["repeat"].GetBool());

    // The buyer asking again (its first answer was lost) hears the same amount, marked as a repeat.
    auto [again, repeat] = check(signedRequest("SANDBOX.a1", "vexbolt.gems.110", "device-1"));
    EXPECT_EQ(again, 200);
    EXPECT_TRUE(repeat["repeat"].GetBool());

    // Anybody else replaying the receipt is refused.
    auto [replayed, refusal] = check(signedRequest("SANDBOX.a1", "vexbolt.gems.110", "device-2"));
    EXPECT_EQ(replayed, 400);
    EXPECT_STREQ(refusal["error"].GetString(), "receipt refused: already used");
}

TEST_P(StoreVerifyTest, ForgedOrUnknownReceiptsAreRefused) {
    const std::string receipt = StoreReceipt{"SANDBOX.b1", "vexbolt.gems.20", 1}.toJson();
    const std::string signature = *StoreSignature::sign(storeKeys().privateKeyPem, receipt, nullptr);
    std::string forged = receipt;
    forged.replace(forged.find("gems.20"), 7, "gems.520");
    const StoreKeyPair stranger = *StoreSignature::generateKeyPair(nullptr);

    struct Case {
        const char* what;
        std::string json;
        const char* error;
    };
    const Case cases[] = {
        {"receipt changed after signing", verifyRequest(forged, signature, "d"),
         "receipt refused: signature: does not match the receipt"},
        {"signed by another key", signedRequest("SANDBOX.b2", "vexbolt.gems.20", "d", stranger.privateKeyPem),
         "receipt refused: signature: does not match the receipt"},
        {"a product the catalogue does not sell", signedRequest("SANDBOX.b3", "vexbolt.gems.1000000", "d"),
         "receipt refused: unknown product"},
        {"the free row has no product", signedRequest("SANDBOX.b4", "", "d"),
         "receipt: \"orderId\", \"productId\" or \"purchaseTime\" missing or mistyped"},
        {"signature not base64", verifyRequest(receipt, "%%%", "d"),
         "receipt refused: signature: not base64"},
        {"no device", verifyRequest(receipt, signature, ""), "\"device\" is empty"},
        {"no receipt", R"({"signature":"x","device":"d"})", "missing \"receipt\""},
    };
    for (const Case& c : cases) {
        auto [status, answer] = check(c.json);
        EXPECT_EQ(status, 400) << c.what;
        ASSERT_TRUE(answer.HasMember("error")) << c.what;
        EXPECT_STREQ(answer["error"].GetString(), c.error) << c.what;
    }
    // None of them used up the good receipt.
    auto [status, answer] = check(verifyRequest(receipt, signature, "d"));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(answer["amount"].GetInt(), 20);
}

TEST_P(StoreVerifyTest, ConcurrentChecksOfOneReceiptFromManyInstallsCreditOne) {
    constexpr int kInstalls = 8;
    std::atomic<int> credited{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    const int port = s().port();
    for (int i = 0; i < kInstalls; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", port);
            const std::string body = vexbolt::PayloadCodec::encodeBody(
                s().config().serverKey,
                signedRequest("SANDBOX.c1", "vexbolt.gems.240", "device-" + std::to_string(i)));
            auto r = client.Post(kVerifyPath, body, "application/x-www-form-urlencoded");
            if (r && r->status == 200) {
                ++credited;
            } else if (r && r->status == 400) {
                ++refused;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(credited.load(), 1);
    EXPECT_EQ(refused.load(), kInstalls - 1);
}

TEST(StoreVerifyConfigTest, AnEnabledStoreNeedsItsKeysAndADisabledOneLeavesPurchasesUnverified) {
    auto config = vexbolt::test::ServerUnderTest::baseConfig();
    config.storeVerificationKey.clear();
    vexbolt::test::TempDir dir;
    config.dataDir = dir.path();
    config.log = [](const std::string&) {};
    vexbolt::server::GameServer refused;
    std::string error;
    EXPECT_EQ(refused.start(config, &error), -1) << "it would answer every purchase with a server error";
    EXPECT_NE(error.find("keys.store_verification"), std::string::npos) << error;

    config.storeEnabled = false;
    vexbolt::test::ServerUnderTest server("sqlite", config);
    auto r = server.post(kVerifyPath, signedRequest("SANDBOX.d1", "vexbolt.gems.20", "d"));
    ASSERT_TRUE(r);
    EXPECT_GE(r->status, 500) << "a server fault, so the game keeps the receipt for later";
}
