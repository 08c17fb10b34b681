/*
 * Keeps typed key-value settings in memory and stores them as one JSON object in a folder. The
 * constructor loads the file, getters and setters then work on the map alone, and flush() writes
 * the whole map back. A damaged file is moved or copied aside before anything replaces it. When
 * the file can't be read or set aside, keepFile_ is set and each later flush() refuses to write,
 * so the data on disk survives.
 */
#include "engine/settings.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "engine/files.h"
#include "engine/json_depth.h"
#include "engine/log.h"

namespace engine {
namespace {

constexpr const char* kFileName = "settings.json";

// The store lives in a function-local static, so it exists from the first call, whatever the order
// of static initialisation. The pointer stays null until instance() fills it.
std::unique_ptr<SettingsStore>& sharedStore() {
    static std::unique_ptr<SettingsStore> store;
    return store;
}

// Why the text is not a settings file at all, or empty when it is one. Fills `out` with every
// readable entry and lists in `dropped` the keys whose value is not a string, integer or boolean.
template <typename Map>
std::string parseSettings(const std::string& text, Map& out, std::vector<std::string>& dropped) {
    // The depth is checked before parsing because RapidJSON's default parser recurses into nested
    // values and deep input could exhaust the stack.
    if (!jsonDepthWithin(text)) {
        return "nested too deeply";
    }
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError()) {
        return std::string("not JSON (") + rapidjson::GetParseError_En(document.GetParseError()) +
               " at offset " + std::to_string(document.GetErrorOffset()) + ")";
    }
    if (!document.IsObject()) {
        return "not a JSON object";
    }
    const rapidjson::Value& root = document;
    for (const auto& member : root.GetObject()) {
        // The explicit length keeps keys that contain a null character whole.
        std::string key(member.name.GetString(), member.name.GetStringLength());
        const rapidjson::Value& value = member.value;
        if (value.IsBool()) {
            // Assignment means that the last of several equal keys wins.
            out[key] = value.GetBool();
        } else if (value.IsInt64()) {
            // Whole numbers outside the signed 64-bit range, and numbers written with a fraction
            // such as 1.0, fail this test and are dropped.
            out[key] = static_cast<int64_t>(value.GetInt64());
        } else if (value.IsString()) {
            out[key] = std::string(value.GetString(), value.GetStringLength());
        } else {
            // An earlier readable value under the same key goes too, so a repeated key doesn't
            // fall back to its older value. The erase must come before the key is moved from.
            out.erase(key);
            dropped.push_back(std::move(key));
        }
    }
    return {};
}

// Removes the temporary files that saves killed half-way left beside `path`. Only one copy of the
// program uses a data folder at a time, so at start-up no save is under way.
void removeStaleTemporaries(const std::string& folder, const std::string& path) {
    // The path must begin with the folder: "/data/" and "/data/settings.json" give the prefix
    // "settings.json.tmp-". An empty folder means the working directory, and the prefix is then
    // the whole path plus the suffix.
    const std::string prefix = path.substr(folder.size()) + ".tmp-";
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        struct stat info {};
        const std::string full = folder + std::string(name);
        // lstat doesn't follow symbolic links, so links and directories that match the prefix are
        // left alone.
        if (name.starts_with(prefix) && ::lstat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            ::unlink(full.c_str());
        }
    }
    ::closedir(dir);
}

// First free name of `base`, `base.2`, `base.3`, ... so an older damaged file is kept too.
std::string freeAsideName(const std::string& base) {
    // With "settings.json.corrupt" taken, the loop starts at "settings.json.corrupt.2" and returns
    // the first number that is free.
    if (::access(base.c_str(), F_OK) != 0) {
        return base;
    }
    for (int n = 2;; ++n) {
        std::string candidate = base + "." + std::to_string(n);
        if (::access(candidate.c_str(), F_OK) != 0) {
            return candidate;
        }
    }
}

} // namespace

SettingsStore& SettingsStore::instance() {
    std::unique_ptr<SettingsStore>& store = sharedStore();
    if (!store) {
        // The folder is asked for only when the store is first needed, so Files must be able to
        // give its writable path by then.
        store = std::make_unique<SettingsStore>(Files::instance().writablePath());
    }
    return *store;
}

void SettingsStore::resetForTesting() {
    // Destroys the store, so references from instance() become invalid; the next instance() call
    // loads the file again.
    sharedStore().reset();
}

SettingsStore::SettingsStore(std::string folder) : folder_(std::move(folder)) {
    // The rest of the class joins folder and file name directly, so a non-empty folder must end in
    // a slash. An empty one stays empty and gives a relative path.
    if (!folder_.empty() && folder_.back() != '/') {
        folder_.push_back('/');
    }
    path_ = folder_ + kFileName;
    load();
}

