/*
 * Checks and converts player data: scores against the letters and time of their game, names as
 * UTF-8 text, and secrets as hex. The score checks run from plain ranges to typing rate to points,
 * and the later ones rely on the earlier. A secret starts in generate, is reduced by hash for
 * keeping, and travels to another device through deviceCode and parseDeviceCode. Failures come
 * back as an empty optional, an empty text or a reason, so callers must look at the result.
 */
#include "codec/PlayerRules.h"

#include <sys/random.h>

#include <array>
#include <cctype>

#include <mbedtls/sha256.h>

#include "engine/utf8.h"

namespace vexbolt {

namespace {

constexpr char kHex[] = "0123456789abcdef";

std::string hex(const unsigned char* bytes, size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
    }
    return text;
}

bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool allHex(std::string_view text, size_t size) {
    if (text.size() != size) {
        return false;
    }
    for (char c : text) {
        if (!isHexDigit(c)) {
            return false;
        }
    }
    return true;
}

} // namespace

int ScoreRules::pointsOf(int kind, int letters) {
    // A kind outside 0..4 earns no bonus instead of reading past the table. Kind 3 with 7 letters
    // gives 7 + 500 = 507.
    const int bonus = kind >= 0 && kind < 5 ? kKillBonus[kind] : 0;
    return letters + bonus;
}

int64_t ScoreRules::maxPointsForLetters(int64_t letters) {
    // One letter is worth at most 2 * (1 + 500) = 1002 points, so 3 letters allow 3006.
    return letters <= 0 ? 0 : letters * kMultiplier * (1 + kMostKillBonus);
}

std::string ScoreRules::implausible(int64_t point, int64_t letters, double seconds, bool speedRanking) {
    // Written as !(seconds >= 0) so that NaN is refused too; seconds < 0 would let it through.
    if (point < 0 || point > kMaxPoint || letters < 0 || !(seconds >= 0) || seconds > 1e7) {
        return "the score, its letters or its play time is out of range";
    }
    if (point == 0) {
        return {};
    }
    // Letters a minute, checked as letters * 60 <= rate * seconds to stay in integers.
    if (static_cast<double>(letters) * 60.0 > kMaxLettersPerMinute * seconds) {
        return "more than 1500 letters a minute";
    }
    if (speedRanking) {
        // The extra `seconds` on the right allows one letter a minute for rounding. 100 letters in
        // 45 seconds are 133.3 a minute: 134 passes (6030 <= 6045), 135 does not (6075).
        if (point > kMaxLettersPerMinute || static_cast<double>(point) * seconds > letters * 60.0 + seconds) {
            return "a speed faster than the letters of its game";
        }
        return {};
    }
    // The product cannot overflow here: the time limit and the rate check above hold letters to
    // 250 million.
    if (point > maxPointsForLetters(letters)) {
        return "more points than its letters can give";
    }
    return {};
}

std::optional<std::string> PlayerName::normalize(std::string_view name, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<std::string> {
        if (error != nullptr) {
            *error = why;
        }
        return std::nullopt;
    };
    size_t begin = 0;
    size_t end = name.size();
    // Only the plain space is trimmed; a tab at either end stays and is refused below as a control
    // character.
    while (begin < end && name[begin] == ' ') {
        ++begin;
    }
    while (end > begin && name[end - 1] == ' ') {
        --end;
    }
    const std::string_view trimmed = name.substr(begin, end - begin);
    if (trimmed.empty()) {
        return fail("Type a name first.");
    }
    size_t characters = 0;
    // The loop has no step of its own because next() moves `pos`. Code points are counted, not
    // bytes, so a letter followed by a combining accent counts as two.
    for (size_t pos = 0; pos < trimmed.size();) {
        const size_t at = pos;
        const char32_t c = engine::utf8::next(trimmed, pos);
        // A real U+FFFD is three bytes long; the reader's replacement for bad bytes is one.
        if (c == engine::utf8::kReplacement && pos - at != 3) {
            return fail("The name is not valid text.");
        }
        if (hiddenCharacter(c)) {
            return fail("The name holds a control character.");
        }
        ++characters;
    }
    if (characters > kMaxCharacters) {
        return fail("The name is longer than 24 characters.");
    }
    return std::string(trimmed);
}

bool PlayerName::hiddenCharacter(char32_t c) {
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    const bool separator = c == 0x2028 || c == 0x2029;
    const bool mark = c == 0x061C || c == 0x200E || c == 0x200F;
    const bool embeddingOrIsolate = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    return control || separator || mark || embeddingOrIsolate;
}

std::string PlayerSecret::generate() {
    std::array<unsigned char, 16> bytes{};
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        // getrandom may return fewer bytes than asked, hence the loop. An error gives an empty
        // text, never a shorter secret.
        if (n <= 0) {
            return {};
        }
        got += static_cast<size_t>(n);
    }
    return hex(bytes.data(), bytes.size());
}

std::string PlayerSecret::hash(std::string_view secret) {
    std::array<unsigned char, 32> digest{};
    // The digest covers the secret's characters, not the bytes its hex stands for, so the same
    // secret in upper case hashes differently.
    mbedtls_sha256_ret(reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), digest.data(),
                       0);
    return hex(digest.data(), digest.size());
}

bool PlayerSecret::sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Differences are collected over the whole text; leaving at the first one would let the time
    // show how many leading characters match.
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

std::string PlayerSecret::deviceCode(std::string_view userId, std::string_view secret) {
    if (!allHex(userId, 16) || !allHex(secret, 32)) {
        return {};
    }
    const std::string digits = std::string(userId) + std::string(secret);
    std::string code;
    for (size_t i = 0; i < digits.size(); ++i) {
        // The dash goes before digits 4, 8 and so on to 44, so 48 digits and 11 dashes make 59
        // characters.
        if (i > 0 && i % 4 == 0) {
            code += '-';
        }
        code += static_cast<char>(std::toupper(static_cast<unsigned char>(digits[i])));
    }
    return code;
}

std::optional<std::pair<std::string, std::string>> PlayerSecret::parseDeviceCode(std::string_view code) {
    std::string digits;
    for (char c : code) {
        if (c == ' ' || c == '-') {
            continue;
        }
        // A 49th digit fails at once, so an overlong input cannot grow `digits`.
        if (!isHexDigit(c) || digits.size() == 48) {
            return std::nullopt;
        }
        // Lower case restores the form generate() writes, which hash() depends on.
        digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (digits.size() != 48) {
        return std::nullopt;
    }
    return std::make_pair(digits.substr(0, 16), digits.substr(16));
}

} // namespace vexbolt
