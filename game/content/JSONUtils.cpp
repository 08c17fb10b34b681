/*
 * Serialises engine containers to JSON by appending to one output string, and slices UTF-8 text at
 * character boundaries. The writers recurse from appendValue into appendDictionary and
 * appendArray; a written value ends with a comma, and the enclosing container turns its last comma
 * into the closing bracket. The text functions find characters in two ways: StringUTF8Length and
 * subStringUTF8 look for non-continuation bytes and stop at a zero byte, while utf8_substr2 jumps
 * by the length the lead byte announces and runs through zero bytes.
 */
#include "content/JSONUtils.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace vexbolt {

namespace {

// Continuation bytes are 0x80 to 0xBF; any other byte begins a character, so "é" (C3 A9) counts
// once.
bool isLead(unsigned char byte) {
    return byte < 0x80 || byte >= 0xC0;
}

// Bytes of the character that starts with `lead`; 0 for a byte that cannot start one.
size_t charLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead < 0xC0) {
        return 1; // stray continuation byte: counted on its own
    }
    if (lead < 0xE0) {
        return 2;
    }
    if (lead < 0xF0) {
        return 3;
    }
    if (lead < 0xF8) {
        return 4;
    }
    return 0;
}

void appendString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 15];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendReal(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null"; // JSON has no infinity or NaN
        return;
    }
    // The largest double has 309 digits before the point, so 400 bytes hold every finite value
    // with sign, six decimals and terminator.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%f", value);
    out += buf;
}

void appendDictionary(std::string& out, const engine::Dictionary& dict, bool topLevel);
void appendArray(std::string& out, const engine::Array& array);

// Writes one value followed by ','; false when its kind is not written.
bool appendValue(std::string& out, engine::RefCounted* value) {
    if (auto* s = dynamic_cast<engine::StringBox*>(value)) {
        appendString(out, s->value());
    } else if (auto* i = dynamic_cast<engine::IntegerBox*>(value)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(i->value()));
        out += buf;
    } else if (auto* f = dynamic_cast<engine::FloatBox*>(value)) {
        appendReal(out, f->value());
    } else if (auto* d = dynamic_cast<engine::DoubleBox*>(value)) {
        appendReal(out, d->value());
    } else if (auto* b = dynamic_cast<engine::BoolBox*>(value)) {
        out += b->value() ? "true" : "false";
    } else if (auto* dict = dynamic_cast<engine::Dictionary*>(value)) {
        appendDictionary(out, *dict, false);
    } else if (auto* array = dynamic_cast<engine::Array*>(value)) {
        appendArray(out, *array);
    } else {
        return false;
    }
    out += ',';
    return true;
}

void appendDictionary(std::string& out, const engine::Dictionary& dict, bool topLevel) {
    const size_t mark = out.size();
    out += '{';
    bool any = false;
    for (const auto& [key, value] : dict) {
        if (!value) {
            continue;
        }
        // The key is written before it is known whether the value can be; cutting back to this
        // size removes the key and colon again.
        const size_t before = out.size();
        appendString(out, key);
        out += ':';
        if (appendValue(out, value.get())) {
            any = true;
        } else {
            out.resize(before);
        }
    }
    // For {"a":1,"b":2} the text now ends in "2," and the comma becomes the brace. With nothing
    // written there is no comma to replace.
    if (any) {
        out.back() = '}';
    } else if (topLevel) {
        out.resize(mark);
    } else {
        out += '}';
    }
}

void appendArray(std::string& out, const engine::Array& array) {
    out += '[';
    bool any = false;
    for (const auto& value : array) {
        // The call stands left of || so that it runs for each element; the other way round,
        // writing would stop after the first success.
        any = appendValue(out, value.get()) || any;
    }
    if (any) {
        out.back() = ']';
    } else {
        out += ']';
    }
}

} // namespace

std::string JSONUtils::JSONStringFromParamsDictionary(const engine::Dictionary* dictionary) {
    std::string out;
    if (dictionary != nullptr) {
        appendDictionary(out, *dictionary, true);
    }
    return out;
}

std::string JSONUtils::JSONStringFromParamsArray(const engine::Array* array) {
    std::string out;
    if (array != nullptr) {
        appendArray(out, *array);
    }
    return out;
}

size_t JSONUtils::StringUTF8Length(std::string_view text) {
    size_t count = 0;
    for (char c : text) {
        if (c == '\0') {
            break;
        }
        if (isLead(static_cast<unsigned char>(c))) {
            ++count;
        }
    }
    return count;
}

std::string JSONUtils::subStringUTF8(std::string_view text, size_t position, size_t count) {
    size_t chars = 0;
    size_t begin = std::string_view::npos;
    size_t i = 0;
    for (; i < text.size() && text[i] != '\0'; ++i) {
        if (!isLead(static_cast<unsigned char>(text[i]))) {
            continue;
        }
        if (chars == position) {
            begin = i;
        }
        // Tested after begin is set, so count 0 gives an empty range. For "aéb" with position 1
        // and count 1, begin is 1 and the loop breaks at i = 3, keeping both bytes of "é".
        if (chars == position + count) {
            break;
        }
        ++chars;
    }
    if (begin == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(begin, i - begin));
}

std::string JSONUtils::utf8_substr2(std::string_view text, int start, int length) {
    if (length == 0) {
        return {};
    }
    const bool toEnd = length == INT_MAX;
    // Negative arguments need the character total first. For "hello", start -2 with INT_MAX
    // becomes start 3 and gives "lo"; start 1 with length -1 becomes length 5 - 1 - 1 = 3 and
    // gives "ell". A start before the beginning is clamped to 0 without shortening the length.
    if (start < 0 || length < 0) {
        long long chars = 0;
        for (size_t i = 0; i < text.size(); ++chars) {
            const size_t len = charLength(static_cast<unsigned char>(text[i]));
            if (len == 0) {
                return {};
            }
            i += len;
        }
        long long s = start;
        long long l = length;
        if (s < 0) {
            s = std::max(0LL, s + chars);
        }
        if (l < 0) {
            l = chars - s + l;
            if (l <= 0) {
                return {};
            }
        }
        start = static_cast<int>(s);
        length = static_cast<int>(std::min<long long>(l, INT_MAX));
    }
    size_t begin = std::string_view::npos;
    size_t end = text.size();
    long long index = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (index == start) {
            begin = i;
        }
        // The sum is formed in long long because start + length can exceed the int range.
        if (!toEnd && begin != std::string_view::npos && index == static_cast<long long>(start) + length) {
            end = i;
            break;
        }
        const size_t len = charLength(static_cast<unsigned char>(text[i]));
        if (len == 0) {
            return {};
        }
        i += len;
        ++index;
    }
    if (begin == std::string_view::npos) {
        return {};
    }
    end = std::min(end, text.size());
    return std::string(text.substr(begin, end - begin));
}

std::string JSONUtils::truncateStringByLength(std::string_view text, size_t n) {
    if (StringUTF8Length(text) <= n) {
        return std::string(text);
    }
    // A limit below 2 keeps no characters, which also stops the unsigned n - 2 from wrapping. With
    // n = 10, a longer text keeps its first 8.
    return subStringUTF8(text, 0, n >= 2 ? n - 2 : 0) + "...";
}

} // namespace vexbolt
