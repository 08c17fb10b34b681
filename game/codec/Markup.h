#pragma once

#include <string>
#include <string_view>

namespace vexbolt {

// `text` made safe inside HTML5 or XML elements and quoted attributes: the five characters that
// can end an element, an attribute or an entity become the five entities both know. Inline so
// that the build-time tools take it without linking a library.
inline std::string escapeMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace vexbolt
