/*
 * Writes and reads purchase receipts as JSON, and makes, signs and verifies with RSA keys. A
 * receipt goes through toJson, and sign takes that text; the receiver passes the same bytes to
 * verify and reads them with fromJson, which checks form and not origin. Signing covers bytes, so
 * parsing a receipt and writing it again may break its signature. The mbed TLS contexts live in
 * small owner types that release them on every return path. Failures give an empty optional or
 * false, with a reason in `error` when the caller passed one.
 */
#include "codec/StoreReceipt.h"

#include <array>
#include <memory>
#include <vector>

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/rsa.h>
#include <mbedtls/sha256.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "codec/Base64.h"

namespace vexbolt {

namespace {

constexpr unsigned kKeyBits = 2048;
constexpr int kPublicExponent = 65537;

void setError(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
}

// One owner of an mbed TLS key context.
struct PkContext {
    mbedtls_pk_context pk;
    // Initialising first makes the free in the destructor valid even when no key was ever loaded.
    PkContext() { mbedtls_pk_init(&pk); }
    ~PkContext() { mbedtls_pk_free(&pk); }
    // A copy would share the key's memory, and both owners would free it.
    PkContext(const PkContext&) = delete;
    PkContext& operator=(const PkContext&) = delete;
};

// A seeded random generator; `ok` is false when the system's entropy source failed.
struct Random {
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    bool ok = false;
    Random() {
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&drbg);
        static const unsigned char kPersonal[] = "vexbolt-store";
        // sizeof - 1 leaves out the literal's terminating zero. When seeding fails the object
        // still exists and is freed normally, but callers must test `ok` before drawing from it.
        ok = mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, kPersonal, sizeof kPersonal - 1) ==
             0;
    }
    ~Random() {
        // The generator holds a pointer to the entropy context, so it goes first. That pointer is
        // also why the type cannot be copied.
        mbedtls_ctr_drbg_free(&drbg);
        mbedtls_entropy_free(&entropy);
    }
    Random(const Random&) = delete;
    Random& operator=(const Random&) = delete;
};

std::array<unsigned char, 32> sha256(std::string_view data) {
    std::array<unsigned char, 32> digest{};
    mbedtls_sha256_ret(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data(), 0);
    return digest;
}

// Parses a PEM private key into `ctx`; the PEM parser needs the terminating zero in the length.
bool parsePrivateKey(PkContext& ctx, std::string_view pem, std::string* error) {
    // A string_view need not end in a zero; the copy's c_str() supplies the one that size() + 1
    // counts.
    std::string text(pem);
    int rc = mbedtls_pk_parse_key(&ctx.pk, reinterpret_cast<const unsigned char*>(text.c_str()),
                                  text.size() + 1, nullptr, 0);
    // The parser also accepts other key types, such as elliptic curve keys, so the type is checked
    // separately. No password is given, so an encrypted PEM fails to parse.
    if (rc != 0 || mbedtls_pk_get_type(&ctx.pk) != MBEDTLS_PK_RSA) {
        setError(error, "store key: not an RSA private key");
        return false;
    }
    return true;
}

std::optional<std::string> publicKeyBase64(PkContext& ctx, std::string* error) {
    std::vector<unsigned char> buffer(4096);
    // mbed TLS writes DER at the end of the buffer and returns its length.
    int length = mbedtls_pk_write_pubkey_der(&ctx.pk, buffer.data(), buffer.size());
    if (length <= 0) {
        setError(error, "store key: cannot write the public key");
        return std::nullopt;
    }
    // The key fills the tail of the buffer: 294 bytes of DER start at offset 4096 - 294 = 3802.
    const char* der = reinterpret_cast<const char*>(buffer.data() + buffer.size() - length);
    return Base64::encode(std::string_view(der, static_cast<size_t>(length)));
}

} // namespace

std::string StoreReceipt::toJson() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("orderId");
    writer.String(orderId.data(), static_cast<rapidjson::SizeType>(orderId.size()));
    writer.Key("productId");
    writer.String(productId.data(), static_cast<rapidjson::SizeType>(productId.size()));
    writer.Key("purchaseTime");
    writer.Int64(purchaseTimeMs);
    // An empty player is left out, not written as "", because fromJson refuses an empty "player".
    if (!player.empty()) {
        writer.Key("player");
        writer.String(player.data(), static_cast<rapidjson::SizeType>(player.size()));
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::optional<StoreReceipt> StoreReceipt::fromJson(std::string_view text, std::string* error) {
    rapidjson::Document doc;
    // Iterative parsing: a hostile receipt cannot exhaust the stack by nesting.
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        setError(error, "receipt: not a JSON object");
        return std::nullopt;
    }
    // Missing, mistyped and empty members all come back as nothing, so the checks below treat them
    // alike. The explicit length keeps zero bytes inside a value.
    auto string = [&doc](const char* key) -> std::optional<std::string> {
        auto it = doc.FindMember(key);
        if (it == doc.MemberEnd() || !it->value.IsString() || it->value.GetStringLength() == 0) {
            return std::nullopt;
        }
        return std::string(it->value.GetString(), it->value.GetStringLength());
    };
    StoreReceipt receipt;
    auto order = string("orderId");
    auto product = string("productId");
    auto time = doc.FindMember("purchaseTime");
    // The end test must come before time->value is read. IsInt64 refuses a number written with a
    // fraction, so 5.0 fails where 5 passes.
    if (!order || !product || time == doc.MemberEnd() || !time->value.IsInt64()) {
        setError(error, "receipt: \"orderId\", \"productId\" or \"purchaseTime\" missing or mistyped");
        return std::nullopt;
    }
    receipt.orderId = *order;
    receipt.productId = *product;
    receipt.purchaseTimeMs = time->value.GetInt64();
    // An absent "player" is fine and leaves the field empty; one that is present but null, empty
    // or not a string fails the whole receipt.
    if (doc.HasMember("player")) {
        auto player = string("player");
        if (!player) {
            setError(error, "receipt: \"player\" is not a non-empty string");
            return std::nullopt;
        }
        receipt.player = *player;
    }
    return receipt;
}

