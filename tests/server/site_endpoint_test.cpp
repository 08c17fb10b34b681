/*
 * Checks how the server hands out a static site under /play: which paths it answers, with what
 * type and caching headers, and in which content coding. The fixture builds a small site in a
 * temporary folder, starts an SQLite-backed server on it and asks through a client that leaves
 * bodies compressed, so tests see the bytes as sent. Some tests rewrite site files while the
 * server runs, to show that stored compressed copies are dropped once their source changes. The
 * last two tests work without the fixture and cover a server with no site folder and the parsing
 * of the setting.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "server_fixture.h"
#include "test_paths.h"

using vexbolt::server::ServerConfig;
using vexbolt::test::ServerUnderTest;
using vexbolt::test::TempDir;

namespace {

// Replaces a file that already exists, which the tests use to change the site under a running
// server. The temporary stream closes at the end of its statement, so the content is on file
// before the next request.
void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string gunzip(const std::string& data) {
    // Zeroed because inflateInit2 reads the allocator fields, where null selects zlib's own.
    z_stream stream{};
    // 15 is the largest window and the added 16 accepts the gzip wrapper alone, so a bare zlib or
    // deflate body fails here.
    EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    std::string out;
    char buffer[4096];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    int result = Z_OK;
    // Each pass yields at most 4096 bytes, so 20000 bytes take five, the last giving 3616.
    // Truncated input ends in Z_BUF_ERROR rather than an endless loop, and the check after it then
    // fails.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    EXPECT_EQ(result, Z_STREAM_END) << "a whole gzip stream";
    return out;
}

// The browser build's site as scripts/web leaves it, plus what must never be served: a hidden
// file, and a link leading out of the site.
class SiteEndpoint : public ::testing::Test {
protected:
    SiteEndpoint() {
        writeFile(site.file("index.html"), "<!doctype html><title>page</title>");
        writeFile(site.file("sw.js"), "// worker");
        // Long runs of one byte shrink to almost nothing, so a compressed answer is easy to tell
        // from a plain one by its size.
        writeFile(site.file("b-0123abcd/vexbolt.wasm"), std::string(20000, 'w'));
        writeFile(site.file("icon.png"), std::string(3000, 'p'));
        writeFile(site.file(".hidden"), "secret");
        writeFile(outside.file("private.txt"), "outside the site");
        std::filesystem::create_symlink(outside.file("private.txt"), site.file("link.txt"));
        ServerConfig config = ServerUnderTest::baseConfig();
        config.siteDir = site.path();
        server = std::make_unique<ServerUnderTest>("sqlite", config);
        // A client of its own, because the one inside ServerUnderTest is not set to keep bodies
        // compressed.
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        client->set_decompress(false); // the bytes as they came over the wire
    }

    httplib::Result get(const std::string& path, const std::string& encoding = "") {
        httplib::Headers headers;
        // An empty encoding adds no header at all, which differs from sending an empty one.
        if (!encoding.empty()) {
            headers.emplace("Accept-Encoding", encoding);
        }
        return client->Get(path, headers);
    }

    // Members are destroyed in reverse order, so the client and the server are gone before the
    // folders they use are deleted.
    TempDir site;
    TempDir outside;
    std::unique_ptr<ServerUnderTest> server;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(SiteEndpoint, ServesOnlyTheSitesOwnFilesUnderPlay) {
    const struct {
        const char* path;
        int status;
    } cases[] = {
        {"/play/", 200},
        {"/play/index.html", 200},
        {"/play/b-0123abcd/vexbolt.wasm", 200},
        {"/play/missing.js", 404},
        {"/play/b-0123abcd", 404},                   // a folder
        {"/play/.hidden", 404},                      // hidden
        {"/play/link.txt", 404},                     // a link out of the site
        {"/play/b-0123abcd/../index.html", 404},     // a dot segment, even one that stays inside
        {"/play/%2e%2e/%2e%2e/etc/passwd", 404},     // decoded dot segments
        {"/play//index.html", 404},                  // an empty segment
        {"/play/b-0123abcd%5c..%5cindex.html", 404}, // backslashes
        {"/playground", 404},
    };
    for (const auto& c : cases) {
        auto r = get(c.path);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, c.status) << c.path;
        // Checked whatever the status, so the linked file's text cannot slip out in an error page
        // either.
        EXPECT_EQ(r->body.find("outside the site"), std::string::npos) << c.path;
    }
    // The client does not follow redirects by default, so the 301 itself is visible. From /play a
    // relative sw.js would resolve to /sw.js, from /play/ to /play/sw.js.
    auto root = get("/play");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->status, 301) << "the page's relative addresses need the slash";
    EXPECT_EQ(root->get_header_value("Location"), "/play/");
}

TEST_F(SiteEndpoint, TypesAndCachingKeepOneBuildsFilesTogether) {
    // Files that keep their names across builds must be revalidated before reuse, while those in a
    // build's folder may be kept for 31536000 seconds, which is 365 days.
    const struct {
        const char* path;
        const char* type;
        const char* cache;
    } cases[] = {
        {"/play/", "text/html; charset=utf-8", "no-cache"},
        {"/play/sw.js", "text/javascript; charset=utf-8", "no-cache"},
        {"/play/icon.png", "image/png", "no-cache"},
        // A build's folder is named by its contents: it never changes under one name.
        {"/play/b-0123abcd/vexbolt.wasm", "application/wasm", "public, max-age=31536000, immutable"},
    };
    for (const auto& c : cases) {
        auto r = get(c.path);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->get_header_value("Content-Type"), c.type) << c.path;
        EXPECT_EQ(r->get_header_value("Cache-Control"), c.cache) << c.path;
    }
}

TEST_F(SiteEndpoint, CompressesWhenTheBrowserAcceptsGzipAndFollowsAChangedFile) {
    const std::string wasm = "/play/b-0123abcd/vexbolt.wasm";
    // A weight of 0 refuses a coding, while any higher one accepts it. Names match in any letter
    // case, and spaces around the semicolon are allowed.
    const struct {
        const char* encoding;
        bool gzip;
    } cases[] = {
        {"", false},
        {"gzip", true},
        {"deflate, gzip;q=0.5, br", true},
        {"gzip;q=0", false},
        {"br, deflate", false},
        {"*", true},
        {"GZip ; q=1.0", true},
        {"gzip;q=0, *", false}, // the coding's own entry outweighs "*"
    };
    for (const auto& c : cases) {
        auto r = get(wasm, c.encoding);
        ASSERT_TRUE(r) << c.encoding;
        EXPECT_EQ(r->get_header_value("Content-Encoding") == "gzip", c.gzip) << c.encoding;
        // Compared inside EXPECT_TRUE so that a failure does not print 20000 bytes.
        EXPECT_TRUE((c.gzip ? gunzip(r->body) : r->body) == std::string(20000, 'w')) << c.encoding;
        // Expected on plain answers too: without it a shared cache could give one browser's
        // variant to another that asked differently.
        EXPECT_EQ(r->get_header_value("Vary"), "Accept-Encoding");
        if (c.gzip) {
            EXPECT_LT(r->body.size(), 1000u);
        }
    }
    // These 3000 equal bytes would shrink well, so a plain answer shows that the type decides and
    // not the possible gain.
    auto png = get("/play/icon.png", "gzip");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->get_header_value("Content-Encoding"), "") << "pictures are compressed already";

    // The compressed copy kept in memory must not outlive the file it was made from.
    writeFile(site.file("sw.js"), "// the first worker");
    // This request makes the server compress the first text, so the next one would expose a stale
    // copy. The new text also differs in length, 33 bytes against 19, so the change shows even if
    // both writes get the same modification time.
    ASSERT_EQ(gunzip(get("/play/sw.js", "gzip")->body), "// the first worker");
    writeFile(site.file("sw.js"), "// a newer build's worker, longer");
    EXPECT_EQ(gunzip(get("/play/sw.js", "gzip")->body), "// a newer build's worker, longer");
}

TEST_F(SiteEndpoint, ServesTheBuildsBrotliCopyOnlyToBrowsersThatTakeItAndOnlyWhileCurrent) {
    const std::string wasm = "/play/b-0123abcd/vexbolt.wasm";
    // Not real Brotli data: getting exactly these bytes back proves that the copy beside the file
    // was sent untouched.
    writeFile(site.file("b-0123abcd/vexbolt.wasm.br"), "brotli bytes");
    // Brotli wins whenever it is accepted, even at a weight of 0.1. In "br;q=0, *" its own entry
    // rules it out, but the star still admits gzip.
    const struct {
        const char* encoding;
        const char* coding;
    } cases[] = {
        {"gzip, deflate, br, zstd", "br"}, {"br;q=0.1", "br"},    {"gzip", "gzip"},
        {"br;q=0, gzip", "gzip"},          {"br;q=0, *", "gzip"}, {"", ""},
    };
    for (const auto& c : cases) {
        auto r = get(wasm, c.encoding);
        ASSERT_TRUE(r) << c.encoding;
        // A missing header reads as an empty string, so the last case expects no coding at all.
        EXPECT_EQ(r->get_header_value("Content-Encoding"), c.coding) << c.encoding;
        EXPECT_EQ(r->get_header_value("Vary"), "Accept-Encoding");
        const std::string coding = c.coding;
        const std::string body = coding == "gzip" ? gunzip(r->body) : r->body;
        EXPECT_EQ(body, coding == "br" ? "brotli bytes" : std::string(20000, 'w')) << c.encoding;
    }
    // A copy lying beside a picture must be ignored, even for a browser that takes Brotli.
    writeFile(site.file("icon.png.br"), "never sent");
    auto png = get("/play/icon.png", "br");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->get_header_value("Content-Encoding"), "") << "pictures are compressed already";
    EXPECT_EQ(png->body, std::string(3000, 'p'));

    // A file changed after its copy was made is served from itself, never the older copy.
    const auto copied = std::filesystem::last_write_time(site.file("b-0123abcd/vexbolt.wasm.br"));
    writeFile(site.file("b-0123abcd/vexbolt.wasm"), std::string(20000, 'n'));
    // The time is set explicitly because a quick rewrite could get the same timestamp as the copy.
    // Five seconds later makes the copy clearly out of date.
    std::filesystem::last_write_time(site.file("b-0123abcd/vexbolt.wasm"), copied + std::chrono::seconds(5));
    auto changed = get(wasm, "br, gzip");
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->get_header_value("Content-Encoding"), "gzip");
    // The new letter tells the current file from both older versions: the Brotli copy and the gzip
    // form of the old content requested earlier in this test.
    EXPECT_EQ(gunzip(changed->body), std::string(20000, 'n'));
}

TEST(SiteEndpointOff, NoSiteFolderServesNothingAtPlay) {
    // baseConfig() sets no site folder, which is the case under test.
    ServerUnderTest server("sqlite");
    auto r = server.get("/play/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
}

TEST(SiteConfig, SiteDirComesFromTheConfigFile) {
    std::string error;
    auto config = ServerConfig::parse(R"({"site_dir": "/srv/vexbolt/site"})", "test", ServerConfig{}, &error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->siteDir, "/srv/vexbolt/site");
    // A value of the wrong type makes the whole parse fail instead of being skipped.
    EXPECT_FALSE(ServerConfig::parse(R"({"site_dir": 3})", "test", ServerConfig{}, &error));
}

} // namespace
