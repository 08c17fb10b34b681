/*
 * Parses an XML property list into a tree of Value objects. parse loads the text with pugixml,
 * finds the root value and passes it to parseNode, which calls itself for the contents of
 * dictionaries and arrays. The first error stops the whole parse and its message travels up
 * through `error`, so callers get a complete tree or none.
 */
#include "plist.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace engine::plist {
namespace {

// Sets the type of `out` and the one field that belongs to it. On failure `out` may be partly
// filled; parse discards it.
bool parseNode(const pugi::xml_node& node, Value& out, std::string& error, int depth) {
    // Bounds the recursion, so deeply nested input ends in an error and not in an exhausted stack.
    // The root has depth 0.
    if (depth > 64) {
        error = "nested too deeply";
        return false;
    }
    std::string_view name = node.name();
    if (name == "dict") {
        out.type = Value::Type::Dict;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) {
                continue;
            }
            if (std::string_view(child.name()) != "key") {
                error = std::string("expected <key> in <dict>, found <") + child.name() + ">";
                return false;
            }
            // The value is the next element after the key; text or comments between the two are
            // skipped.
            pugi::xml_node valueNode = child.next_sibling();
            while (valueNode && valueNode.type() != pugi::node_element) {
                valueNode = valueNode.next_sibling();
            }
            if (!valueNode) {
                error = std::string("key '") + child.child_value() + "' has no value";
                return false;
            }
            Value value;
            if (!parseNode(valueNode, value, error, depth + 1)) {
                return false;
            }
            // Repeated keys are all kept, and find returns the first.
            out.dict.push_back({child.child_value(), std::move(value)});
            // Continue from the value, so that the loop's step lands on the next key.
            child = valueNode;
        }
        return true;
    }
    if (name == "array") {
        out.type = Value::Type::Array;
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element) {
                continue;
            }
            Value value;
            if (!parseNode(child, value, error, depth + 1)) {
                return false;
            }
            out.array.push_back(std::move(value));
        }
        return true;
    }
    if (name == "string") {
        out.type = Value::Type::String;
        out.text = node.child_value();
        return true;
    }
    if (name == "integer" || name == "real") {
        const char* text = node.child_value();
        char* end = nullptr;
        // The conversions set errno on a range error but do not clear it on success, so an old
        // ERANGE would reject a good number.
        errno = 0;
        if (name == "integer") {
            out.type = Value::Type::Integer;
            out.integer = std::strtoll(text, &end, 10);
        } else {
            out.type = Value::Type::Real;
            out.real = std::strtod(text, &end);
        }
        while (end != nullptr && (*end == ' ' || *end == '\n' || *end == '\t' || *end == '\r')) {
            ++end;
        }
        // The whole text must be a number, apart from surrounding white space: "12 " passes, while
        // an empty text, "12x" or an integer written "1.5" fails.
        if (end == text || *text == '\0' || (end != nullptr && *end != '\0') || errno == ERANGE) {
            error = std::string("bad number '") + text + "'";
            return false;
        }
        return true;
    }
    if (name == "true" || name == "false") {
        out.type = Value::Type::Bool;
        out.boolean = name == "true";
        return true;
    }
    error = std::string("unknown element <") + node.name() + ">";
    return false;
}

} // namespace

// Gives null for a missing key, and also for a value that is no dictionary, as its `dict` is
// empty. The pointer leads into this Value and must not outlive it.
const Value* Value::find(std::string_view key) const {
    for (const auto& [k, v] : dict) {
        if (k == key) {
            return &v;
        }
    }
    return nullptr;
}

std::optional<Value> parse(std::string_view xml, std::string& error) {
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(xml.data(), xml.size());
    if (!result) {
        error = std::string("XML error: ") + result.description();
        return std::nullopt;
    }
    pugi::xml_node root = doc.document_element();
    // The <plist> wrapper is optional. One with no element inside leaves `root` empty and is
    // reported as an empty document.
    if (std::string_view(root.name()) == "plist") {
        root = root.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
    }
    if (!root) {
        error = "empty document";
        return std::nullopt;
    }
    Value value;
    if (!parseNode(root, value, error, 0)) {
        return std::nullopt;
    }
    return value;
}

} // namespace engine::plist
