/*
 * Copies stored texts that cannot be used to backup keys or to a file, and remembers what was
 * reset. Two lists in the current services hold this: names for the player's message, emptied by
 * takeMessage, and keys, cleared one at a time by takeReset. keepAside feeds both and noteReset
 * only the names, so message and keys can be taken in either order.
 */
#include "profile/DamagedRecords.h"

#include <algorithm>

#include "Services.h"
#include "SettingsKeys.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "profile/ProfileEnvironment.h"

namespace vexbolt {

// What was reset in this run, kept in the current services (Services::Slots::damaged).
struct DamagedRecordsNotes {
    // The names the player is told, until the message is taken.
    std::vector<std::string> names;
    // The settings keys of the records reset, until each is taken.
    std::vector<std::string> keys;
};

namespace {

constexpr int kKeptCopies = 3;

DamagedRecordsNotes& notes() {
    return Services::current().slots.damaged.orEmplace();
}

std::vector<std::string>& resetNames() {
    return notes().names;
}

std::vector<std::string>& resetKeys() {
    return notes().keys;
}

std::string keptCopyKey(const char* key, int n) {
    std::string name = std::string(key) + settings_key::kUnreadableSuffix;
    return n == 1 ? name : name + "." + std::to_string(n);
}

// A null name adds nothing to the message, and several records that share a name are listed once.
void note(const char* shownName) {
    std::vector<std::string>& names = resetNames();
    if (shownName != nullptr && std::find(names.begin(), names.end(), shownName) == names.end()) {
        names.emplace_back(shownName);
    }
}

} // namespace

std::optional<std::string> DamagedRecords::read(engine::SettingsStore& store, const char* key,
                                                const char* shownName) {
    if (!store.contains(key)) {
        return std::nullopt;
    }
    std::string text = store.getString(key);
    if (text.size() > engine::SettingsStore::kMaxRecordBytes) {
        keepAside(store, key, text, "holds " + std::to_string(text.size()) + " bytes, more than a record may",
                  shownName);
        // keepAside only copies, so the oversized value is removed here, after the copy; otherwise
        // the next read would find it and report it again.
        store.remove(key);
        store.flush();
        return std::nullopt;
    }
    return text;
}

void DamagedRecords::keepAside(engine::SettingsStore& store, const char* key, const std::string& text,
                               const std::string& why, const char* shownName) {
    note(shownName);
    if (std::find(resetKeys().begin(), resetKeys().end(), key) == resetKeys().end()) {
        resetKeys().emplace_back(key);
    }
    const std::string newest = keptCopyKey(key, 1);
    // A text this long gets no numbered copies: the file has one name per key, so a later
    // oversized text takes the place of the earlier one.
    if (text.size() > engine::SettingsStore::kMaxRecordBytes) {
        const std::string file = engine::Files::instance().writablePath() + newest;
        const bool kept = engine::Files::writeFileAtomically(file, text);
        engine::logWarning(std::string("profile: \"") + key + "\" " + why + "; " +
                           (kept ? "kept in " + file : "could not be kept in " + file));
        return;
    }
    // Shifting for a text equal to the newest copy would push out an older, different copy to
    // store a duplicate.
    if (!(store.contains(newest) && store.getString(newest) == text)) {
        // Goes from the oldest slot down, so each copy is moved before its place is overwritten: 2
        // goes to 3, then 1 to 2, and the former 3 is gone. Counting upward would put the newest
        // copy in both slots.
        for (int n = kKeptCopies; n > 1; --n) {
            const std::string older = keptCopyKey(key, n - 1);
            if (store.contains(older)) {
                store.setString(keptCopyKey(key, n), store.getString(older));
                store.setInt(keptCopyKey(key, n) + ".time", store.getInt(older + ".time"));
            }
        }
        store.setString(newest, text);
        store.setInt(newest + ".time", ProfileEnvironment::now());
        store.flush();
    }
    engine::logWarning(std::string("profile: \"") + key + "\" " + why + "; kept as \"" + newest + "\"");
}

void DamagedRecords::noteReset(const char* shownName) {
    note(shownName);
}

std::string DamagedRecords::takeMessage() {
    std::vector<std::string>& names = resetNames();
    if (names.empty()) {
        return {};
    }
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        list += (i == 0 ? "" : ", ") + names[i];
    }
    names.clear();
    return "Could not be read, so reset: " + list + ". A copy is kept.";
}

bool DamagedRecords::pending() {
    return !resetNames().empty();
}

bool DamagedRecords::takeReset(const std::string& key) {
    std::vector<std::string>& keys = resetKeys();
    auto it = std::find(keys.begin(), keys.end(), key);
    if (it == keys.end()) {
        return false;
    }
    keys.erase(it);
    return true;
}

} // namespace vexbolt
