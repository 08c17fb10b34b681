#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "codec/PayloadCodec.h"
#include "codec/StoreReceipt.h"
#include "server_fixture.h"

using vexbolt::StoreKeyPair;
using vexbolt::StoreReceipt;
using vexbolt::StoreSignature;
using vexbolt::test::BackendTest;

namespace {

constexpr const char* kOrderPath = "/gamevexbolt/store/order";
constexpr const char* kVerifyPath = "/gamevexbolt/store/verify";
constexpr const char* kAckPath = "/gamevexbolt/store/ack";

std::string json(std::initializer_list<std::pair<const char*, std::string>> members) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    for (const auto& [key, value] : members) {
        w.Key(key);
        w.String(value.c_str());
    }
    w.EndObject();
    return buffer.GetString();
}

struct Receipt {
    std::string text;
    std::string signature;
};

class StoreVerifyTest : public BackendTest {
protected:
    vexbolt::server::ServerConfig configure(vexbolt::server::ServerConfig c) override {
        c.storeSandbox = true;
        return c;
    }
    void SetUp() override {
        BackendTest::SetUp();
        if (server_) {
            s().registerPlayer("buyer", "Buyer");
            s().registerPlayer("other", "Other");
        }
    }

    // Status and the parsed answer of one request.
    std::pair<int, rapidjson::Document> call(const char* path, const std::string& body) {
        auto r = s().post(path, body);
        EXPECT_TRUE(r);
        rapidjson::Document d;
        d.Parse(r->body.c_str());
        EXPECT_TRUE(d.IsObject()) << r->body;
        return {r->status, std::move(d)};
    }
    Receipt order(const std::string& player, const std::string& product) {
        auto [status, answer] = call(
            kOrderPath, json({{"userid", player}, {"secret", s().secret(player)}, {"product", product}}));
        EXPECT_EQ(status, 200);
        if (status != 200) {
            return {};
        }
        return {answer["receipt"].GetString(), answer["signature"].GetString()};
    }
    std::string verifyBody(const std::string& player, const Receipt& r, const std::string& secret) {
        return json(
            {{"userid", player}, {"secret", secret}, {"receipt", r.text}, {"signature", r.signature}});
    }
    std::pair<int, rapidjson::Document> verify(const std::string& player, const Receipt& r) {
        return call(kVerifyPath, verifyBody(player, r, s().secret(player)));
    }
    int acknowledge(const std::string& player, const std::string& orderId) {
        return call(kAckPath,
                    json({{"userid", player}, {"secret", s().secret(player)}, {"orderid", orderId}}))
            .first;
    }
};
VEXBOLT_ON_EVERY_BACKEND(StoreVerifyTest);

} // namespace

TEST_P(StoreVerifyTest, AnOrderIsCreditedToItsPlayerUntilAcknowledgedThenAlreadyDelivered) {
    const Receipt receipt = order("buyer", "vexbolt.gems.110");
    const auto parsed = StoreReceipt::fromJson(receipt.text, nullptr);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->player, "buyer") << "the server sells to the authenticated player";

    auto [status, answer] = verify("buyer", receipt);
    ASSERT_EQ(status, 200);
    EXPECT_STREQ(answer["result"].GetString(), "credit");
    EXPECT_EQ(answer["amount"].GetInt(), 110) << "the amount comes from the served model package";

    // The first answer was lost: asked again before the acknowledgement, the amount comes again.
    auto [again, repeat] = verify("buyer", receipt);
    EXPECT_EQ(again, 200);
    EXPECT_STREQ(repeat["result"].GetString(), "credit");
    EXPECT_EQ(repeat["amount"].GetInt(), 110);

    // Another player presenting it (a copied settings file) is refused, before and after.
    EXPECT_EQ(verify("other", receipt).first, 403);
    EXPECT_EQ(acknowledge("other", parsed->orderId), 403);

    EXPECT_EQ(acknowledge("buyer", parsed->orderId), 200);
    // A replay after the acknowledgement (an old settings file restored) credits nothing.
    auto [late, delivered] = verify("buyer", receipt);
    EXPECT_EQ(late, 200);
    EXPECT_STREQ(delivered["result"].GetString(), "already delivered");
    EXPECT_EQ(delivered["amount"].GetInt(), 0);
    EXPECT_EQ(verify("other", receipt).first, 403);
}

