#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine {
class SettingsStore;
}

namespace vexbolt {

// What happens to a saved record that cannot be read: it is kept aside, never lost, and the player
// is told once what was reset. A record is one value of the settings store (the profile, the hero
// list, a score book, the typing history, the pending purchases).
class DamagedRecords {
public:
    // The stored text of `key`, or nothing when the key holds none. A text longer than
    // `SettingsStore::kMaxRecordBytes` is no record of ours: it is kept aside (as below) and reads as
    // nothing.
    static std::optional<std::string> read(engine::SettingsStore& store, const char* key,
                                           const char* shownName);

    // Keeps the unreadable `text` of `key` under "<key>.bak" (the newest), "<key>.bak.2" and
    // "<key>.bak.3", each with the epoch second it was put aside under the same name + ".time"; the
    // same text kept again (nothing saved in between) is not a new copy. One log line says `why`;
    // `shownName` ("best scores") joins the message the player sees. A text too long to keep
    // in the settings store goes to a file "<key>.bak" in the data folder instead.
    static void keepAside(engine::SettingsStore& store, const char* key, const std::string& text,
                          const std::string& why, const char* shownName);

    // Notes a reset that is not a settings record (`shownName`: "local server data") for the message.
    static void noteReset(const char* shownName);

    // The message for the player naming every record reset since the last call, or empty; the list
    // is emptied, so the message is shown once.
    static std::string takeMessage();
    // Whether a record was reset and the message not yet taken.
    static bool pending();
    // Whether the record of `key` was reset since the last call for it (so what the game server
    // keeps of it can be fetched again); the mark is cleared.
    static bool takeReset(const std::string& key);
};

} // namespace vexbolt
