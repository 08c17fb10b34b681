#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexbolt {

// A purchase receipt of the in-app store: which product was bought, when, under which order id.
// The store signs the receipt's exact JSON text with its private key (RSA 2048, PKCS#1 v1.5 over
// SHA-256); whoever holds the public key (the game server) checks that signature before it
// credits anything. The desktop sandbox store signs, the server verifies, so both link this file.
struct StoreReceipt {
    std::string orderId;
    std::string productId;
    int64_t purchaseTimeMs = 0;
    // The player the store sold it to, when the store knows the player (the game server's sandbox
    // checkout does); only that player can have it credited.
    std::string player;

    // Compact JSON: {"orderId":"…","productId":"…","purchaseTime":123[,"player":"…"]}.
    std::string toJson() const;
    // Reads the text `toJson` writes. Nothing, with `error` set to one line, when the text is not
    // a JSON object with a non-empty string "orderId" and "productId" and an integer
    // "purchaseTime".
    static std::optional<StoreReceipt> fromJson(std::string_view text, std::string* error);
};

// An RSA key pair as the build provisions it: the private key as PEM text (kept by the sandbox
// store) and the public key as base64 of its DER form (the "verification key" setting).
struct StoreKeyPair {
    std::string privateKeyPem;
    std::string publicKeyBase64;
};

class StoreSignature {
public:
    // A fresh 2048-bit key pair; nothing (with `error` set) when the random source fails.
    static std::optional<StoreKeyPair> generateKeyPair(std::string* error);
    // The base64 public key of a PEM private key; nothing when the PEM does not hold an RSA key.
    static std::optional<std::string> publicKeyOf(std::string_view privateKeyPem, std::string* error);
    // Base64 signature of `data` under the PEM private key; nothing when the key is unreadable.
    static std::optional<std::string> sign(std::string_view privateKeyPem, std::string_view data,
                                           std::string* error);
    // True when `signatureBase64` is a valid signature of `data` under the base64 DER public key.
    // False, with `error` naming the reason, for an unreadable key, bad base64 or a bad signature.
    static bool verify(std::string_view publicKeyBase64, std::string_view data,
                       std::string_view signatureBase64, std::string* error);
};

} // namespace vexbolt
