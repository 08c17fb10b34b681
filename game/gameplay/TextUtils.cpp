/*
 * Cleans up word text and moves it to and from files. Accent folding runs the general replacement
 * once for each accented letter of a table, while the other helpers stand alone. Nothing is kept
 * between calls; strings come in by value and go back changed.
 */
#include "gameplay/TextUtils.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/files.h"
#include "engine/utf8.h"

namespace vexbolt {
namespace {

// Entry 0 holds the plain letters; entry k (1..14) the accented forms of letter k - 1.
constexpr std::array<std::string_view, 15> kAccents = {
    "aAeEoOuUiIdDyY",
    "áàạảãâấầậẩẫăắằặẳẵ",
    "ÁÀẠẢÃÂẤẦẬẨẪĂẮẰẶẲẴ",
    "éèẹẻẽêếềệểễ",
    "ÉÈẸẺẼÊẾỀỆỂỄ",
    "óòọỏõôốồộổỗơớờợởỡ",
    "ÓÒỌỎÕÔỐỒỘỔỖƠỚỜỢỞỠ",
    "úùụủũưứừựửữ",
    "ÚÙỤỦŨƯỨỪỰỬỮ",
    "íìịỉĩ",
    "ÍÌỊỈĨ",
    "đ",
    "Đ",
    "ýỳỵỷỹ",
    "ÝỲỴỶỸ",
};

} // namespace

std::string TextUtils::ReplaceString(std::string text, const std::string& from, const std::string& to) {
    // An empty pattern would match at every position and the loop would not end.
    if (from.empty()) {
        return text;
    }
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Skipping the inserted text keeps the loop finite when `to` contains `from`: "a" to "aa"
        // turns "aa" into "aaaa".
        at += to.size();
    }
    return text;
}

std::string TextUtils::change_alias(std::string text) {
    for (size_t k = 1; k < kAccents.size(); ++k) {
        // Row k pairs with letter k - 1 of row 0: k = 13 is the "ýỳỵỷỹ" row and gives 'y'.
        const std::string plain(1, kAccents[0][k - 1]);
        std::string_view entry = kAccents[k];
        for (size_t i = 0; i < entry.size();) {
            // An accented letter takes several bytes in UTF-8, so the row is cut by whole
            // characters.
            size_t n = engine::utf8::length(entry, i);
            text = ReplaceString(std::move(text), std::string(entry.substr(i, n)), plain);
            i += n;
        }
    }
    return text;
}

std::string TextUtils::getSupportString(std::string text) {
    std::erase(text, ' ');
    return text;
}

std::string TextUtils::contentFromFileName(const char* name) {
    if (name == nullptr) {
        return {};
    }
    return engine::Files::instance().readText(name).value_or(std::string());
}

bool TextUtils::writeToFile(const std::string& content) {
    const std::string folder = engine::Files::instance().writablePath() + "supported";
    if (!engine::Files::createDirectories(folder)) {
        return false;
    }
    return engine::Files::writeFileAtomically(folder + "/" + "suppoted.txt", content);
}

} // namespace vexbolt
