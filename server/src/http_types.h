#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace vexbolt::server {

// Header names compare without regard to case.
struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

using Headers = std::multimap<std::string, std::string, CaseInsensitiveLess>;
using Params = std::multimap<std::string, std::string>;

// One request as the handlers see it: read whole (the body is small) and decoded.
struct Request {
    std::string method;
    // The path, percent-decoded, without the query.
    std::string path;
    // The request target as sent (path and query, not decoded).
    std::string target;
    Headers headers;
    // The query's parameters, decoded ("+" is a space).
    Params params;
    std::string body;
    // For a route with groups: the whole path, then each group.
    std::vector<std::string> matches;
    // The path of the route that took the request, as registered ("" when none did).
    std::string route;
    std::string remote_addr;
    int remote_port = 0;
    std::string local_addr;
    int local_port = 0;

    bool has_header(const std::string& name) const { return headers.find(name) != headers.end(); }
    // The first value of header `name`, or "".
    std::string get_header_value(const std::string& name) const;
    bool has_param(const std::string& name) const { return params.find(name) != params.end(); }
    // The first value of query parameter `name`, or "".
    std::string get_param_value(const std::string& name) const;
};

// The answer a handler fills in: a status, headers and either a body in memory or a file streamed
// from disk as it is sent.
struct Response {
    int status = 200;
    Headers headers;
    std::string body;
    // When set, the body is this file's content (read while sending, never held whole): all of it,
    // or `file_length` bytes from `file_offset` when a length is set (a byte range).
    std::string file_path;
    uint64_t file_offset = 0;
    std::optional<uint64_t> file_length;

    void set_header(const std::string& name, const std::string& value);
    void set_content(const std::string& content, const std::string& contentType);
    void set_content(std::string&& content, const std::string& contentType);
    void set_content(const char* data, size_t size, const std::string& contentType);
    void set_file_content(const std::string& path, const std::string& contentType);
};

// The byte range a "Range" header asks of a file of `size` bytes: one range, "bytes=N-" or
// "bytes=N-M". Nothing when the header is absent, names several ranges or another unit (the whole
// file is sent); `satisfiable` false when the range starts past the end (416).
struct ByteRange {
    uint64_t offset = 0;
    uint64_t length = 0;
    bool satisfiable = true;
};
std::optional<ByteRange> parseByteRange(const std::string& header, uint64_t size);

// Maps a method and a path to a handler. A path holding "(" is a regular expression matched
// against the whole path; any other is matched exactly. HEAD is answered by the GET route.
class Router {
public:
    using Handler = std::function<void(const Request&, Response&)>;
    // A route's answer that waits on nothing (no database, no file, no lock held for long), so the
    // server may run it on the thread that read the request instead of handing the request to a
    // worker. Returns false, with `response` untouched, when it cannot answer so; the route's
    // handler then runs as usual.
    using QuickHandler = std::function<bool(const Request&, Response&)>;

    void get(const std::string& path, Handler handler, QuickHandler quick = {}) {
        add("GET", path, std::move(handler), std::move(quick));
    }
    void post(const std::string& path, Handler handler) { add("POST", path, std::move(handler)); }
    void add(const std::string& method, const std::string& path, Handler handler, QuickHandler quick = {});

    // Runs the route of `request`: 404 for an unknown path, 405 with Allow for a known path
    // asked with another method. Fills request.matches.
    void handle(Request& request, Response& response) const { run(resolve(request), request, response); }

    // handle() in two steps, so a quick answer can be tried in between: the route that takes
    // `request` (request.route and request.matches filled), or -1 when none does; then that
    // route's handler, or the 404 or 405 answer for -1.
    int resolve(Request& request) const;
    void run(int route, Request& request, Response& response) const;
    // The quick answer of `route` (from resolve()): false when it has none or it declined.
    bool runQuick(int route, const Request& request, Response& response) const;

    // Whether a route is registered for exactly this method and path pattern.
    bool has(const std::string& method, const std::string& path) const;

private:
    struct Route {
        std::string method;
        std::string path;
        bool pattern = false;
        std::regex regex;
        Handler handler;
        QuickHandler quick;
    };
    std::vector<Route> routes_;
};

// Percent-decodes `text`; `plusIsSpace` for query strings. Malformed escapes are kept as they are.
std::string percentDecode(const std::string& text, bool plusIsSpace);
// Splits "a=1&b=2" into decoded parameters.
Params parseQuery(const std::string& query);

// `text` for one log line: control characters, backslashes and bytes outside ASCII written as \xNN,
// so nothing a client sends can start a new line or drive a terminal.
std::string escapeForLog(const std::string& text);

} // namespace vexbolt::server
