/*
 * Finds, reads and writes files for the engine. A relative name is looked up in the search paths
 * in order, then in the resource root, and the path found is cached per instance under a mutex. A
 * global generation counter makes those caches stale: writing a file moves it on, and the next
 * lookup notices and clears its map. Reads go through the same lookup and search once more if a
 * cached path no longer opens. Writes go to a temporary file that is then renamed over the target.
 */
#include "engine/files.h"

#include "engine/application.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/log.h"
#include "write_all.h"

namespace engine {
namespace {

std::string withTrailingSlash(std::string path) {
    if (!path.empty() && path.back() != '/') {
        path.push_back('/');
    }
    return path;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Reads the whole file into `out`; false when it cannot be opened or read, or holds more than
// `maxBytes` (checked before anything is allocated, and again while reading, for a file that grows).
template <typename Buffer> bool readWholeFile(const std::string& path, Buffer& out, size_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    out.clear();
    struct stat info {};
    // Only a regular file has a size to trust here; for anything else the limit is enforced by the
    // count in the read loop.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > maxBytes) {
        ::close(fd);
        logError("Files: " + path + " holds " + std::to_string(info.st_size) + " bytes, more than the " +
                 std::to_string(maxBytes) + " a file of its kind may; not read");
        // Set last, after close and logging, which may change errno. readResolved checks for this
        // value to avoid searching again for a file that is merely too big.
        errno = EFBIG;
        return false;
    }
    char chunk[16384];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A signal arriving before any data is no failure, so the read is repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        // Checked before the chunk is added, so the buffer never exceeds the limit. With a limit
        // of 20000, a first chunk of 16384 fits, and a second of 5000 would make 21384 and fails
        // the read.
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
            logError("Files: " + path + " holds more than the " + std::to_string(maxBytes) +
                     " bytes a file of its kind may; not read");
            out.clear();
            ok = false;
            break;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
    ::close(fd);
    return ok;
}

std::string defaultWritablePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Relative values are invalid for XDG variables and are ignored.
    if (xdg != nullptr && xdg[0] == '/') {
        return withTrailingSlash(xdg) + applicationName() + "/";
    }
    const char* home = std::getenv("HOME");
    // An unset or relative HOME is replaced by the folder in the user database.
    if (home == nullptr || home[0] != '/') {
        const passwd* entry = ::getpwuid(::getuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (home != nullptr && home[0] == '/') {
        return withTrailingSlash(home) + ".local/share/" + applicationName() + "/";
    }
    // With no absolute home at all, the data goes under the current working folder.
    return "./" + applicationName() + "-data/";
}

// Moved on by purgeCachedPaths(); an instance whose cache was filled under another value
// empties it before its next lookup.
std::atomic<uint64_t>& pathGeneration() {
    static std::atomic<uint64_t> generation{1};
    return generation;
}

} // namespace

Files& Files::instance() {
    static Files files;
    return files;
}

void Files::setResourceRoot(std::string path) {
    resourceRoot_ = withTrailingSlash(std::move(path));
    forgetCachedPaths();
}

void Files::setSearchPaths(std::vector<std::string> paths) {
    searchPaths_.clear();
    forgetCachedPaths();
    // Going through addSearchPath gives each path its trailing slash and drops repeats, so the
    // first of two equal paths sets the order.
    for (std::string& path : paths) {
        addSearchPath(std::move(path));
    }
}

void Files::addSearchPath(std::string path, bool front) {
    path = withTrailingSlash(std::move(path));
    // Compared after the slash is added, so "ui" and "ui/" count as one path. A path already
    // listed keeps its place, even when front is set.
    if (std::find(searchPaths_.begin(), searchPaths_.end(), path) != searchPaths_.end()) {
        return;
    }
    if (front) {
        searchPaths_.insert(searchPaths_.begin(), std::move(path));
    } else {
        searchPaths_.push_back(std::move(path));
    }
    forgetCachedPaths();
}

// Touches no map and takes no lock; it only moves the counter, and each instance empties its own
// cache at its next relative lookup.
void Files::purgeCachedPaths() {
    pathGeneration().fetch_add(1, std::memory_order_acq_rel);
}

void Files::forgetCachedPaths() {
    std::lock_guard<std::mutex> lock(cacheMutex_);
    resolvedPaths_.clear();
}

void Files::forgetCachedPath(const std::string& relative) const {
    std::lock_guard<std::mutex> lock(cacheMutex_);
    resolvedPaths_.erase(relative);
}

// Search paths may be relative, in which case they lie under the resource root: "ui/" with root
// "/app/" gives "/app/ui/".
std::string Files::resolve(const std::string& path) const {
    if (isAbsolute(path)) {
        return path;
    }
    return resourceRoot_ + path;
}

std::string Files::fullPathForFilename(std::string_view name) const {
    // An embedded NUL would silently look up a different, shorter name.
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        return {};
    }
    std::string relative(name);
    if (isAbsolute(relative)) {
        return fileExists(relative) ? relative : std::string();
    }
    // Read before the search, so a purge during it can be seen afterwards. If this reads 4 and a
    // purge makes it 5 meanwhile, the check below fails and the path is returned but not cached.
    const uint64_t generation = pathGeneration().load(std::memory_order_acquire);
    {
        // The lock covers only the map lookup and is released before search, so slow file system
        // checks do not hold up other threads.
        std::lock_guard<std::mutex> lock(cacheMutex_);
        if (cacheGeneration_ != generation) {
            resolvedPaths_.clear();
            cacheGeneration_ = generation;
        }
        if (auto it = resolvedPaths_.find(relative); it != resolvedPaths_.end()) {
            return it->second;
        }
    }
    std::string found = search(relative);
    // Names not found are not remembered: a file may appear there any time. A purge while
    // searching leaves the answer unremembered too, since it may predate the change.
    if (!found.empty()) {
        std::lock_guard<std::mutex> lock(cacheMutex_);
        if (cacheGeneration_ == generation &&
            pathGeneration().load(std::memory_order_acquire) == generation) {
            // If another thread cached the same name first, emplace leaves its entry in place.
            resolvedPaths_.emplace(std::move(relative), found);
        }
    }
    return found;
}

std::string Files::search(const std::string& relative) const {
    for (const std::string& searchPath : searchPaths_) {
        std::string folder = resolve(searchPath);
        if (folder == resourceRoot_) {
            continue; // searched last, below
        }
        std::string candidate = folder + relative;
        if (fileExists(candidate)) {
            return candidate;
        }
    }
    std::string candidate = resourceRoot_ + relative;
    return fileExists(candidate) ? candidate : std::string();
}

bool Files::exists(std::string_view name) const {
    return !fullPathForFilename(name).empty();
}

std::optional<std::string> Files::readText(std::string_view name, size_t maxBytes) const {
    std::string text;
    if (!readResolved(name, text, maxBytes)) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::vector<unsigned char>> Files::readBytes(std::string_view name, size_t maxBytes) const {
    std::vector<unsigned char> bytes;
    if (!readResolved(name, bytes, maxBytes)) {
        return std::nullopt;
    }
    return bytes;
}

template <typename Buffer>
bool Files::readResolved(std::string_view name, Buffer& out, size_t maxBytes) const {
    std::string path = fullPathForFilename(name);
    if (path.empty()) {
        return false;
    }
    if (readWholeFile(path, out, maxBytes)) {
        return true;
    }
    // A remembered file removed behind our back: search the name again.
    if (isAbsolute(name) || errno == EFBIG) {
        return false;
    }
    forgetCachedPath(std::string(name));
    std::string again = fullPathForFilename(name);
    // If the new search gives the same path, that path has just failed to read, so it is not tried
    // again.
    return !again.empty() && again != path && readWholeFile(again, out, maxBytes);
}

// The folder is chosen and created on first use. If creation fails, the path is still returned and
// writableReady_ stays false, so the next call tries again.
std::string Files::writablePath() const {
    if (writablePath_.empty()) {
        writablePath_ = defaultWritablePath();
        writableReady_ = false;
    }
    if (!writableReady_) {
        writableReady_ = createDirectories(writablePath_);
        if (!writableReady_) {
            logError("Files: cannot create the writable folder " + writablePath_ + ": " +
                     std::strerror(errno));
        }
    }
    return writablePath_;
}

void Files::setWritablePath(std::string path) {
    // Only records the path; the folder is made by the next writablePath call. An empty path
    // brings back the default.
    writablePath_ = withTrailingSlash(std::move(path));
    writableReady_ = false;
}

bool Files::createDirectory(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        return false;
    }
    if (::mkdir(path.c_str(), 0755) == 0) {
        return true;
    }
    // The stat inside isDirectory may overwrite errno, so the mkdir error is kept for the caller.
    // A folder that already exists, perhaps just made by another process, counts as success.
    int error = errno;
    if (isDirectory(path)) {
        return true;
    }
    errno = error;
    return false;
}

bool Files::createDirectories(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        return false;
    }
    if (isDirectory(path)) {
        return true;
    }
    // Create each level in turn; levels that already exist are fine.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string level = path.substr(0, slash);
        // A doubled slash yields a level ending in a slash, which is skipped because the level
        // before it was already made. For "/a/b/" the loop makes "/a" and "/a/b", and the final
        // call finds the folder there.
        if (level.back() != '/' && !createDirectory(level)) {
            return false;
        }
    }
    return createDirectory(path);
}

