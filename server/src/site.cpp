/*
 * Turns one GET for the site into a complete answer: status, headers and body. The request path is
 * checked as text first, then resolved on disk and checked again, because a link can change where
 * a clean-looking name leads. The body then comes from a ready Brotli copy, a gzip result kept in
 * memory, or the file itself, in that order. The in-memory gzip results are the one piece of state
 * shared between requests, guarded by a mutex that is not held while a file is read or compressed.
 */
#include "site.h"

#include <zlib.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace vexbolt::server {

namespace {

namespace fs = std::filesystem;

// The content type stays at the SiteAnswer default, plain text. With no-cache a stored 404 has to
// be checked again before reuse, so a file that appears later is found.
SiteAnswer notFound() {
    SiteAnswer answer;
    answer.status = 404;
    answer.body = "not found\n";
    answer.headers.emplace_back("Cache-Control", "no-cache");
    return answer;
}

// The relative path inside the site, or empty when the path is not one the site may hold.
std::string safeRelative(std::string_view rest) {
    // An empty rest means the request was exactly the prefix. This must come before the loop,
    // where an empty segment is refused.
    if (rest.empty()) {
        return "index.html";
    }
    std::string out;
    size_t start = 0;
    // The <= matters for a trailing slash: for "a/" the second round starts at 2, equal to the
    // size, finds an empty segment and refuses the path. For "a/b" the rounds take "a" and "b",
    // and the break ends the loop.
    while (start <= rest.size()) {
        size_t slash = rest.find('/', start);
        if (slash == std::string_view::npos) {
            slash = rest.size();
        }
        const std::string_view segment = rest.substr(start, slash - start);
        // The leading dot test covers ".", ".." and hidden names at once. Empty segments catch a
        // leading, doubled or trailing slash.
        if (segment.empty() || segment[0] == '.') {
            return {};
        }
        for (const char c : segment) {
            if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == 0x7f || c == ':') {
                return {};
            }
        }
        if (!out.empty()) {
            out += '/';
        }
        out += segment;
        start = slash + 1;
        if (slash == rest.size()) {
            break;
        }
    }
    return out;
}

std::string typeOf(const std::string& name) {
    static const std::map<std::string, std::string> types = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".webmanifest", "application/manifest+json"},
        {".json", "application/json"},
        {".css", "text/css; charset=utf-8"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".txt", "text/plain; charset=utf-8"},
    };
    // The last dot of the whole relative path counts, folders included. For "b-1.2/build-id" the
    // suffix is ".2/build-id", which is not in the table, so the name test below still gets its
    // turn. The lookup is case-sensitive.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        if (auto it = types.find(name.substr(dot)); it != types.end()) {
            return it->second;
        }
    }
    if (name.size() >= 8 && name.compare(name.size() - 8, 8, "build-id") == 0) {
        return "text/plain; charset=utf-8";
    }
    return "application/octet-stream";
}

bool compressible(const std::string& type) {
    return type != "image/png";
}

// gzip of `data` (an empty string when zlib fails).
std::string gzip(const std::string& data) {
    z_stream stream{};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
    // own wrapper, which is what Content-Encoding gzip promises.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete.
    // The string is cut to the bytes really written afterwards.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::string();
}

// Compressed files, by path, while their size and time stay the same.
struct CompressedEntry {
    uintmax_t size = 0;
    fs::file_time_type time;
    std::string body;
};
std::mutex gCompressedMutex;
// Keyed by the canonical path, so two names that lead to the same file share an entry. Use it only
// with gCompressedMutex held.
std::map<std::string, CompressedEntry> gCompressed;

} // namespace

bool acceptsGzip(std::string_view header) {
    return acceptsCoding(header, "gzip");
}

// Reads the header item by item and remembers two weights, one for the wanted coding and one for
// "*"; -1 means not seen. For "gzip;q=0.5, *;q=0" and wanted "gzip" they end as 0.5 and 0, so the
// answer is true. An empty header gives false, and if an entry is repeated the last one counts.
// The wanted name must be lower case, since just the header's side is lowered.
bool acceptsCoding(std::string_view header, std::string_view wanted) {
    double namedQ = -1, starQ = -1;
    size_t start = 0;
    while (start < header.size()) {
        size_t comma = header.find(',', start);
        if (comma == std::string_view::npos) {
            comma = header.size();
        }
        std::string item(header.substr(start, comma - start));
        start = comma + 1;
        std::string coding, params;
        const size_t semi = item.find(';');
        coding = item.substr(0, semi);
        params = semi == std::string::npos ? "" : item.substr(semi + 1);
        auto trim = [](std::string& text) {
            while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
                text.erase(text.begin());
            }
            while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
                text.pop_back();
            }
        };
        trim(coding);
        for (char& c : coding) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const bool named = coding == wanted || (wanted == "gzip" && coding == "x-gzip");
        if (!named && coding != "*") {
            continue;
        }
        // An entry without a readable q weighs 1. strtod stops at the first character that is not
        // part of the number, so "q=0.5;x=1" still gives 0.5.
        double q = 1.0;
        trim(params);
        if (params.size() > 2 && (params[0] == 'q' || params[0] == 'Q') && params[1] == '=') {
            q = std::strtod(params.c_str() + 2, nullptr);
        }
        (named ? namedQ : starQ) = q;
    }
    // The coding's own entry decides ("br;q=0, *" refuses br); "*" only speaks for codings not named.
    return namedQ >= 0 ? namedQ > 0 : starQ > 0;
}

