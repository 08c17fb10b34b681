/*
 * Unpacks a zip archive into a folder that must not exist yet, and leaves either the complete
 * content or, as far as it can be deleted, nothing. unpackPackage opens the archive, lets
 * checkEntries turn the entry list into checked Entry records, then creates the destination and
 * hands its descriptor to writeEntries. Checking has to finish first, because writeEntries relies
 * on it for non-empty part lists. Folders are reached through descriptors held by FolderCache
 * rather than through full paths. The first failing step puts its message in the result, and a
 * failure after the destination was created also removes that tree and resets the counters.
 */
#include "engine/package_unpack.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "write_all.h"

namespace engine {
namespace {

// One checked entry of the archive.
struct Entry {
    // Position in the archive, kept so that writeEntries opens exactly the entry that was checked
    // instead of looking it up again by name.
    zip_uint64_t index = 0;
    // The name split at '/', without empty and "." parts.
    std::vector<std::string> parts;
    bool directory = false;
};

// Reads errno, so it belongs directly after the failed system call, before another call can change
// the value.
std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Splits an entry name into its path parts; false (with `error`) for names that could leave the
// destination or name nothing.
bool splitName(const std::string& name, std::vector<std::string>& parts, std::string& error) {
    if (name.empty()) {
        error = "an entry has no name";
        return false;
    }
    if (name.front() == '/') {
        error = "entry \"" + name + "\" has an absolute path";
        return false;
    }
    if (name.find('\0') != std::string::npos) {
        error = "an entry name holds a NUL byte";
        return false;
    }
    size_t start = 0;
    // The bound is inclusive so that the piece after the last slash is handled too, even when it
    // is empty. "a//b/./c" yields a, b, c. For "a/" the second round starts at 2, the size of the
    // name, finds an empty piece, skips it, and start becomes 3, which ends the loop.
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) {
            slash = name.size();
        }
        std::string part = name.substr(start, slash - start);
        if (part == "..") {
            error = "entry \"" + name + "\" leaves the folder (\"..\")";
            return false;
        }
        if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = slash + 1;
    }
    return true;
}

