/*
 * Turns raw request text into the values handlers use, picks the route that answers, and fills in
 * the response. parseQuery splits a query and hands each piece to percentDecode. Router keeps its
 * routes in registration order: resolve finds one and returns its index, which runQuick and run
 * then take, so a caller can try the quick answer before the full handler. The Response setters
 * keep the in-memory body and the file path exclusive, so the last one called decides what is
 * sent.
 */
#include "http_types.h"

#include <algorithm>
#include <cctype>

namespace vexbolt::server {

// Orders names by their lowercased bytes, so "Content-Type" and "content-type" are equivalent keys
// in Headers. The casts matter because std::tolower is undefined for a negative char, which a byte
// above 0x7f can be.
bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

std::string Request::get_header_value(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

std::string Request::get_param_value(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

void Response::set_header(const std::string& name, const std::string& value) {
    // Headers is a multimap, so emplace alone would add a second value. Erasing first drops every
    // earlier value of the name, whatever its case.
    headers.erase(name);
    headers.emplace(name, value);
}

void Response::set_content(const std::string& content, const std::string& contentType) {
    body = content;
    // A non-empty file_path takes precedence over body, so one left from an earlier
    // set_file_content would hide this content.
    file_path.clear();
    set_header("Content-Type", contentType);
}

void Response::set_content(std::string&& content, const std::string& contentType) {
    body = std::move(content);
    file_path.clear();
    set_header("Content-Type", contentType);
}

void Response::set_content(const char* data, size_t size, const std::string& contentType) {
    body.assign(data, size);
    file_path.clear();
    set_header("Content-Type", contentType);
}

void Response::set_file_content(const std::string& path, const std::string& contentType) {
    body.clear();
    file_path = path;
    // Offset and length are reset so that a range chosen for an earlier file isn't applied to this
    // one.
    file_offset = 0;
    file_length.reset();
    set_header("Content-Type", contentType);
}

std::optional<ByteRange> parseByteRange(const std::string& header, uint64_t size) {
    const std::string unit = "bytes=";
    // compare also fails on an empty or shorter header, so the substr below always starts inside
    // the string or at its end.
    if (header.compare(0, unit.size(), unit) != 0 || header.find(',') != std::string::npos) {
        return std::nullopt;
    }
    const std::string spec = header.substr(unit.size());
    const size_t dash = spec.find('-');
    if (dash == std::string::npos || dash == 0) {
        return std::nullopt; // a suffix range ("-N") or no range at all: the whole file
    }
    auto number = [](const std::string& text, uint64_t& out) {
        // Nineteen digits at most always fit in 64 unsigned bits, so stoull can't throw. Signs and
        // spaces are rejected here too, which stoull itself would accept.
        if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        out = std::stoull(text);
        return true;
    };
    uint64_t first = 0;
    // Without an end the range runs to the last byte. The zero case keeps size - 1 from wrapping
    // round.
    uint64_t last = size == 0 ? 0 : size - 1;
    if (!number(spec.substr(0, dash), first)) {
        return std::nullopt;
    }
    const std::string end = spec.substr(dash + 1);
    if (!end.empty()) {
        uint64_t asked = 0;
        if (!number(end, asked) || asked < first) {
            return std::nullopt;
        }
        // An end past the file is cut to its last byte: "bytes=100-499" of 200 bytes gives last =
        // 199, so offset 100 and length 100.
        last = std::min(last, asked);
    }
    ByteRange range;
    // For an empty file this holds for every first, so no range of it can be satisfied.
    if (first >= size) {
        range.satisfiable = false;
        return range;
    }
    range.offset = first;
    range.length = last - first + 1;
    return range;
}

void Router::add(const std::string& method, const std::string& path, Handler handler, QuickHandler quick) {
    Route r;
    r.method = method;
    r.path = path;
    r.pattern = path.find('(') != std::string::npos;
    if (r.pattern) {
        // The pattern is compiled once, at registration. A malformed one throws std::regex_error
        // here, before the route joins the table.
        r.regex = std::regex(path);
    }
    r.handler = std::move(handler);
    r.quick = std::move(quick);
    routes_.push_back(std::move(r));
}

bool Router::has(const std::string& method, const std::string& path) const {
    return std::any_of(routes_.begin(), routes_.end(),
                       [&](const Route& r) { return r.method == method && r.path == path; });
}

int Router::resolve(Request& request) const {
    const std::string method = request.method == "HEAD" ? std::string("GET") : request.method;
    // The first registered match wins, so a specific path must be added before a pattern that also
    // covers it.
    for (size_t i = 0; i < routes_.size(); ++i) {
        const Route& r = routes_[i];
        if (r.method != method) {
            continue;
        }
        std::smatch m;
        if (r.pattern ? !std::regex_match(request.path, m, r.regex) : request.path != r.path) {
            continue;
        }
        request.route = r.path;
        request.matches.clear();
        if (r.pattern) {
            // Group 0 is the whole path. A group that took no part in the match yields an empty
            // string, so later groups keep their index.
            for (const auto& group : m) {
                request.matches.push_back(group.str());
            }
        } else {
            request.matches.push_back(request.path);
        }
        return static_cast<int>(i);
    }
    return -1;
}

bool Router::runQuick(int route, const Request& request, Response& response) const {
    // The sign is tested first because -1 would otherwise index the table. Nothing checks the
    // upper bound, so the index must come from resolve on this same router.
    if (route < 0 || !routes_[static_cast<size_t>(route)].quick) {
        return false;
    }
    return routes_[static_cast<size_t>(route)].quick(request, response);
}

void Router::run(int route, Request& request, Response& response) const {
    if (route >= 0) {
        routes_[static_cast<size_t>(route)].handler(request, response);
        return;
    }
    // No route of this method: 405 when the path is known with other methods, else 404.
    std::vector<std::string> allowed;
    for (const Route& r : routes_) {
        std::smatch m;
        const bool hit = r.pattern ? std::regex_match(request.path, m, r.regex) : request.path == r.path;
        // Several patterns can match one path, so each method is listed once. A path with GET and
        // POST routes gives "GET, HEAD, POST", HEAD being added because resolve sends it to GET.
        if (hit && std::find(allowed.begin(), allowed.end(), r.method) == allowed.end()) {
            allowed.push_back(r.method);
            if (r.method == "GET") {
                allowed.emplace_back("HEAD");
            }
        }
    }
    if (allowed.empty()) {
        response.status = 404;
        response.set_content(R"({"status":false,"error":"not found"})", "application/json");
        return;
    }
    std::string allow;
    for (const std::string& m : allowed) {
        allow += (allow.empty() ? "" : ", ") + m;
    }
    response.status = 405;
    response.set_header("Allow", allow);
    response.set_content(R"({"status":false,"error":"method not allowed"})", "application/json");
}

std::string percentDecode(const std::string& text, bool plusIsSpace) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must exist and be hex, otherwise the '%' is copied as it is: "%4" and "%zz"
        // stay unchanged. Output isn't decoded again, so "%2541" becomes "%41".
        if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

Params parseQuery(const std::string& query) {
    Params params;
    size_t start = 0;
    // The last piece sets start to size + 1, which ends the loop; an empty query makes one pass
    // and adds nothing.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string pair = query.substr(start, end - start);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            // Splitting comes before decoding, so "%26" or "%3D" in a value can't act as a
            // separator. "a=1&&b" gives a = "1" and b = "", and repeated names are all kept.
            params.emplace(percentDecode(pair.substr(0, eq), true),
                           eq == std::string::npos ? std::string()
                                                   : percentDecode(pair.substr(eq + 1), true));
        }
        start = end + 1;
    }
    return params;
}

std::string escapeForLog(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // The backslash is escaped as well, so a literal "\x0a" in the text can't be confused with
        // an escaped newline. The unsigned copy keeps high bytes from comparing as negative and
        // gives valid indexes into digits.
        if (c < 0x20 || c >= 0x7f || c == '\\') {
            out += "\\x";
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

} // namespace vexbolt::server
