#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

// File access for the game: a read-only resource root with ordered search
// paths, and one writable folder for saves, downloads and screenshots.
// One instance per process, reached through `Files::instance()`.
class Files {
public:
    static Files& instance();

    // The shipped resource root; always searched last.
    void setResourceRoot(std::string path);
    const std::string& resourceRoot() const { return resourceRoot_; }

    // Search paths in order. A relative path resolves against the resource root;
    // an absolute one is kept as it is. The resource root is not listed here.
    void setSearchPaths(std::vector<std::string> paths);
    const std::vector<std::string>& searchPaths() const { return searchPaths_; }
    // Adds a path at the front or the back; a path already listed stays where it is.
    void addSearchPath(std::string path, bool front = false);

    // First existing file for `name` along the search paths, then the resource
    // root. An absolute `name` is returned as it is when it exists. Empty when
    // nothing matches. A relative name found once is remembered, so later calls
    // touch no disk; changing the search paths or the root, purgeCachedPaths()
    // and writeFileAtomically() make every name be searched again.
    std::string fullPathForFilename(std::string_view name) const;

    // Makes every Files instance search each name again: for whoever changes what
    // the search folders hold (a package swapped in, files moved back). Safe from
    // any thread.
    static void purgeCachedPaths();

    bool exists(std::string_view name) const;
    // The most a file read here may hold unless its reader says less: the largest of the game's own
    // files (an atlas picture, a font) is a few megabytes.
    static constexpr size_t kMaxReadBytes = 64u << 20;
    // The whole file `name` resolves to; nothing when it cannot be read or holds more than
    // `maxBytes` (then counted as damaged after one log line, and never allocated in full).
    std::optional<std::string> readText(std::string_view name, size_t maxBytes = kMaxReadBytes) const;
    std::optional<std::vector<unsigned char>> readBytes(std::string_view name,
                                                        size_t maxBytes = kMaxReadBytes) const;

    // Writable folder, ending in '/'. Default: $XDG_DATA_HOME/<application name>,
    // falling back to ~/.local/share/<application name>. Created on first use.
    std::string writablePath() const;
    // Sets the writable folder (`--data-dir`); an empty path restores the default.
    void setWritablePath(std::string path);

    // Creates one folder level; true when it exists afterwards.
    static bool createDirectory(const std::string& path);
    // Creates every missing level; true when it exists afterwards.
    static bool createDirectories(const std::string& path);
    static bool isAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }
    // True for an existing regular file (following symbolic links).
    static bool fileExists(const std::string& path);
    // Writes `data` to `path` atomically: temp file beside it, fsync, rename,
    // fsync of the folder. On failure returns false with errno set, removes the
    // temp file and leaves any previous file at `path` untouched.
    static bool writeFileAtomically(const std::string& path, std::string_view data);

private:
    std::string resolve(const std::string& path) const;
    std::string search(const std::string& relative) const;
    void forgetCachedPaths();
    void forgetCachedPath(const std::string& relative) const;
    // Reads the file `name` resolves to, searching again once when a remembered file is gone.
    template <typename Buffer> bool readResolved(std::string_view name, Buffer& out, size_t maxBytes) const;

    std::string resourceRoot_;
    std::vector<std::string> searchPaths_;
    // Relative names found along the search paths, by name. Valid while
    // `cacheGeneration_` matches the process-wide generation purgeCachedPaths() moves on.
    mutable std::mutex cacheMutex_;
    mutable std::unordered_map<std::string, std::string> resolvedPaths_;
    mutable uint64_t cacheGeneration_ = 0;
    // Filled in and created by the first writablePath() call.
    mutable std::string writablePath_;
    mutable bool writableReady_ = false;
};

} // namespace engine
