#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// What a package may hold. A package breaking any of these is refused as a whole.
struct UnpackLimits {
    // Bytes of all files together, as declared by the archive and as actually written.
    uint64_t maxTotalBytes = 512ull << 20;
    size_t maxEntries = 65536;
    // When not empty, every entry must lie inside one of these top-level folders.
    std::vector<std::string> allowedFolders;
};

struct UnpackResult {
    bool ok = false;
    // Why the package was refused or could not be written; empty when ok.
    std::string error;
    uint64_t bytesWritten = 0;
    size_t filesWritten = 0;
    // The top-level names the package created, sorted (e.g. "res", "sound").
    std::vector<std::string> topLevel;
};

// Unpacks the zip archive at `zipPath` into the folder `destination`, which must not exist yet
// (it is created, with its missing parents). Every entry is checked before anything is written:
// an empty name, an absolute path, a ".." component, a symbolic link or another special file, an
// encrypted entry, a name outside `allowedFolders`, too many entries or too many bytes refuse
// the whole archive. Files are written with mode 0644 and folders 0755, whatever the archive
// says, never through a symbolic link. On any failure (also a damaged or truncated archive, a
// checksum error, a full disk) `destination` is removed again and `error` says why. Setting
// `cancel` makes a running unpack stop between two blocks and fail.
// Safe to run on any thread; touches nothing but the two paths.
UnpackResult unpackPackage(const std::string& zipPath, const std::string& destination,
                           const UnpackLimits& limits, const std::atomic<bool>* cancel = nullptr);

// Removes `path` and everything below it, never following symbolic links. True when nothing is
// left at `path` (also when there was nothing).
bool removeTree(const std::string& path);

} // namespace engine
