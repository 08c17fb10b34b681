/*
 * Checks in one pass, without parsing, that brackets in a JSON text nest no deeper than a limit.
 * Brackets inside strings are skipped, and kinds are not matched against each other. With a limit
 * of 2, "[{}]" passes and "[[[" fails at the third bracket.
 */
#include "engine/json_depth.h"

#include <cstring>

namespace engine {

bool jsonDepthWithin(std::string_view text, size_t maxDepth) {
    size_t depth = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char c = *p++;
        if (c == '"') {
            // Skip the string: to the next quotation mark that is not escaped.
            for (;;) {
                const void* quote = std::memchr(p, '"', static_cast<size_t>(end - p));
                if (quote == nullptr) {
                    return true; // an unterminated string holds no more brackets
                }
                const char* q = static_cast<const char*>(quote);
                // An odd run of backslashes escapes the quotation mark, an even run is made of
                // escaped backslashes: \" goes on, \\" ends the string.
                size_t backslashes = 0;
                while (q - backslashes > p && q[-1 - static_cast<std::ptrdiff_t>(backslashes)] == '\\') {
                    ++backslashes;
                }
                p = q + 1;
                if (backslashes % 2 == 0) {
                    break;
                }
            }
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) {
                return false;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

} // namespace engine
