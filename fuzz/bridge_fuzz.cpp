// The host bridge's JSON envelope: decoding, routing to the callback table, and encoding back.
#include <string>

#include "engine/ref.h"
#include "engine/variant.h"
#include "fuzz_support.h"
#include "services/NativeBridge.h"

using namespace vexbolt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUp();
    engine::AutoreleasePool::Scope pool;
    NativeBridge& bridge = NativeBridge::getInstance();
    static bool ready = [&] {
        bridge.setReceiver([](const std::string&) {});
        for (const char* name :
             {"getVersionNative", "loginFacebook", "playVideoReward", "EncodingURLNative"}) {
            bridge.addCallback(name, name, [](engine::Node*, const engine::Variant& value) {
                // What the game's answer handlers read.
                value["error"].asBool();
                value["skiped"].asBool();
                value["version"].asString();
                value["id"].asString();
                value["name"].asString();
                value["text"].asString();
                value["list"][3].asInt();
                NativeBridge::toJson(value);
            });
        }
        return true;
    }();
    (void)ready;
    const std::string_view text = fuzz::text(data, size);
    if (auto message = NativeBridge::decodeEnvelope(text)) {
        NativeBridge::decodeEnvelope(NativeBridge::encodeEnvelope(message->name, message->params));
        // Only decodable text: the rest would write a line to the error stream for every input.
        bridge.receiveMessage(text);
    }
    return 0;
}
