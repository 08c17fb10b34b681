#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/node.h"
#include "engine/ref.h"
#include "engine/value.h"
#include "engine/variant.h"

namespace vexbolt {

// One message of the native host bridge, in either direction.
struct BridgeMessage {
    std::string name;
    // Null when the envelope carried no "calling_method_params".
    engine::Variant params;
};

// The native host bridge. Messages to the host travel as one compact JSON envelope,
// {"calling_method_name": name, "calling_method_params": params}, with every non-ASCII
// character escaped as \u sequences. Answers come back the same way and are routed through a
// callback table of (group, name, function, target) entries.
//
// The answer pattern: a caller removes its group, adds its function under the group and a
// selector name, and sends that selector in the parameter "to_be_called"; the host answers
// with a message named after the selector. Main thread only: a host that answers from another
// thread hands the text over with `engine::Stage::performInMainThread`.
class NativeBridge {
public:
    // Called with the target node (null when the entry has none) and the answer's params.
    using Callback = std::function<void(engine::Node* target, const engine::Variant& value)>;
    // The host side: receives every envelope text the game sends.
    using Receiver = std::function<void(const std::string& envelope)>;

    // The bridge of the current services (Services::bridge).
    static NativeBridge& getInstance();

    // A bridge with no host side and no callbacks.
    NativeBridge() = default;

    // Installs the host side; an empty function disconnects it (messages are then dropped
    // with a debug line). The desktop host installs itself here at start-up.
    void setReceiver(Receiver receiver) { receiver_ = std::move(receiver); }
    bool hasReceiver() const { return static_cast<bool>(receiver_); }

    // Passes the envelope text to the host. An empty name sends nothing; null or empty params
    // omit "calling_method_params". No synchronous result.
    void sendMessageWithParams(std::string_view name, const engine::Variant& params = {});
    // The same from a dictionary of boxed values: strings, integers, doubles, booleans, nested
    // dictionaries and arrays travel; single-precision floats (and any other object) are dropped.
    void sendMessageWithParams(std::string_view name, const engine::Dictionary* params);

    // The answer pattern in one call: removes `group`, adds `callback` under `group` and
    // `selector`, and sends `name` with `params` (a map, or null for none) plus "to_be_called" =
    // `selector`. E.g. request("getVersionNative", "getVersionNative", "VersionSelector", {}, f, screen).
    void request(std::string_view group, std::string_view selector, std::string_view name,
                 engine::Variant params, Callback callback, engine::Node* target = nullptr);

    // Appends an entry. `target` (may be null) is not kept alive by the table: a screen that
    // closed goes away even while its group is listed. With a target the function runs as an
    // instant action on that node, so it runs with the node's actions; an answer arriving when
    // the target is gone or no longer in the running scene is dropped.
    void addCallback(std::string group, std::string name, Callback callback, engine::Node* target = nullptr);
    // Removes every entry of `group`; nothing when there is none.
    void removeCallbacksOfGroup(std::string_view group);
    size_t callbackCount() const { return entries_.size(); }

    // An envelope text from the host. Unparsable text writes "error: on line %d: %s\n" to the
    // error stream and is dropped; the first entry (in order of addition) whose name equals the
    // message name gets the params; unmatched names are ignored.
    void receiveMessage(std::string_view text);

    // --- envelope codec ---
    // Empty when the name is empty.
    static std::string encodeEnvelope(std::string_view name, const engine::Variant& params);
    // Empty with `error` set ("on line %d: %s") when the text is not a JSON object holding a
    // string "calling_method_name".
    static std::optional<BridgeMessage> decodeEnvelope(std::string_view text, std::string* error = nullptr);
    // Compact, ASCII-escaped JSON text of one value (the host uses it to log parameters).
    static std::string toJson(const engine::Variant& value);
    // Converts boxed values as `sendMessageWithParams` does; null gives a null Variant.
    static engine::Variant variantFromDictionary(const engine::Dictionary* dict);

private:
    struct Entry {
        std::string group;
        std::string name;
        Callback callback;
        bool hasTarget = false;
        engine::WeakRef<engine::Node> target;
    };

    std::vector<Entry> entries_;
    Receiver receiver_;
};

} // namespace vexbolt
