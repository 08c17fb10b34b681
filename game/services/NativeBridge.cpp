/*
 * Exchanges JSON messages between the game and its host. Outgoing calls turn boxed objects or
 * Variants into an envelope of a method name and optional parameters and pass it to the receiver;
 * incoming text is decoded into the same shape and matched by name against a table of callbacks. A
 * request joins both directions: it replaces the callbacks of its group, registers the new one and
 * tells the host which name to answer with. An answer meant for a node runs as an action on that
 * node.
 */
#include "services/NativeBridge.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <jansson.h>
#include <utility>

#include "content/CallFuncNV.h"
#include "engine/json_depth.h"
#include "engine/log.h"

namespace vexbolt {
namespace {

constexpr const char* kNameKey = "calling_method_name";
constexpr const char* kParamsKey = "calling_method_params";

// Owns one Jansson reference.
struct JsonRef {
    json_t* json = nullptr;
    explicit JsonRef(json_t* value) : json(value) {}
    JsonRef(const JsonRef&) = delete;
    JsonRef& operator=(const JsonRef&) = delete;
    // json_decref accepts null, so a failed parse or conversion needs no special case.
    ~JsonRef() { json_decref(json); }
    json_t* release() { return std::exchange(json, nullptr); }
};

// A new Jansson value, or null when the value cannot travel (text that is not UTF-8, a
// non-finite number); the caller then drops the member.
json_t* toJansson(const engine::Variant& value) {
    using Type = engine::Variant::Type;
    switch (value.type()) {
    case Type::Null:
        // Null and the booleans are shared constants in Jansson that ignore reference counts, so
        // callers may release them like the other results.
        return json_null();
    case Type::Bool:
        return json_boolean(value.asBool());
    case Type::Int:
        return json_integer(static_cast<json_int_t>(value.asInt()));
    case Type::Double:
        return std::isfinite(value.asDouble()) ? json_real(value.asDouble()) : nullptr;
    case Type::String: {
        const std::string text = value.asString();
        // The explicit length keeps a text with a zero byte inside whole. json_stringn checks the
        // encoding and returns null when it is not valid UTF-8.
        json_t* string = json_stringn(text.data(), text.size());
        if (string == nullptr) {
            engine::logWarning("bridge: dropped a text that is not UTF-8");
        }
        return string;
    }
    case Type::List: {
        json_t* array = json_array();
        for (const engine::Variant& item : value.asList()) {
            // A dropped item shortens the list and moves the later ones up: 1, NaN, 3 travels as
            // 1, 3.
            if (json_t* converted = toJansson(item)) {
                json_array_append_new(array, converted);
            }
        }
        return array;
    }
    case Type::Map: {
        json_t* object = json_object();
        for (const auto& [key, member] : value.asMap()) {
            json_t* converted = toJansson(member);
            if (converted == nullptr) {
                continue;
            }
            // The call takes over the reference to converted even when it fails, so the failure
            // branch must not release it.
            if (json_object_setn_new(object, key.data(), key.size(), converted) != 0) {
                engine::logWarning("bridge: dropped a member whose name is not UTF-8");
            }
        }
        return object;
    }
    }
    return nullptr;
}

engine::Variant fromJansson(const json_t* json) {
    // The value must not be null, as its type is read straight away. Numbers keep their kind: 5
    // becomes an integer and 5.0 a double.
    switch (json_typeof(json)) {
    case JSON_OBJECT: {
        engine::Variant::Map map;
        // Jansson's iterators want a non-const pointer; the object is only read here.
        void* iter = json_object_iter(const_cast<json_t*>(json));
        for (; iter != nullptr; iter = json_object_iter_next(const_cast<json_t*>(json), iter)) {
            // The members of a parsed object are unique already: appended without a lookup, so
            // decoding stays linear in the number of members.
            std::string key(json_object_iter_key(iter), json_object_iter_key_len(iter));
            map.appendNew(std::move(key), fromJansson(json_object_iter_value(iter)));
        }
        return engine::Variant(std::move(map));
    }
    case JSON_ARRAY: {
        engine::Variant::List list;
        for (size_t i = 0; i < json_array_size(json); ++i) {
            list.push_back(fromJansson(json_array_get(json, i)));
        }
        return engine::Variant(std::move(list));
    }
    case JSON_STRING:
        return engine::Variant(std::string(json_string_value(json), json_string_length(json)));
    case JSON_INTEGER:
        return engine::Variant(static_cast<int64_t>(json_integer_value(json)));
    case JSON_REAL:
        return engine::Variant(json_real_value(json));
    case JSON_TRUE:
        return engine::Variant(true);
    case JSON_FALSE:
        return engine::Variant(false);
    case JSON_NULL:
        return engine::Variant();
    }
    return engine::Variant();
}

// A boxed value as a Variant; false for what does not travel (floats, other objects).
bool boxToVariant(const engine::RefCounted* object, engine::Variant& out) {
    // A null object fails each of these casts and ends in false, with out left unchanged.
    if (auto* text = dynamic_cast<const engine::StringBox*>(object)) {
        out = engine::Variant(text->value());
    } else if (auto* integer = dynamic_cast<const engine::IntegerBox*>(object)) {
        out = engine::Variant(integer->value());
    } else if (auto* real = dynamic_cast<const engine::DoubleBox*>(object)) {
        out = engine::Variant(real->value());
    } else if (auto* flag = dynamic_cast<const engine::BoolBox*>(object)) {
        out = engine::Variant(flag->value());
    } else if (auto* dict = dynamic_cast<const engine::Dictionary*>(object)) {
        // Nested dictionaries and arrays are followed recursively, so a container must not hold
        // itself, directly or through another.
        out = NativeBridge::variantFromDictionary(dict);
    } else if (auto* array = dynamic_cast<const engine::Array*>(object)) {
        engine::Variant::List list;
        for (const auto& item : *array) {
            engine::Variant converted;
            if (boxToVariant(item.get(), converted)) {
                list.push_back(std::move(converted));
            }
        }
        out = engine::Variant(std::move(list));
    } else {
        return false;
    }
    return true;
}

bool isEmptyParams(const engine::Variant& params) {
    // Scalars such as 0 or false are real parameters and are kept; size() is asked only of
    // containers.
    return params.isNull() || ((params.isMap() || params.isList()) && params.size() == 0);
}

} // namespace

NativeBridge& NativeBridge::getInstance() {
    static NativeBridge bridge;
    return bridge;
}

void NativeBridge::resetForTesting() {
    NativeBridge& bridge = getInstance();
    bridge.entries_.clear();
    bridge.receiver_ = {};
}

std::string NativeBridge::toJson(const engine::Variant& value) {
    JsonRef json(toJansson(value));
    if (json.json == nullptr) {
        return "null";
    }
    // Encoding a bare text or number at the top level needs JSON_ENCODE_ANY. The ASCII flag writes
    // other characters as escapes.
    char* text = json_dumps(json.json, JSON_COMPACT | JSON_ENSURE_ASCII | JSON_ENCODE_ANY);
    std::string result = text != nullptr ? text : "null";
    // The text has been copied into result by now, and free does nothing on null.
    std::free(text);
    return result;
}

std::string NativeBridge::encodeEnvelope(std::string_view name, const engine::Variant& params) {
    if (name.empty()) {
        return {};
    }
    engine::Variant envelope;
    envelope.set(kNameKey, engine::Variant(name));
    // A message "open" with ID 7 becomes
    // {"calling_method_name":"open","calling_method_params":{"ID":7}}; with empty parameters the
    // second member is absent.
    if (!isEmptyParams(params)) {
        envelope.set(kParamsKey, params);
    }
    return toJson(envelope);
}

std::optional<BridgeMessage> NativeBridge::decodeEnvelope(std::string_view text, std::string* error) {
    auto fail = [error](int line, const std::string& what) -> std::optional<BridgeMessage> {
        if (error != nullptr) {
            *error = "on line " + std::to_string(line) + ": " + what;
        }
        return std::nullopt;
    };
    // Checked on the raw text before parsing, because fromJansson recurses once per nesting level
    // and would use up the stack on very deep input.
    if (!engine::jsonDepthWithin(text)) {
        return fail(1, "nested too deeply");
    }
    json_error_t parseError;
    // root releases the parsed tree on each way out, so whatever leaves this function has to be a
    // copy, as the name and the converted parameters are.
    JsonRef root(json_loadb(text.data(), text.size(), 0, &parseError));
    if (root.json == nullptr) {
        return fail(parseError.line, parseError.text);
    }
    if (!json_is_object(root.json)) {
        return fail(1, "the envelope is not an object");
    }
    const json_t* name = json_object_get(root.json, kNameKey);
    // json_object_get gives null for an absent member and json_is_string accepts null, so a
    // missing name and a name that is not text fail alike.
    if (!json_is_string(name)) {
        return fail(1, "the envelope has no text \"calling_method_name\"");
    }
    BridgeMessage message;
    message.name.assign(json_string_value(name), json_string_length(name));
    // Absent parameters are no error: message.params then keeps its default value.
    if (const json_t* params = json_object_get(root.json, kParamsKey)) {
        message.params = fromJansson(params);
    }
    return message;
}

engine::Variant NativeBridge::variantFromDictionary(const engine::Dictionary* dict) {
    if (dict == nullptr) {
        return engine::Variant();
    }
    engine::Variant::Map map;
    for (const auto& [key, object] : *dict) {
        engine::Variant value;
        if (boxToVariant(object.get(), value)) {
            map.set(key, std::move(value));
        }
    }
    return engine::Variant(std::move(map));
}

void NativeBridge::sendMessageWithParams(std::string_view name, const engine::Variant& params) {
    if (name.empty()) {
        return;
    }
    std::string envelope = encodeEnvelope(name, params);
    if (!receiver_) {
        engine::log(engine::LogLevel::Debug, "bridge: no host for " + envelope);
        return;
    }
    // A copy, so a receiver that replaces itself while handling the message stays alive.
    Receiver receiver = receiver_;
    receiver(envelope);
}

void NativeBridge::sendMessageWithParams(std::string_view name, const engine::Dictionary* params) {
    sendMessageWithParams(name, variantFromDictionary(params));
}

void NativeBridge::request(std::string_view group, std::string_view selector, std::string_view name,
                           engine::Variant params, Callback callback, engine::Node* target) {
    assert((params.isNull() || params.isMap()) && "NativeBridge::request: params must be a map or null");
    // The old entries go first, so the name lookup cannot find a stale callback of this group. The
    // new one is registered before sending, because a host may answer from within the send.
    removeCallbacksOfGroup(group);
    addCallback(std::string(group), std::string(selector), std::move(callback), target);
    // Must equal the name the callback was registered under, or receiveMessage finds no entry for
    // the answer.
    params.set("to_be_called", engine::Variant(selector));
    sendMessageWithParams(name, params);
}

void NativeBridge::addCallback(std::string group, std::string name, Callback callback, engine::Node* target) {
    // Whether a target was given is stored separately, so that receiveMessage can tell a callback
    // without a target from one whose target is gone.
    entries_.push_back(
        Entry{std::move(group), std::move(name), std::move(callback), target != nullptr, target});
}

void NativeBridge::removeCallbacksOfGroup(std::string_view group) {
    std::erase_if(entries_, [group](const Entry& entry) { return entry.group == group; });
}

void NativeBridge::receiveMessage(std::string_view text) {
    std::string error;
    std::optional<BridgeMessage> message = decodeEnvelope(text, &error);
    if (!message) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return;
    }
    // Matches by name alone, not by group, and the earliest registered entry wins. The entry stays
    // in the table, so a repeated answer calls it again.
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const Entry& entry) { return entry.name == message->name; });
    if (found == entries_.end()) {
        return;
    }
    // Copies: the callback may change the table.
    Callback callback = found->callback;
    const bool hasTarget = found->hasTarget;
    // A counted reference keeps the node alive until this function ends.
    engine::RefPtr<engine::Node> target = found->target.get();
    if (!callback) {
        return;
    }
    if (!hasTarget) {
        callback(nullptr, message->params);
        return;
    }
    // A node that exists but is not running counts as gone too: the answer is dropped, not kept
    // for later.
    if (!target || !target->isRunning()) {
        engine::logInfo("bridge: dropped the answer \"" + message->name + "\": its screen is gone");
        return;
    }
    CallFuncNV* action = CallFuncNV::create(std::move(callback));
    // The parameters are put into the action before it is run, so the callback has them whenever
    // the action fires.
    action->setValue(std::move(message->params));
    target->runAction(action);
}

} // namespace vexbolt
