/*
 * Translates between engine values and the JSON envelopes exchanged with the host, and routes
 * answers to waiting callbacks. On the way out, request stores the callback in entries_ and
 * sendMessageWithParams encodes the envelope for receiver_; dictionaries become Variants first. On
 * the way in, receiveMessage decodes the text, finds an entry by name and runs its callback, at
 * once or as an action on its target node. The two directions treat bad data differently: an
 * outgoing value that JSON cannot carry is dropped singly, while an incoming text that does not
 * parse is rejected whole.
 */
#include "services/NativeBridge.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Services.h"
#include "content/CallFuncNV.h"
#include "engine/json_depth.h"
#include "engine/log.h"
#include "engine/utf8.h"

namespace vexbolt {
namespace {

constexpr const char* kNameKey = "calling_method_name";
constexpr const char* kParamsKey = "calling_method_params";

// Compact JSON with every character past ASCII escaped as a UTF-16 code unit (a surrogate pair beyond
// the basic plane).
using AsciiWriter = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>>;

// Well-formed UTF-8 by the engine's one rule (no overlong form, surrogate or code point past
// U+10FFFF); only such text can be escaped.
bool isUtf8(std::string_view text) {
    // The decoder returns U+FFFD both for malformed input and for a real U+FFFD in the text.
    // Comparing the source bytes tells them apart: EF BF BD at the start position is the genuine
    // character, while a lone FF gives the same code point from other bytes and fails the text.
    static constexpr std::string_view kReplacementBytes = "\xEF\xBF\xBD";
    for (size_t pos = 0; pos < text.size();) {
        const size_t start = pos;
        if (engine::utf8::next(text, pos) == engine::utf8::kReplacement &&
            text.substr(start, kReplacementBytes.size()) != kReplacementBytes) {
            return false;
        }
    }
    return true;
}

// False for a value that cannot travel (text that is not UTF-8, a non-finite number); the caller
// then drops the member or item.
bool canTravel(const engine::Variant& value) {
    using Type = engine::Variant::Type;
    // The writer refuses NaN and infinity and would leave a member name without a value, so such
    // numbers have to be caught before anything is written.
    if (value.type() == Type::Double) {
        return std::isfinite(value.asDouble());
    }
    if (value.type() == Type::String && !isUtf8(value.asString())) {
        engine::logWarning("bridge: dropped a text that is not UTF-8");
        return false;
    }
    return true;
}

// Writes a value that can travel; members and items that cannot are left out.
void writeJson(const engine::Variant& value, AsciiWriter& writer) {
    using Type = engine::Variant::Type;
    switch (value.type()) {
    case Type::Null:
        writer.Null();
        return;
    case Type::Bool:
        writer.Bool(value.asBool());
        return;
    case Type::Int:
        writer.Int64(value.asInt());
        return;
    case Type::Double:
        writer.Double(value.asDouble());
        return;
    case Type::String: {
        const std::string text = value.asString();
        writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        return;
    }
    case Type::List:
        writer.StartArray();
        // A dropped item leaves no gap, so later items move up: 1, NaN, 3 is written as [1,3].
        for (const engine::Variant& item : value.asList()) {
            if (canTravel(item)) {
                writeJson(item, writer);
            }
        }
        writer.EndArray();
        return;
    case Type::Map:
        writer.StartObject();
        for (const auto& [key, member] : value.asMap()) {
            // Value and name are both checked before the name is written, since a name already in
            // the buffer could not be taken back.
            if (!canTravel(member)) {
                continue;
            }
            if (!isUtf8(key)) {
                engine::logWarning("bridge: dropped a member whose name is not UTF-8");
                continue;
            }
            writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
            writeJson(member, writer);
        }
        writer.EndObject();
        return;
    }
}

std::string textOf(const rapidjson::Value& value) {
    return std::string(value.GetString(), value.GetStringLength());
}

engine::Variant fromJson(const rapidjson::Value& json) {
    switch (json.GetType()) {
    case rapidjson::kObjectType: {
        // A name given twice keeps its first place and takes its last value; every other member is
        // appended without a search, so decoding stays linear in the number of members.
        std::vector<std::pair<std::string, engine::Variant>> members;
        members.reserve(json.MemberCount());
        std::unordered_map<std::string, size_t> placeOf;
        for (const auto& member : json.GetObject()) {
            std::string key = textOf(member.name);
            // For {"a":1,"b":2,"a":3}, the first "a" gets place 0 and "b" place 1; the second "a"
            // is not added and overwrites place 0, giving a=3, b=2. The key is copied into the
            // index, so it can still be moved into members.
            auto [place, added] = placeOf.try_emplace(key, members.size());
            if (added) {
                members.emplace_back(std::move(key), fromJson(member.value));
            } else {
                members[place->second].second = fromJson(member.value);
            }
        }
        // appendNew does no search of its own and relies on the names being unique, which the
        // index above has ensured.
        engine::Variant::Map map;
        for (auto& [key, value] : members) {
            map.appendNew(std::move(key), std::move(value));
        }
        return engine::Variant(std::move(map));
    }
    case rapidjson::kArrayType: {
        engine::Variant::List list;
        list.reserve(json.Size());
        for (const rapidjson::Value& item : json.GetArray()) {
            list.push_back(fromJson(item));
        }
        return engine::Variant(std::move(list));
    }
    case rapidjson::kStringType:
        return engine::Variant(textOf(json));
    case rapidjson::kNumberType:
        // Whole numbers in the signed 64-bit range stay exact. Others become doubles: 1.5, but
        // also 9223372036854775808, one past the largest Int64, where neighbouring integers can no
        // longer be told apart.
        if (json.IsInt64()) {
            return engine::Variant(json.GetInt64());
        }
        return engine::Variant(json.GetDouble());
    case rapidjson::kTrueType:
        return engine::Variant(true);
    case rapidjson::kFalseType:
        return engine::Variant(false);
    case rapidjson::kNullType:
        return engine::Variant();
    }
    return engine::Variant();
}

// The line (from 1) of the byte at `offset`.
int lineAt(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    return 1 + static_cast<int>(
                   std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// A boxed value as a Variant; false for what does not travel (floats, other objects).
bool boxToVariant(const engine::RefCounted* object, engine::Variant& out) {
    // The casts are tried in turn, and a null object fails them all, so it is refused like an
    // unsupported type. On refusal `out` is left untouched.
    if (auto* text = dynamic_cast<const engine::StringBox*>(object)) {
        out = engine::Variant(text->value());
    } else if (auto* integer = dynamic_cast<const engine::IntegerBox*>(object)) {
        out = engine::Variant(integer->value());
    } else if (auto* real = dynamic_cast<const engine::DoubleBox*>(object)) {
        out = engine::Variant(real->value());
    } else if (auto* flag = dynamic_cast<const engine::BoolBox*>(object)) {
        out = engine::Variant(flag->value());
    } else if (auto* dict = dynamic_cast<const engine::Dictionary*>(object)) {
        out = NativeBridge::variantFromDictionary(dict);
    } else if (auto* array = dynamic_cast<const engine::Array*>(object)) {
        engine::Variant::List list;
        // Items that cannot be converted are skipped without a placeholder, so the list may be
        // shorter than the array and its indices may differ.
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

// Only null and empty containers count as empty; a scalar such as 0 or false is still sent.
bool isEmptyParams(const engine::Variant& params) {
    return params.isNull() || ((params.isMap() || params.isList()) && params.size() == 0);
}

} // namespace

NativeBridge& Services::bridge() {
    return slots.bridge.orEmplace();
}

NativeBridge& NativeBridge::getInstance() {
    return Services::current().bridge();
}

std::string NativeBridge::toJson(const engine::Variant& value) {
    // writeJson checks just the members and items inside a value, so the outermost value has to be
    // checked here. One that cannot travel becomes the JSON text null, which keeps the result
    // parseable.
    if (!canTravel(value)) {
        return "null";
    }
    rapidjson::StringBuffer buffer;
    AsciiWriter writer(buffer);
    writeJson(value, writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string NativeBridge::encodeEnvelope(std::string_view name, const engine::Variant& params) {
    if (name.empty()) {
        return {};
    }
    engine::Variant envelope;
    envelope.set(kNameKey, engine::Variant(name));
    // The member is omitted rather than sent as null or {}: "ping" without parameters becomes
    // {"calling_method_name":"ping"}.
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
    // Checked before parsing because the parser and fromJson both recurse once per nesting level,
    // so a deeply nested text could exhaust the stack.
    if (!engine::jsonDepthWithin(text)) {
        return fail(1, "nested too deeply");
    }
    rapidjson::Document root;
    // The flag makes the parser reject strings that are not valid in their encoding, so the names
    // and texts copied out later are well-formed UTF-8.
    root.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
    if (root.HasParseError()) {
        return fail(lineAt(text, root.GetErrorOffset()), rapidjson::GetParseError_En(root.GetParseError()));
    }
    if (!root.IsObject()) {
        return fail(1, "the envelope is not an object");
    }
    auto name = root.FindMember(kNameKey);
    if (name == root.MemberEnd() || !name->value.IsString()) {
        return fail(1, "the envelope has no text \"calling_method_name\"");
    }
    BridgeMessage message;
    message.name = textOf(name->value);
    // Parameters are optional and may be of any JSON type; a callback cannot assume it gets a map.
    if (auto params = root.FindMember(kParamsKey); params != root.MemberEnd()) {
        message.params = fromJson(params->value);
    }
    return message;
}

engine::Variant NativeBridge::variantFromDictionary(const engine::Dictionary* dict) {
    // A null dictionary gives a null Variant and an empty one an empty map; encodeEnvelope leaves
    // out the parameters for both.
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
    // Without a host the message is logged and dropped, not queued, so a receiver installed later
    // does not get it.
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
    // The order matters. Clearing the group first makes the new request replace the pending one,
    // and adding the callback before sending lets a host that answers from inside the send call
    // find it.
    removeCallbacksOfGroup(group);
    addCallback(std::string(group), std::string(selector), std::move(callback), target);
    // Tells the host which name to put in its answer; receiveMessage matches that name against the
    // entry added above. Null parameters become a map here, so a request carries at least this
    // member.
    params.set("to_be_called", engine::Variant(selector));
    sendMessageWithParams(name, params);
}

void NativeBridge::addCallback(std::string group, std::string name, Callback callback, engine::Node* target) {
    // Whether a target was given is stored apart from the target itself. Once the node is gone the
    // reference reads null, and only the flag still separates a lost target from a callback that
    // had none.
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
    // Matches by name alone, not by group, and takes the earliest entry added. The entry stays in
    // the table, so a second answer with the same name runs the callback again until its group is
    // cleared.
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const Entry& entry) { return entry.name == message->name; });
    if (found == entries_.end()) {
        return;
    }
    // Copies: the callback may change the table.
    Callback callback = found->callback;
    const bool hasTarget = found->hasTarget;
    // Holds a strong reference, so the node cannot be destroyed between the check below and
    // runAction.
    engine::RefPtr<engine::Node> target = found->target.get();
    if (!callback) {
        return;
    }
    // A callback registered without a target has no screen to outlive, so it runs at once, inside
    // this call.
    if (!hasTarget) {
        callback(nullptr, message->params);
        return;
    }
    // The answer may arrive after the player has left the screen. A callback tied to that node may
    // use its state, so it is dropped with the node, and also when the node exists but is not
    // running.
    if (!target || !target->isRunning()) {
        engine::logInfo("bridge: dropped the answer \"" + message->name + "\": its screen is gone");
        return;
    }
    CallFuncNV* action = CallFuncNV::create(std::move(callback));
    action->setValue(std::move(message->params));
    target->runAction(action);
}

} // namespace vexbolt