void SettingsStore::load() {
    values_.clear();
    removeStaleTemporaries(folder_, path_);
    std::string text;
    // Non-blocking, so that a FIFO in the file's place cannot hang the start; it is refused below.
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A missing file is the normal first start: the map stays empty and keepFile_ is
        // untouched, so flush() may create the file.
        if (errno != ENOENT) {
            // Present but unreadable: keep it, and never replace it on flush.
            keepFile_ = true;
            logError("Settings: cannot read " + path_ + ": " + std::strerror(errno) +
                     "; starting empty and not saving over it");
        }
        return;
    }
    struct stat info {};
    // The check is made on the open descriptor, so it describes the very file that is read below.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        keepFile_ = true;
        logError("Settings: " + path_ + " is not a regular file; starting empty and not saving over it");
        return;
    }
    // Never more than the limit is read: a larger file (a sparse one of gigabytes) is damaged.
    bool tooLarge = static_cast<uint64_t>(info.st_size) > kMaxFileBytes;
    char chunk[8192];
    bool readOk = true;
    while (!tooLarge) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A signal interrupted the read before any data arrived, so it is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of the file and a negative count is an error; only the first leaves
        // readOk true.
        if (n <= 0) {
            readOk = n == 0;
            break;
        }
        text.append(chunk, static_cast<size_t>(n));
        // The size is tested again after each chunk, since the file can grow after fstat. A file
        // of exactly kMaxFileBytes is still accepted.
        tooLarge = text.size() > kMaxFileBytes;
    }
    // Saved before close(), which may change errno.
    int readError = errno;
    ::close(fd);
    if (!readOk) {
        keepFile_ = true;
        logError("Settings: cannot read " + path_ + ": " + std::strerror(readError) +
                 "; starting empty and not saving over it");
        return;
    }

    std::vector<std::string> dropped;
    // An oversized text is never parsed. From here an empty problem means a usable object, perhaps
    // with some dropped keys.
    std::string problem = tooLarge ? "larger than " + std::to_string(kMaxFileBytes) + " bytes"
                                   : parseSettings(text, values_, dropped);
    if (problem.empty() && dropped.empty()) {
        return;
    }
    std::string aside = freeAsideName(path_ + ".corrupt");
    if (problem.empty()) {
        // Some values are unreadable: keep the others, keep a copy of the file as it was, and
        // write the readable values back at once so the next start reads them without loss.
        for (const std::string& key : dropped) {
            logError("Settings: " + path_ + ": the value of \"" + key +
                     "\" is not a string, integer or boolean; dropped");
        }
        // The copy must succeed before flush() replaces the original, as the dropped values would
        // otherwise be lost.
        if (Files::writeFileAtomically(aside, text)) {
            logError("Settings: " + path_ + " kept as it was in " + aside);
            flush();
        } else {
            keepFile_ = true;
            logError("Settings: " + path_ + " could not be copied aside (" + std::strerror(errno) +
                     "); not saving over it");
        }
        return;
    }
    values_.clear();
    // After the rename the path is free, so keepFile_ stays unset and the next flush() writes a
    // new file.
    if (::rename(path_.c_str(), aside.c_str()) == 0) {
        logError("Settings: " + path_ + " is damaged (" + problem + "); moved it to " + aside +
                 " and starting empty");
    } else {
        keepFile_ = true;
        logError("Settings: " + path_ + " is damaged (" + problem + ") and could not be moved aside (" +
                 std::strerror(errno) + "); starting empty and not saving over it");
    }
}

bool SettingsStore::getBool(std::string_view key, bool defaultValue) const {
    auto it = values_.find(key);
    // There is no conversion between types: a key that holds the integer 1 gives the default here,
    // just as a missing key does.
    const bool* value = it != values_.end() ? std::get_if<bool>(&it->second) : nullptr;
    return value != nullptr ? *value : defaultValue;
}

int64_t SettingsStore::getInt(std::string_view key, int64_t defaultValue) const {
    auto it = values_.find(key);
    const int64_t* value = it != values_.end() ? std::get_if<int64_t>(&it->second) : nullptr;
    return value != nullptr ? *value : defaultValue;
}

std::string SettingsStore::getString(std::string_view key, std::string defaultValue) const {
    auto it = values_.find(key);
    const std::string* value = it != values_.end() ? std::get_if<std::string>(&it->second) : nullptr;
    return value != nullptr ? *value : defaultValue;
}

void SettingsStore::setBool(std::string_view key, bool value) {
    // Replaces the old value together with its type, so a key that held a string becomes a
    // boolean. Nothing reaches the disk until flush().
    values_.insert_or_assign(std::string(key), value);
}

void SettingsStore::setInt(std::string_view key, int64_t value) {
    values_.insert_or_assign(std::string(key), value);
}

void SettingsStore::setString(std::string_view key, std::string value) {
    values_.insert_or_assign(std::string(key), std::move(value));
}

bool SettingsStore::contains(std::string_view key) const {
    return values_.find(key) != values_.end();
}

void SettingsStore::remove(std::string_view key) {
    auto it = values_.find(key);
    if (it != values_.end()) {
        values_.erase(it);
    }
}

bool SettingsStore::flush() {
    // Set during load() when the existing file could not be read or set aside; writing now would
    // destroy it.
    if (keepFile_) {
        logError("Settings: not saving, " + path_ + " could not be read or moved aside at start-up");
        saveFailed_ = true;
        return false;
    }
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    writer.StartObject();
    for (const auto& [key, value] : values_) {
        // Lengths are passed explicitly so that null characters inside keys and strings are
        // written out, matching how parseSettings() reads them.
        writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        if (const bool* b = std::get_if<bool>(&value)) {
            writer.Bool(*b);
        } else if (const int64_t* i = std::get_if<int64_t>(&value)) {
            writer.Int64(*i);
        } else {
            const std::string& s = std::get<std::string>(value);
            writer.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
        }
    }
    writer.EndObject();
    std::string text(buffer.GetString(), buffer.GetSize());
    text.push_back('\n');

    // An empty folder means the working directory, so there is nothing to create.
    if ((!folder_.empty() && !Files::createDirectories(folder_)) ||
        !Files::writeFileAtomically(path_, text)) {
        logError("Settings: cannot save " + path_ + ": " + std::strerror(errno));
        saveFailed_ = true;
        return false;
    }
    return true;
}

} // namespace engine