SiteAnswer serveSite(const std::string& siteDir, std::string_view path, std::string_view acceptEncoding) {
    if (siteDir.empty()) {
        return notFound();
    }
    // The prefix without its final slash. The redirect is needed because relative links in the
    // page resolve against the last slash: from "/play" a link to "app.js" would ask for
    // "/app.js".
    if (path == kSitePrefix.substr(0, kSitePrefix.size() - 1)) {
        SiteAnswer answer;
        answer.status = 301;
        answer.headers.emplace_back("Location", std::string(kSitePrefix));
        answer.body = "moved to /play/\n";
        return answer;
    }
    if (path.substr(0, kSitePrefix.size()) != kSitePrefix) {
        return notFound();
    }
    const std::string relative = safeRelative(path.substr(kSitePrefix.size()));
    if (relative.empty()) {
        return notFound();
    }
    std::error_code ec;
    const fs::path root = fs::canonical(siteDir, ec);
    if (ec) {
        return notFound();
    }
    // canonical follows links and fails when the target does not exist, so a missing file ends
    // here as a 404.
    const fs::path file = fs::canonical(root / relative, ec);
    if (ec || !fs::is_regular_file(file, ec)) {
        return notFound();
    }
    // A link inside the site must not lead out of it.
    const std::string rootText = root.string() + "/";
    // The slash added to the root is what makes this a folder test: with root "/srv/site", the
    // file "/srv/site-old/a" shares the bare text but not "/srv/site/".
    if (file.string().compare(0, rootText.size(), rootText) != 0) {
        return notFound();
    }
    const uintmax_t size = fs::file_size(file, ec);
    const fs::file_time_type time = fs::last_write_time(file, ec);
    if (ec) {
        return notFound();
    }

    SiteAnswer answer;
    answer.status = 200;
    answer.contentType = typeOf(relative);
    // The slash is required so that just files inside a build folder qualify: "b-12/app.js" is
    // immutable, while a top-level "b-notes.txt" is revalidated.
    const bool immutable = relative.compare(0, 2, "b-") == 0 && relative.find('/') != std::string::npos;
    answer.headers.emplace_back("Cache-Control",
                                immutable ? "public, max-age=31536000, immutable" : "no-cache");
    const bool gzipIt = compressible(answer.contentType) && acceptsGzip(acceptEncoding);
    // Sent even when this answer goes out uncompressed, so that a shared cache does not hand one
    // browser's encoding to another that cannot read it.
    if (compressible(answer.contentType)) {
        answer.headers.emplace_back("Vary", "Accept-Encoding");
    }
    // A Brotli copy the build made beside the file (FILE.br), when the browser takes Brotli and
    // the copy is not older than the file (a file changed by hand falls back to gzip).
    if (compressible(answer.contentType) && acceptsCoding(acceptEncoding, "br")) {
        // The suffix is added to the full name, "app.js" becoming "app.js.br", while the content
        // type stays that of the requested file.
        const fs::path brotli = fs::path(file.string() + ".br");
        std::error_code brotliError;
        // symlink_status does not follow links, so a copy that is itself a link is passed over.
        // Equal times count as current.
        const bool current = fs::is_regular_file(fs::symlink_status(brotli, brotliError)) &&
                             fs::last_write_time(brotli, brotliError) >= time && !brotliError;
        if (current) {
            std::ifstream in(brotli, std::ios::binary);
            std::ostringstream data;
            data << in.rdbuf();
            if (in.good() || in.eof()) {
                answer.body = data.str();
                answer.headers.emplace_back("Content-Encoding", "br");
                return answer;
            }
        }
    }
    if (gzipIt) {
        std::lock_guard<std::mutex> lock(gCompressedMutex);
        auto it = gCompressed.find(file.string());
        // Size and time were read from disk for this request, so a changed file misses here and
        // its entry is replaced further down.
        if (it != gCompressed.end() && it->second.size == size && it->second.time == time) {
            answer.body = it->second.body;
            answer.headers.emplace_back("Content-Encoding", "gzip");
            return answer;
        }
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    // An empty file passes: inserting an empty buffer marks the output stream as failed, not the
    // input stream tested here.
    if (!in.good() && !in.eof()) {
        SiteAnswer failed;
        failed.status = 500;
        failed.body = "cannot read the file\n";
        return failed;
    }
    answer.body = data.str();
    if (gzipIt) {
        std::string compressed = gzip(answer.body);
        // When zlib fails on a file with content, the plain body is kept and no Content-Encoding
        // is sent.
        if (!compressed.empty() || answer.body.empty()) {
            answer.body = std::move(compressed);
            answer.headers.emplace_back("Content-Encoding", "gzip");
            // The lock is taken afresh after the compression, so a slow file does not hold up
            // other requests. Two requests may compress the same file at once; the later one's
            // entry stays.
            std::lock_guard<std::mutex> lock(gCompressedMutex);
            gCompressed[file.string()] = CompressedEntry{size, time, answer.body};
        }
    }
    return answer;
}

} // namespace vexbolt::server