// Reads and checks every entry; nothing is written yet.
bool checkEntries(zip_t* archive, const UnpackLimits& limits, std::vector<Entry>& entries,
                  std::string& error) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) {
        error = "cannot read the entry list";
        return false;
    }
    // Tested before the loop, so an oversized list is refused without reading a single entry. The
    // cast is fine here because negative counts have already returned.
    if (static_cast<uint64_t>(count) > limits.maxEntries) {
        error = "too many entries (" + std::to_string(count) + ", at most " +
                std::to_string(limits.maxEntries) + ")";
        return false;
    }
    uint64_t declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        // libzip flags in st.valid which fields it filled in, so the name, encryption method and
        // size are each used after testing their own bit.
        if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            error = "cannot read entry " + std::to_string(i);
            return false;
        }
        const std::string name = st.name;
        Entry entry;
        entry.index = index;
        if (!splitName(name, entry.parts, error)) {
            return false;
        }
        // A trailing slash marks a folder. back() needs a non-empty name, which splitName has just
        // ensured.
        entry.directory = name.back() == '/';
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            error = "entry \"" + name + "\" is encrypted";
            return false;
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) {
            error = "cannot read the attributes of \"" + name + "\"";
            return false;
        }
        if (opsys == ZIP_OPSYS_UNIX) {
            // For entries made on Unix the file mode sits in the upper 16 bits of the attributes.
            // With 0xA1FF0000 the shift gives 0xA1FF, the mask leaves 0xA000, and that is S_IFLNK.
            // A type of 0 means none was recorded and is accepted; otherwise the type has to agree
            // with the trailing slash of the name.
            const mode_t type = (attributes >> 16) & S_IFMT;
            if (type == S_IFLNK) {
                error = "entry \"" + name + "\" is a symbolic link";
                return false;
            }
            const bool typeOk = type == 0 || (type == S_IFREG && !entry.directory) || type == S_IFDIR;
            if (!typeOk || (type == S_IFDIR && !entry.directory)) {
                error = "entry \"" + name + "\" is not a plain file or folder";
                return false;
            }
        }
        // Entries that get past this point have at least one part, which the front(), back() and
        // size() - 1 uses further down depend on. "./" is skipped as a folder, while "." without a
        // slash is refused.
        if (entry.parts.empty()) {
            if (!entry.directory) {
                error = "entry \"" + name + "\" names no file";
                return false;
            }
            continue; // "./": the destination itself
        }
        if (!limits.allowedFolders.empty()) {
            const bool allowed = std::find(limits.allowedFolders.begin(), limits.allowedFolders.end(),
                                           entry.parts.front()) != limits.allowedFolders.end();
            // With a folder list set, a file needs two parts or more: if "lib" is allowed, the
            // file "lib/a" passes, but a file called just "lib" does not. The folder entry "lib/"
            // passes with one part.
            if (!allowed || (!entry.directory && entry.parts.size() < 2)) {
                error = "entry \"" + name + "\" lies outside the package's folders";
                return false;
            }
        }
        if (!entry.directory) {
            if (!(st.valid & ZIP_STAT_SIZE)) {
                error = "entry \"" + name + "\" has no size";
                return false;
            }
            // Compares with the room left instead of adding first, so a huge declared size cannot
            // wrap the sum. With a limit of 100 and 70 declared so far, 30 more bytes pass and 31
            // are refused.
            if (st.size > limits.maxTotalBytes - std::min(declared, limits.maxTotalBytes)) {
                error = "the package unpacks to more than " + std::to_string(limits.maxTotalBytes) + " bytes";
                return false;
            }
            declared += st.size;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

// Folders of the destination opened so far, by their relative path; every level is opened with
// O_NOFOLLOW, so nothing is ever written through a link.
class FolderCache {
public:
    // The root is stored under the empty key. Other keys start with a slash, such as "/a/b", so
    // they cannot collide with it, and error messages drop that slash with substr(1).
    explicit FolderCache(int root) { fds_[""] = root; }
    ~FolderCache() {
        for (auto& [path, fd] : fds_) {
            ::close(fd);
        }
    }
    FolderCache(const FolderCache&) = delete;
    FolderCache& operator=(const FolderCache&) = delete;

    // The folder made of the first `depth` parts, created as needed; -1 with `error` on failure.
    int open(const std::vector<std::string>& parts, size_t depth, std::string& error) {
        std::string path;
        int fd = fds_[""];
        for (size_t i = 0; i < depth; ++i) {
            path += '/';
            path += parts[i];
            auto found = fds_.find(path);
            if (found != fds_.end()) {
                fd = found->second;
                continue;
            }
            // EEXIST is no error yet, as the openat below decides whether the name can be used: if
            // a file "a" was unpacked earlier, "a/b" fails there because of O_DIRECTORY.
            if (::mkdirat(fd, parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
                error = errnoText("cannot create folder \"" + path.substr(1) + "\"");
                return -1;
            }
            int child = ::openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                error = errnoText("cannot open folder \"" + path.substr(1) + "\"");
                return -1;
            }
            fds_[path] = child;
            fd = child;
        }
        return fd;
    }

private:
    std::map<std::string, int> fds_;
};

std::string joinParts(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        out += out.empty() ? "" : "/";
        out += part;
    }
    return out;
}