TEST_P(StoreVerifyTest, ForgedReceiptsAndWritesWithoutTheSecretAreRefused) {
    const Receipt good = order("buyer", "vexbolt.gems.20");
    Receipt forged = good;
    forged.text.replace(forged.text.find("gems.20"), 7, "gems.520");
    const StoreKeyPair stranger = *StoreSignature::generateKeyPair(nullptr);
    const std::string mine = StoreReceipt{"SANDBOX.mine", "vexbolt.gems.520", 1, "buyer"}.toJson();
    const Receipt selfSigned{mine, *StoreSignature::sign(stranger.privateKeyPem, mine, nullptr)};
    const std::string secret = s().secret("buyer");

    struct Case {
        const char* what;
        const char* path;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {"receipt changed after signing", kVerifyPath, verifyBody("buyer", forged, secret), 400},
        {"signed by a key of one's own", kVerifyPath, verifyBody("buyer", selfSigned, secret), 400},
        {"signature not base64", kVerifyPath, verifyBody("buyer", {good.text, "%%%"}, secret), 400},
        {"verification without the secret", kVerifyPath,
         json({{"userid", "buyer"}, {"receipt", good.text}, {"signature", good.signature}}), 403},
        {"verification with a wrong secret", kVerifyPath, verifyBody("buyer", good, secret + "0"), 403},
        {"order with another's secret", kOrderPath,
         json({{"userid", "buyer"}, {"secret", s().secret("other")}, {"product", "vexbolt.gems.20"}}), 403},
        {"order of a product not sold", kOrderPath,
         json({{"userid", "buyer"}, {"secret", secret}, {"product", "vexbolt.gems.1000000"}}), 400},
        {"order for an unknown player", kOrderPath,
         json({{"userid", "nobody"}, {"secret", secret}, {"product", "vexbolt.gems.20"}}), 403},
    };
    for (const Case& c : cases) {
        auto [status, answer] = call(c.path, c.body);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_TRUE(answer.HasMember("error")) << c.what;
    }
    // None of them used up the good receipt.
    auto [status, answer] = verify("buyer", good);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(answer["amount"].GetInt(), 20);
}

TEST_P(StoreVerifyTest, EightConcurrentVerificationsOfOneOrderCreditOnlyItsPlayer) {
    const Receipt receipt = order("buyer", "vexbolt.gems.240");
    constexpr int kRequests = 8;
    std::atomic<int> credited{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    const int port = s().port();
    const std::string buyer = verifyBody("buyer", receipt, s().secret("buyer"));
    const std::string other = verifyBody("other", receipt, s().secret("other"));
    for (int i = 0; i < kRequests; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", port);
            const std::string body =
                vexbolt::PayloadCodec::encodeBody(s().config().serverKey, i % 2 == 0 ? buyer : other);
            auto r = client.Post(kVerifyPath, body, "application/x-www-form-urlencoded");
            if (r && r->status == 200 &&
                r->body.find(R"("result":"credit","amount":240)") != std::string::npos) {
                ++credited;
            } else if (r && r->status == 403) {
                ++refused;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // Whichever request reached the database first, the order is the buyer's: the buyer hears the
    // same amount each time (credited once on the device, which holds the receipt once), the
    // other player never.
    EXPECT_EQ(credited.load(), kRequests / 2);
    EXPECT_EQ(refused.load(), kRequests / 2);
}

TEST(StoreSandboxTest, TheKeyIsMadeOnceInTheDataFolderAndAServerWithoutTheSandboxRefusesItsReceipts) {
    auto config = vexbolt::test::ServerUnderTest::baseConfig();
    config.storeSandbox = true;
    vexbolt::test::ServerUnderTest server("sqlite", config);
    const std::string keyFile = server.config().dataDir + "/store-sandbox.pem";
    struct stat info {};
    EXPECT_NE(stat(keyFile.c_str(), &info), 0) << "made at the first sale, not at the start";

    server.registerPlayer("p", "P");
    const std::string orderBody =
        json({{"userid", "p"}, {"secret", server.secret("p")}, {"product", "vexbolt.gems.20"}});
    auto r = server.post(kOrderPath, orderBody);
    ASSERT_EQ(r->status, 200) << r->body;
    ASSERT_EQ(stat(keyFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    rapidjson::Document d;
    d.Parse(r->body.c_str());
    const std::string body = json({{"userid", "p"},
                                   {"secret", server.secret("p")},
                                   {"receipt", d["receipt"].GetString()},
                                   {"signature", d["signature"].GetString()}});
    // The same key after a restart: the receipt issued before still verifies.
    server.restart();
    EXPECT_EQ(server.post(kVerifyPath, body)->status, 200);

    auto off = vexbolt::test::ServerUnderTest::baseConfig();
    vexbolt::test::ServerUnderTest plain("sqlite", off);
    plain.registerPlayer("p", "P");
    const std::string plainBody = json({{"userid", "p"},
                                        {"secret", plain.secret("p")},
                                        {"receipt", d["receipt"].GetString()},
                                        {"signature", d["signature"].GetString()}});
    r = plain.post(kVerifyPath, plainBody);
    EXPECT_EQ(r->status, 400) << r->body;
    EXPECT_NE(r->body.find("no sandbox receipts"), std::string::npos) << r->body;
    r = plain.post(kOrderPath,
                   json({{"userid", "p"}, {"secret", plain.secret("p")}, {"product", "vexbolt.gems.20"}}));
    EXPECT_EQ(r->status, 400) << r->body;
}

TEST(StoreVerifyConfigTest, AnEnabledStoreThatCannotCheckReceiptsDoesNotStart) {
    auto config = vexbolt::test::ServerUnderTest::baseConfig();
    config.storeVerificationKey.clear();
    config.storeSandbox = false;
    vexbolt::test::TempDir dir;
    config.dataDir = dir.path();
    config.log = [](const std::string&) {};
    vexbolt::server::GameServer refused;
    std::string error;
    EXPECT_EQ(refused.start(config, &error), -1) << "it would answer every purchase with a server error";
    EXPECT_NE(error.find("keys.store_verification"), std::string::npos) << error;
}
