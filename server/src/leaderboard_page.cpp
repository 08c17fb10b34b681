/*
 * Renders the leaderboard as one HTML string. leaderboardPage reads the page number and an
 * optional player from the query, asks Storage for three ranked lists and, on page one, the day's
 * challenge boards, and passes each entry to row. Names go through shownName and then markup
 * escaping, and pageLink carries the player on to neighbouring pages. The helpers keep no state,
 * so the result depends on the arguments and on what Storage returns.
 */
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "codec/Markup.h"
#include "codec/PayloadCodec.h"
#include "codec/PlayerRules.h"
#include "handlers.h"

namespace vexbolt::server {

namespace {

// Puts a comma wherever the count of digits still to come is a multiple of three: "1234567" gets
// one before index 1 (six left) and index 4 (three left), giving "1,234,567". The sign is added
// last so it doesn't count as a digit.
std::string thousands(int64_t v) {
    std::string digits = std::to_string(v < 0 ? -v : v);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return v < 0 ? "-" + out : out;
}

// A player's name as shown: decoded from the game's percent-encoding, with the characters a name
// may not hold (a name stored before that rule could hold them) and any byte that is not
// well-formed UTF-8 removed.
std::string shownName(const std::string& stored) {
    // When the decoder returns nothing, the stored text is used as it is and still passes through
    // the filter below.
    const std::string text = PayloadCodec::percentDecode(stored).value_or(stored);
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or
        // an invalid lead. The next line keeps the lead's payload bits, to which each continuation
        // byte adds six: 0xC3 0xA9 gives 3, then 3 * 64 + 0x29 = 0xE9.
        size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
        uint32_t c = length == 1 ? b : length == 2 ? b & 0x1f : length == 3 ? b & 0x0f : b & 0x07;
        // The length check must precede the loop, which would otherwise read past the end on a
        // sequence cut short.
        bool ok = length > 0 && i + length <= text.size();
        for (size_t k = 1; ok && k < length; ++k) {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            ok = (cont >> 6) == 0x2;
            c = (c << 6) | (cont & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        ok = ok && !(length == 2 && c < 0x80) && !(length == 3 && c < 0x800) &&
             !(length == 4 && c < 0x10000) && !(c >= 0xd800 && c <= 0xdfff) && c <= 0x10ffff;
        if (!ok) {
            // Only one byte is skipped, so valid text right after a broken lead survives: 0xC3
            // followed by "A" loses 0xC3 and keeps "A".
            ++i;
            continue;
        }
        if (!PlayerName::hiddenCharacter(c)) {
            out.append(text, i, length);
        }
        i += length;
    }
    // A name with nothing left to show still needs a visible label in its row.
    return out.empty() ? std::string("Player") : out;
}

// Sets the query limit, the offsets, the rank labels and the test for a following page, so these
// stay in step when it changes.
constexpr int kRowsPerPage = 100;
// Caps the offset sent to storage at 99,999 * 100 = 9,999,900 rows.
constexpr int64_t kLastPage = 100000;

// The class names here are the ones row and leaderboardPage write, so rename them together. The
// raw string ends at the first closing parenthesis followed by a double quote, a pair the CSS must
// not contain.
const char* const kStyle = R"(
*{box-sizing:border-box}
body{margin:0;font:16px/1.4 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;background:#10213a;color:#eef3fb}
header{padding:18px 16px 6px;text-align:center}
h1{margin:0;font-size:28px;letter-spacing:1px;color:#00cfff}
header p{margin:4px 0 0;color:#9fb3cf;font-size:14px}
main{display:grid;gap:16px;padding:16px;max-width:1200px;margin:0 auto;grid-template-columns:repeat(auto-fit,minmax(300px,1fr))}
section{background:#182e4f;border-radius:12px;padding:12px 12px 4px;box-shadow:0 2px 8px #0006}
h2{margin:0 0 8px;font-size:20px;text-align:center;color:#ffd34d}
ol{list-style:none;margin:0;padding:0}
li{display:flex;align-items:center;gap:10px;padding:6px 8px;margin-bottom:6px;border-radius:8px;background:#213c63}
li.top{background:#1f6b3a}
li.me{outline:2px solid #ffd34d}
.you{margin-bottom:10px}
.label{margin:0 0 4px;font-size:13px;color:#9fb3cf;text-align:center}
.you li{background:#3a3163}
.play{display:inline-block;margin-top:10px;padding:8px 18px;border-radius:20px;background:#ffd34d;color:#10213a;font-weight:700;text-decoration:none}
nav{display:flex;justify-content:center;gap:16px;padding:0 16px 24px}
nav a{color:#00cfff}
nav span{color:#9fb3cf}
.rank{width:2.2em;text-align:right;font-weight:700;color:#9fd8ff}
img{width:40px;height:40px;border-radius:50%;flex:none;background:#345}
.name{flex:1;min-width:0;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}
.score{font-weight:700;font-variant-numeric:tabular-nums}
.empty{color:#9fb3cf;text-align:center;padding:12px}
)";

// One row of a list.
std::string row(int64_t rank, const std::string& userId, const std::string& userName, int64_t point,
                bool me) {
    // Avatars are always this server's own pictures (relative, so a path prefix of a proxy
    // holds): a visitor's browser never fetches an address a player chose.
    const std::string avatar = "avatars/" + PayloadCodec::percentEncode(userId) + ".png";
    // The class attribute is left open here and closed by the next line, which may add "me": the
    // player's own row at rank 2 gets "top me", another player's at rank 5 an empty class.
    std::string html = rank <= 3 ? "<li class=\"top" : "<li class=\"";
    html += me ? " me\">" : "\">";
    html += "<span class=\"rank\">" + std::to_string(rank) + "</span>";
    html += "<img src=\"" + escapeMarkup(avatar) + "\" alt=\"\" loading=\"lazy\">";
    // Escaping must come after shownName, which decodes: a stored "%3C" turns into "<" only there.
    html += "<span class=\"name\">" + escapeMarkup(shownName(userName)) + "</span>";
    html += "<span class=\"score\">" + thousands(point) + "</span></li>";
    return html;
}

// Returns a link ready for an href attribute. The player is percent-encoded so that "&" or "=" in
// it can't split the query, then the whole link is markup-escaped, so callers must not escape it
// again.
std::string pageLink(int64_t page, const std::string& player) {
    std::string href = "?page=" + std::to_string(page);
    if (!player.empty()) {
        href += "&player=" + PayloadCodec::percentEncode(player);
    }
    return escapeMarkup(href);
}

// Changes ASCII letters only, leaving the bytes of multi-byte characters intact.
std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

} // namespace

// Builds the whole page, making its storage calls one after another on the calling thread. `today`
// goes to storage unchanged as the day whose boards are wanted.
std::string leaderboardPage(Storage& storage, const Request& request, const ServerConfig& config,
                            int64_t today) {
    int64_t page = 1;
    // Checking length and digits first means stoll can't throw. "0" is raised to 1 and "999999"
    // lowered to 100000, while "1000000" has seven digits and falls back to page 1.
    if (const std::string p = request.get_param_value("page");
        !p.empty() && p.size() <= 6 && p.find_first_not_of("0123456789") == std::string::npos) {
        page = std::clamp<int64_t>(std::stoll(p), 1, kLastPage);
    }
    std::string player = request.get_param_value("player");
    // An overlong value counts as no player at all, so it reaches neither storage nor the page
    // links.
    if (player.size() > 256) {
        player.clear();
    }
    std::optional<PlayerRecord> me;
    if (!player.empty()) {
        // Stays empty for a player storage doesn't know. The page then has no highlighted rows or
        // own place, though the links still carry the value.
        me = storage.player(player);
    }

    struct List {
        const char* type;
        const char* title;
    };
    // The first string is the key passed to storage, the second the heading shown, so a heading
    // can change without touching the data.
    const List lists[] = {{"Survey", "Normal"}, {"TimeAttack", "Time Attack"}, {"Speed", "Typing speed"}};
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>Vexbolt leaderboard</title><style>";
    html += kStyle;
    html += "</style></head><body><header><h1>VEXBOLT</h1><p>Top players";
    if (page > 1) {
        // Page 3 reads "ranks 201 to 300", whatever number of rows the lists really hold.
        html +=
            ", ranks " + thousands((page - 1) * kRowsPerPage + 1) + " to " + thousands(page * kRowsPerPage);
    }
    html += "</p>";
    if (!config.siteDir.empty()) {
        html += "<a class=\"play\" href=\"play/\">Play in your browser</a>";
    }
    html += "</header><main>";
    bool more = false;
    const int64_t offset = (page - 1) * kRowsPerPage;
    for (const List& list : lists) {
        html += "<section><h2>";
        html += list.title;
        html += "</h2>";
        if (me) {
            // The player's own place, wherever it is in the list.
            const auto rank = storage.rankOf(player, list.type);
            const auto scores = storage.scores(player, list.type);
            // Rank and scores come from separate calls and either may be empty, so both are
            // checked before `*rank` and `front()` are used.
            if (rank && !scores.empty()) {
                html += "<p class=\"label\">Your place</p>";
                html += "<ol class=\"you\">" + row(*rank, player, me->userName, scores.front().point, true) +
                        "</ol>";
            }
        }
        html += "<ol>";
        const auto rows = storage.topListPage(list.type, offset, kRowsPerPage);
        if (rows.empty()) {
            html += page == 1 ? "<li class=\"empty\">No scores yet</li>"
                              : "<li class=\"empty\">No more scores</li>";
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            const TopEntry& r = rows[i];
            // Rank here is the position in the list: the first row of page 2 has offset 100 and i
            // = 0, giving 101.
            html += row(offset + static_cast<int64_t>(i) + 1, r.userId, r.userName, r.point,
                        me && r.userId == player);
        }
        // One full list is enough to offer a next page. A list of exactly 100 entries therefore
        // leads to a page saying "No more scores".
        more = more || rows.size() == static_cast<size_t>(kRowsPerPage);
        html += "</ol></section>";
    }
    // Today's daily challenge, one board per language played today, on the first page.
    const std::vector<std::string> languages =
        page == 1 ? storage.dailyLanguages(today) : std::vector<std::string>();
    // The page test is needed because languages is also empty on later pages, where this section
    // must not appear.
    if (page == 1 && languages.empty()) {
        html += "<section><h2>Daily challenge</h2><ol><li class=\"empty\">No scores yet "
                "today</li></ol></section>";
    }
    for (const std::string& language : languages) {
        // The player is passed only when storage knew them; otherwise the argument is an empty
        // string.
        const DailyBoard board =
            storage.dailyBoard(today, language, kRowsPerPage, me ? player : std::string());
        // Uppercasing comes before escaping so that it can't alter the entities escaping produces.
        html += "<section><h2>Daily challenge \u00b7 " + escapeMarkup(upper(language)) + "</h2>";
        if (board.own) {
            html += "<p class=\"label\">Your place</p>";
            html += "<ol class=\"you\">" +
                    row(board.own->rank, player, board.own->userName, board.own->point, true) + "</ol>";
        }
        html += "<ol>";
        for (const DailyEntry& r : board.rows) {
            // Unlike the lists above, the rank comes from the board entry itself, not from its
            // position.
            html += row(r.rank, r.userId, r.userName, r.point, me && r.userId == player);
        }
        html += "</ol></section>";
    }
    html += "</main><nav>";
    if (page > 1) {
        // From page 3 this links to page 2 and reads "Ranks 101 to 200".
        html += "<a href=\"" + pageLink(page - 1, player) + "\">&larr; Ranks " +
                thousands((page - 2) * kRowsPerPage + 1) + " to " + thousands((page - 1) * kRowsPerPage) +
                "</a>";
    }
    // The cap matters because a link to page 100001 would be clamped back to 100000, leading the
    // reader to the same page again.
    if (more && page < kLastPage) {
        html += "<a href=\"" + pageLink(page + 1, player) + "\">Ranks " + thousands(page * kRowsPerPage + 1) +
                " to " + thousands((page + 1) * kRowsPerPage) + " &rarr;</a>";
    }
    html += "</nav></body></html>\n";
    return html;
}

} // namespace vexbolt::server
