#include <string>

#include "content/PayloadCodec.h"
#include "handlers.h"

namespace vexbolt::server {

namespace {

// Text made safe inside HTML elements and quoted attributes.
std::string escapeHtml(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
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
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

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

bool webUrl(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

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
.rank{width:2.2em;text-align:right;font-weight:700;color:#9fd8ff}
img{width:40px;height:40px;border-radius:50%;flex:none;background:#345}
.name{flex:1;min-width:0;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}
.score{font-weight:700;font-variant-numeric:tabular-nums}
.empty{color:#9fb3cf;text-align:center;padding:12px}
)";

// One list of the page: a title and its rows, best first.
void appendList(std::string& html, const std::string& title, const std::vector<TopEntry>& rows,
                const char* emptyText) {
    html += "<section><h2>";
    html += escapeHtml(title);
    html += "</h2><ol>";
    if (rows.empty()) {
        html += std::string("<li class=\"empty\">") + emptyText + "</li>";
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const TopEntry& row = rows[i];
        // Names arrive percent-encoded from the game: decode, then escape.
        const std::string name = PayloadCodec::percentDecode(row.userName).value_or(row.userName);
        const std::string avatar =
            webUrl(row.avatar) ? row.avatar : "/avatars/" + PayloadCodec::percentEncode(row.userId) + ".png";
        html += i < 3 ? "<li class=\"top\">" : "<li>";
        html += "<span class=\"rank\">" + std::to_string(i + 1) + "</span>";
        html += "<img src=\"" + escapeHtml(avatar) + "\" alt=\"\" loading=\"lazy\">";
        html += "<span class=\"name\">" + escapeHtml(name) + "</span>";
        html += "<span class=\"score\">" + thousands(row.point) + "</span></li>";
    }
    html += "</ol></section>";
}

std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

} // namespace

std::string leaderboardPage(Storage& storage, int64_t today) {
    struct List {
        const char* type;
        const char* title;
    };
    const List lists[] = {{"Survey", "Normal"}, {"TimeAttack", "Time Attack"}, {"Speed", "Typing speed"}};
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>Vexbolt leaderboard</title><style>";
    html += kStyle;
    html += "</style></head><body><header><h1>VEXBOLT</h1><p>Top players</p></header><main>";
    for (const List& list : lists) {
        appendList(html, list.title, storage.topList(list.type, 100), "No scores yet");
    }
    // Today's daily challenge, one board per language played today.
    const std::vector<std::string> languages = storage.dailyLanguages(today);
    if (languages.empty()) {
        appendList(html, "Daily challenge", {}, "No scores yet today");
    }
    for (const std::string& language : languages) {
        std::vector<TopEntry> rows;
        for (const DailyEntry& row : storage.dailyBoard(today, language, 100, std::string()).rows) {
            rows.push_back({row.point, row.userId, row.userName, row.avatar});
        }
        appendList(html, "Daily challenge \u00b7 " + upper(language), rows, "No scores yet today");
    }
    html += "</main></body></html>\n";
    return html;
}

} // namespace vexbolt::server
