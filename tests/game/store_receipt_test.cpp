#include "codec/StoreReceipt.h"

#include <gtest/gtest.h>

#include "codec/Base64.h"

namespace vexbolt {
namespace {

// One key pair for the whole file: generating RSA keys is slow.
const StoreKeyPair& keys() {
    static const StoreKeyPair pair = [] {
        std::string error;
        auto generated = StoreSignature::generateKeyPair(&error);
        EXPECT_TRUE(generated) << error;
        return generated.value_or(StoreKeyPair{});
    }();
    return pair;
}

TEST(StoreReceiptTest, ReceiptJsonRoundTripsAndBadTextIsRefused) {
    StoreReceipt receipt{"SANDBOX.00ff", "vexbolt.gems.110", 1798000000123, "player-7"};
    std::string error;
    auto back = StoreReceipt::fromJson(receipt.toJson(), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->orderId, "SANDBOX.00ff");
    EXPECT_EQ(back->productId, "vexbolt.gems.110");
    EXPECT_EQ(back->purchaseTimeMs, 1798000000123);
    EXPECT_EQ(back->player, "player-7");
    EXPECT_EQ(StoreReceipt::fromJson(StoreReceipt{"a", "b", 1, ""}.toJson(), &error)->player, "");

    for (const char* text : {"", "[]", "{", R"({"orderId":"a","productId":"b"})",
                             R"({"orderId":"","productId":"b","purchaseTime":1})",
                             R"({"orderId":"a","productId":7,"purchaseTime":1})",
                             R"({"orderId":"a","productId":"b","purchaseTime":"1"})",
                             R"({"orderId":"a","productId":"b","purchaseTime":1,"player":""})",
                             R"({"orderId":"a","productId":"b","purchaseTime":1,"player":7})"}) {
        EXPECT_FALSE(StoreReceipt::fromJson(text, &error)) << text;
    }
    // Deep nesting is refused, not recursed into.
    EXPECT_FALSE(StoreReceipt::fromJson(std::string(200000, '['), &error));
}

TEST(StoreReceiptTest, SignatureVerifiesOnlyTheSignedTextUnderTheMatchingKey) {
    const std::string receipt = StoreReceipt{"SANDBOX.1", "vexbolt.gems.20", 1, ""}.toJson();
    std::string error;
    auto signature = StoreSignature::sign(keys().privateKeyPem, receipt, &error);
    ASSERT_TRUE(signature) << error;
    // A 2048-bit key: 294 bytes of DER public key, 392 characters of base64.
    EXPECT_EQ(keys().publicKeyBase64.size(), 392u);
    EXPECT_EQ(StoreSignature::publicKeyOf(keys().privateKeyPem, &error), keys().publicKeyBase64);
    EXPECT_TRUE(StoreSignature::verify(keys().publicKeyBase64, receipt, *signature, &error)) << error;

    // The product changed after signing.
    std::string forged = receipt;
    forged.replace(forged.find("gems.20"), 7, "gems.99");
    EXPECT_FALSE(StoreSignature::verify(keys().publicKeyBase64, forged, *signature, &error));
    EXPECT_EQ(error, "signature: does not match the receipt");

    // Signed by somebody else's key.
    auto stranger = StoreSignature::generateKeyPair(&error);
    ASSERT_TRUE(stranger);
    auto strangerSignature = StoreSignature::sign(stranger->privateKeyPem, receipt, &error);
    ASSERT_TRUE(strangerSignature);
    EXPECT_FALSE(StoreSignature::verify(keys().publicKeyBase64, receipt, *strangerSignature, &error));

    // Damaged inputs are errors, never crashes.
    EXPECT_FALSE(StoreSignature::verify(keys().publicKeyBase64, receipt, "not base64!", &error));
    EXPECT_FALSE(StoreSignature::verify(keys().publicKeyBase64, receipt, "", &error));
    EXPECT_FALSE(StoreSignature::verify("AAAA", receipt, *signature, &error));
    EXPECT_EQ(error, "verification key: not an RSA public key");
    EXPECT_FALSE(StoreSignature::verify(keys().publicKeyBase64.substr(0, 200), receipt, *signature, &error));
    EXPECT_FALSE(StoreSignature::sign("-----BEGIN RSA PRIVATE KEY-----\nAAAA\n", receipt, &error));
    EXPECT_FALSE(StoreSignature::publicKeyOf("", &error));
}

} // namespace
} // namespace vexbolt