// Writes the entries in archive order and stops at the first failure, leaving partial output for
// unpackPackage to remove.
bool writeEntries(zip_t* archive, const std::vector<Entry>& entries, int root, const UnpackLimits& limits,
                  const std::atomic<bool>* cancel, UnpackResult& result) {
    FolderCache folders(root);
    std::set<std::string> topLevel;
    std::vector<char> buffer(256 * 1024);
    for (const Entry& entry : entries) {
        topLevel.insert(entry.parts.front());
        const std::string name = joinParts(entry.parts);
        if (entry.directory) {
            if (folders.open(entry.parts, entry.parts.size(), result.error) < 0) {
                return false;
            }
            continue;
        }
        // Opens the parent folder, creating missing levels, so a file does not need folder entries
        // before it in the archive.
        const int dir = folders.open(entry.parts, entry.parts.size() - 1, result.error);
        if (dir < 0) {
            return false;
        }
        // O_EXCL: a second entry of the same name is a damaged package, not an overwrite.
        const int out = ::openat(dir, entry.parts.back().c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (out < 0) {
            result.error = errnoText("cannot create \"" + name + "\"");
            return false;
        }
        zip_file_t* in = zip_fopen_index(archive, entry.index, 0);
        bool ok = in != nullptr;
        if (!ok) {
            result.error = "cannot read \"" + name + "\": " + zip_strerror(archive);
        }
        while (ok) {
            // Polled before each read, so a cancel request waits for at most one buffer of 256
            // KiB. Relaxed order is enough for a plain stop flag that publishes no other data.
            if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
                result.error = "cancelled";
                ok = false;
                break;
            }
            const zip_int64_t n = zip_fread(in, buffer.data(), buffer.size());
            if (n < 0) {
                result.error = "cannot read \"" + name + "\": " + zip_file_strerror(in);
                ok = false;
            } else if (n == 0) {
                break;
            } else if (static_cast<uint64_t>(n) > limits.maxTotalBytes - result.bytesWritten) {
                result.error =
                    "the package unpacks to more than " + std::to_string(limits.maxTotalBytes) + " bytes";
                ok = false;
            } else if (!writeAll(out, buffer.data(), static_cast<size_t>(n))) {
                result.error = errnoText("cannot write \"" + name + "\"");
                ok = false;
            } else {
                result.bytesWritten += static_cast<uint64_t>(n);
            }
        }
        // zip_fclose stands before the test of ok so that the entry is closed after a failure as
        // well, while an earlier error message is kept. The close of the output below follows the
        // same pattern, and there it can also report a delayed write error.
        if (in != nullptr && zip_fclose(in) != 0 && ok) {
            result.error = "cannot read \"" + name + "\": damaged data";
            ok = false;
        }
        if (::close(out) != 0 && ok) {
            result.error = errnoText("cannot write \"" + name + "\"");
            ok = false;
        }
        if (!ok) {
            return false;
        }
        ++result.filesWritten;
    }
    // The set makes the names unique and sorted: "b/x", "a/y", "b/z" give a, b. Files lying
    // directly in the destination are listed too.
    result.topLevel.assign(topLevel.begin(), topLevel.end());
    return true;
}

} // namespace

// Judges success by looking at the path afterwards, not by the error code of remove_all, so a path
// that never existed also counts as removed. lstat makes a dangling link count as still present.
bool removeTree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

UnpackResult unpackPackage(const std::string& zipPath, const std::string& destination,
                           const UnpackLimits& limits, const std::atomic<bool>* cancel) {
    UnpackResult result;
    struct stat info {};
    // lstat does not follow links, so even a link with a missing target blocks the destination.
    if (destination.empty() || ::lstat(destination.c_str(), &info) == 0) {
        result.error = "the destination \"" + destination + "\" already exists";
        return result;
    }
    int zipError = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &zipError);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, zipError);
        result.error = "cannot open \"" + zipPath + "\": " + zip_error_strerror(&error);
        zip_error_fini(&error);
        return result;
    }
    std::vector<Entry> entries;
    if (!checkEntries(archive, limits, entries, result.error)) {
        zip_discard(archive);
        return result;
    }
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(destination).parent_path();
    if (!parent.empty()) {
        // The error code is not examined, because a missing parent makes the mkdir below fail with
        // a message of its own.
        std::filesystem::create_directories(parent, ec);
    }
    // mkdir fails if the folder appeared since the lstat above. This path returns without
    // removeTree, so a folder made by somebody else is not deleted.
    if (::mkdir(destination.c_str(), 0755) != 0) {
        result.error = errnoText("cannot create \"" + destination + "\"");
        zip_discard(archive);
        return result;
    }
    const int root = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (root < 0) {
        result.error = errnoText("cannot open \"" + destination + "\"");
    } else {
        // The folder cache owns `root` from here on and closes it.
        result.ok = writeEntries(archive, entries, root, limits, cancel, result);
    }
    zip_discard(archive);
    // The error text stays in place while the counters and names are reset, so a failed result
    // does not report files that were just removed. Parent folders created above remain.
    if (!result.ok) {
        removeTree(destination);
        result.bytesWritten = 0;
        result.filesWritten = 0;
        result.topLevel.clear();
    }
    return result;
}

} // namespace engine
