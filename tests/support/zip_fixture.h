#pragma once

#include <string>
#include <vector>

namespace vexbolt::test {

// One entry of a test zip. `mode` is the Unix file mode stored with it (type and permissions);
// 0 stores none, as a zip made on another system would.
struct ZipEntry {
    std::string name;
    std::string data;
    unsigned mode = 0100644;
};

// Writes a zip holding `entries` in order at `path` (names stored exactly as given, a name
// ending in '/' as a folder). False when libzip refused.
bool writeZip(const std::string& path, const std::vector<ZipEntry>& entries);

// A symbolic link entry pointing at `target`.
inline ZipEntry zipSymlink(std::string name, std::string target) {
    return ZipEntry{std::move(name), std::move(target), 0120777};
}

} // namespace vexbolt::test
