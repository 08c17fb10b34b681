#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

// Persistent bool/int/string values, kept in `settings.json` (a JSON object of
// key to string, integer or boolean) in a folder. `flush` replaces the file
// atomically, so a crash never leaves a half-written file; temporary files of
// saves that were killed half-way are removed at load. A file that is not JSON
// (or nests too deeply) is moved aside as `settings.json.corrupt` (or
// `.corrupt.2`, ... when that name is taken) and the store starts empty. A file
// with some values of another type keeps every readable value: the file as it
// was is copied aside the same way and the readable values are written back.
// A file that can be neither read nor moved aside, or is not a regular file,
// is kept, and `flush` refuses to replace it.
class SettingsStore {
public:
    // The process-wide store in `Files::instance().writablePath()`.
    static SettingsStore& instance();
    // Test-only: forget the process-wide store so the next `instance()` reloads from disk.
    static void resetForTesting();

    // The largest settings file read; a larger one counts as damaged (moved aside, starting empty).
    static constexpr size_t kMaxFileBytes = 1u << 20;
    // The largest value a record of the game may hold; its readers count a longer one as damaged.
    static constexpr size_t kMaxRecordBytes = 256u << 10;

    // Loads `folder/settings.json` now (missing: empty store).
    explicit SettingsStore(std::string folder);

    bool getBool(std::string_view key, bool defaultValue = false) const;
    int64_t getInt(std::string_view key, int64_t defaultValue = 0) const;
    std::string getString(std::string_view key, std::string defaultValue = "") const;
    void setBool(std::string_view key, bool value);
    void setInt(std::string_view key, int64_t value);
    void setString(std::string_view key, std::string value);
    bool contains(std::string_view key) const;
    void remove(std::string_view key);

    // Writes every value to disk; false (and one log line) on an I/O failure.
    bool flush();
    // True once any flush of this store has failed: progress since then is not kept.
    bool saveFailed() const { return saveFailed_; }
    const std::string& filePath() const { return path_; }

private:
    using Value = std::variant<bool, int64_t, std::string>;
    void load();

    std::string folder_;
    std::string path_;
    std::map<std::string, Value, std::less<>> values_;
    bool keepFile_ = false;
    bool saveFailed_ = false;
};

} // namespace engine