// Follows symbolic links and accepts regular files only, so a folder of the same name does not
// count as found.
bool Files::fileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && path.find('\0') == std::string::npos && ::stat(path.c_str(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

// Readers see either the old file or the complete new one, because the target is replaced by a
// single rename once the data is written and synced. On failure before that, the target is
// untouched, the temporary file is removed and errno holds the cause.
bool Files::writeFileAtomically(const std::string& path, std::string_view data) {
    if (path.empty() || path.back() == '/' || path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    size_t slash = path.rfind('/');
    // "a.txt" gives ".", "/a.txt" gives "/" and "/d/a.txt" gives "/d".
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));

    // The temp file sits in the same folder so the rename cannot cross file systems. Its name is
    // unguessable and it is created exclusively, never through a link planted in its place.
    std::string temp = path + ".tmp-XXXXXX";
    // Replaces the X characters inside temp, so from here on temp holds the real name for the
    // rename or unlink.
    int fd = ::mkostemp(temp.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    auto fail = [&](bool fdOpen) {
        // Saved first because close and unlink may change errno.
        int error = errno;
        if (fdOpen) {
            ::close(fd);
        }
        ::unlink(temp.c_str());
        errno = error;
        return false;
    };
    // mkostemp creates the file readable by its owner only, so the mode is widened explicitly. The
    // fsync must come before the rename, or a crash could leave the final name pointing at data
    // that never reached the disk.
    if (::fchmod(fd, 0644) != 0 || !writeAll(fd, data.data(), data.size()) || ::fsync(fd) != 0) {
        return fail(true);
    }
    // Some file systems report write errors only on close, so the result is checked before
    // renaming. The descriptor is not closed a second time on failure, as its number may already
    // be reused.
    if (::close(fd) != 0) {
        return fail(false);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        return fail(false);
    }
    // The new file may come before the one a name resolved to so far.
    purgeCachedPaths();
    // Make the rename itself durable. Some file systems refuse fsync on a
    // folder; the new file is in place either way.
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

// Repeats until all bytes are written, since write may take only part of them: if 4 of 10 go
// through, the next call starts 4 further on with 6 left. A size of 0 succeeds without a write.
bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write of 0 bytes sets no errno and could repeat forever, so it is turned into an
            // I/O error.
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace engine