std::optional<StoreKeyPair> StoreSignature::generateKeyPair(std::string* error) {
    Random random;
    PkContext ctx;
    // The order matters: pk_setup creates the RSA context that mbedtls_pk_rsa then hands to the
    // key generator, and the generator draws from `random`, which must be seeded. The || chain
    // stops at the first step that fails.
    if (!random.ok || mbedtls_pk_setup(&ctx.pk, mbedtls_pk_info_from_type(MBEDTLS_PK_RSA)) != 0 ||
        mbedtls_rsa_gen_key(mbedtls_pk_rsa(ctx.pk), mbedtls_ctr_drbg_random, &random.drbg, kKeyBits,
                            kPublicExponent) != 0) {
        setError(error, "store key: cannot generate an RSA key pair");
        return std::nullopt;
    }
    std::vector<unsigned char> pem(16000);
    if (mbedtls_pk_write_key_pem(&ctx.pk, pem.data(), pem.size()) != 0) {
        setError(error, "store key: cannot write the private key");
        return std::nullopt;
    }
    auto publicKey = publicKeyBase64(ctx, error);
    if (!publicKey) {
        return std::nullopt;
    }
    // The PEM writer ends its text with a zero, so the string stops there and not at the end of
    // the 16000-byte buffer.
    return StoreKeyPair{std::string(reinterpret_cast<const char*>(pem.data())), *publicKey};
}

std::optional<std::string> StoreSignature::publicKeyOf(std::string_view privateKeyPem, std::string* error) {
    PkContext ctx;
    if (!parsePrivateKey(ctx, privateKeyPem, error)) {
        return std::nullopt;
    }
    return publicKeyBase64(ctx, error);
}

std::optional<std::string> StoreSignature::sign(std::string_view privateKeyPem, std::string_view data,
                                                std::string* error) {
    PkContext ctx;
    if (!parsePrivateKey(ctx, privateKeyPem, error)) {
        return std::nullopt;
    }
    Random random;
    // The private key operation draws on the generator to blind its arithmetic. The PKCS#1 v1.5
    // signature itself does not depend on it: the same key and data give the same text.
    if (!random.ok) {
        setError(error, "store key: no random source");
        return std::nullopt;
    }
    auto digest = sha256(data);
    std::vector<unsigned char> signature(MBEDTLS_PK_SIGNATURE_MAX_SIZE);
    size_t length = 0;
    if (mbedtls_pk_sign(&ctx.pk, MBEDTLS_MD_SHA256, digest.data(), digest.size(), signature.data(), &length,
                        mbedtls_ctr_drbg_random, &random.drbg) != 0) {
        setError(error, "store key: signing failed");
        return std::nullopt;
    }
    // Only the first `length` bytes are the signature; the buffer is sized for the largest one the
    // library can make. A 2048-bit key gives 256 bytes.
    return Base64::encode(std::string_view(reinterpret_cast<const char*>(signature.data()), length));
}

bool StoreSignature::verify(std::string_view publicKeyBase64, std::string_view data,
                            std::string_view signatureBase64, std::string* error) {
    auto der = Base64::decode(publicKeyBase64);
    PkContext ctx;
    // Tests run left to right, so `der` is not dereferenced when decoding failed, and the key type
    // is asked only after a successful parse.
    if (!der || der->empty() ||
        mbedtls_pk_parse_public_key(&ctx.pk, reinterpret_cast<const unsigned char*>(der->data()),
                                    der->size()) != 0 ||
        mbedtls_pk_get_type(&ctx.pk) != MBEDTLS_PK_RSA) {
        setError(error, "verification key: not an RSA public key");
        return false;
    }
    auto signature = Base64::decode(signatureBase64);
    // An empty signature decodes to no bytes and is reported with the same reason as bad base64.
    if (!signature || signature->empty()) {
        setError(error, "signature: not base64");
        return false;
    }
    auto digest = sha256(data);
    // `data` must be byte for byte what was signed; one added space changes the digest. Any
    // nonzero result counts as a mismatch, including a signature of the wrong length for the key.
    if (mbedtls_pk_verify(&ctx.pk, MBEDTLS_MD_SHA256, digest.data(), digest.size(),
                          reinterpret_cast<const unsigned char*>(signature->data()),
                          signature->size()) != 0) {
        setError(error, "signature: does not match the receipt");
        return false;
    }
    return true;
}

} // namespace vexbolt
