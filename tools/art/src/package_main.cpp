// Zips content folders into a package and writes its version file.
//
//   art_package [--if-changed] OUT.zip OUT_VERSION_FILE ROOT FOLDER...
//
// With --if-changed, an existing zip whose version file already holds the content's version is left
// untouched. Every file under ROOT/FOLDER goes into the zip as "FOLDER/relative/path", in sorted order and
// with a fixed time stamp, so the same content always gives the same zip. The version file holds a decimal
// integer derived from the names and bytes of the entries: it changes whenever the content does, which is
// what makes the game's package downloader fetch the new package; it is never 0.
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 2020-01-01 00:00 UTC: every entry carries it, so zips do not change with the build time.
constexpr time_t kFixedTime = 1577836800;

int fail(const std::string& message) {
    std::fprintf(stderr, "art_package: %s\n", message.c_str());
    return 1;
}

void fnv(uint64_t& h, const std::string& bytes) {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool ifChanged = argc > 1 && std::string(argv[1]) == "--if-changed";
    if (ifChanged) {
        ++first;
    }
    if (argc - first < 4) {
        return fail("usage: art_package [--if-changed] OUT.zip OUT_VERSION_FILE ROOT FOLDER...");
    }
    const fs::path zipPath = argv[first], versionPath = argv[first + 1], root = argv[first + 2];
    std::vector<std::pair<std::string, fs::path>> entries;
    std::vector<std::string> folders;
    for (int i = first + 3; i < argc; ++i) {
        folders.push_back(argv[i]);
        const fs::path folder = root / argv[i];
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) {
            return fail(folder.string() + " is not a folder");
        }
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            if (e.is_regular_file()) {
                entries.push_back({fs::relative(e.path(), root).generic_string(), e.path()});
            }
        }
    }
    std::sort(entries.begin(), entries.end());
    uint64_t hash = 1469598103934665603ull;
    // Contents must outlive zip_close, which is when libzip reads the buffers.
    std::vector<std::string> contents;
    contents.reserve(entries.size());
    for (const auto& [name, path] : entries) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return fail("cannot read " + path.string());
        }
        contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        fnv(hash, name);
        fnv(hash, contents.back());
    }
    const uint32_t version = static_cast<uint32_t>((hash ^ (hash >> 32)) % 2000000000u) + 1;
    if (ifChanged && fs::exists(zipPath)) {
        std::ifstream old(versionPath);
        uint64_t recorded = 0;
        if (old >> recorded && recorded == version) {
            return 0;
        }
    }
    const std::string temp = zipPath.string() + ".tmp";
    std::remove(temp.c_str());
    int err = 0;
    zip_t* zip = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!zip) {
        return fail("cannot create " + temp);
    }
    // Folder entries first, so that even an empty folder is created when the package is unpacked.
    for (const std::string& folder : folders) {
        const zip_int64_t index = zip_dir_add(zip, folder.c_str(), ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_discard(zip);
            return fail("cannot add folder " + folder);
        }
        zip_file_set_mtime(zip, static_cast<zip_uint64_t>(index), kFixedTime, 0);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].first;
        zip_source_t* src = zip_source_buffer(zip, contents[i].data(), contents[i].size(), 0);
        const zip_int64_t index =
            src ? zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            if (src) {
                zip_source_free(src);
            }
            zip_discard(zip);
            return fail("cannot add " + name);
        }
        zip_file_set_mtime(zip, static_cast<zip_uint64_t>(index), kFixedTime, 0);
    }
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        return fail("cannot write " + temp);
    }
    std::error_code ec;
    fs::rename(temp, zipPath, ec);
    if (ec) {
        return fail("cannot move " + temp + " to " + zipPath.string());
    }
    std::ofstream out(versionPath, std::ios::trunc);
    out << version << "\n";
    if (!out) {
        return fail("cannot write " + versionPath.string());
    }
    return 0;
}
