#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexbolt::server {

// The browser build's site, served at /play/: what to answer for one GET, whatever carries it.
struct SiteAnswer {
    int status = 404;
    std::string contentType = "text/plain; charset=utf-8";
    // Header lines besides the content type (Cache-Control, Content-Encoding, Vary, Location).
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Where the site is served.
inline constexpr std::string_view kSitePrefix = "/play/";

// The answer for `path` (the request's path, "/play/..." or "/play") from the site in `siteDir`,
// for a browser that sent `acceptEncoding`:
// - "/play" redirects to "/play/"; "/play/" is index.html;
// - a path with an empty, "." or ".." segment, a hidden name, a backslash or a control character,
//   or one that is not a regular file inside the site (a link out of it included), is 404;
// - types by extension (application/wasm for .wasm); a compressible file is answered with its
//   Brotli copy FILE.br (made by the build) when the browser accepts br and the copy is not older
//   than the file, else gzip-compressed when the browser accepts gzip (kept compressed in memory
//   while the file is unchanged);
// - caching never mixes two builds: the build folders ("b-<build id>/", whose contents never
//   change under one name) are cached for a year, everything else (the page, the service worker,
//   the manifest) is revalidated on every use ("no-cache").
SiteAnswer serveSite(const std::string& siteDir, std::string_view path, std::string_view acceptEncoding);

// True when `acceptEncoding` (an Accept-Encoding header) accepts gzip (with a q above 0).
bool acceptsGzip(std::string_view acceptEncoding);

// True when `acceptEncoding` accepts the content coding `coding` (by name or "*", with a q above 0).
bool acceptsCoding(std::string_view acceptEncoding, std::string_view coding);

} // namespace vexbolt::server
