#pragma once

// What the fuzz targets share: a quiet log, a scratch folder of their own, the game's settings
// with fixed keys, and the repository's files for the base content.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "profile/ProfileServer.h"

namespace vexbolt::fuzz {

// The keys every target encrypts and decrypts with.
inline constexpr const char* kContentKey = "fuzzcontent1";
inline constexpr const char* kSaveKey = "fuzzsavekey1";

// Once per process: drops log lines (millions of inputs would flood the output), makes the scratch
// folder, installs game settings with the keys above and makes it the writable folder.
void setUp();
// A folder of this process, empty at start-up, removed at exit. Ends in '/'.
const std::string& scratchDir();
// The text of a file of the repository (path relative to its root); empty when missing.
std::string repoFile(const std::string& relative);
void writeFile(const std::string& path, std::string_view data);
// Empties the writable folder (settings, records kept aside, temporaries), so every input starts
// from a fresh install and what earlier inputs left (damaged files moved aside pile up otherwise)
// costs nothing.
void clearDataFolder();

// Once per process, for the targets that run the profile: setUp(), the base content staged, a
// fixed clock and the catalogue read. The catalogue is read once: the profile only reads it (an
// owned hero is a copy), so no input can change what the next one finds.
void setUpProfile();

// A restart of the profile: the current services forget the profile and its score books, so the
// next use loads both again from the settings store.
void restartProfile();

// Writes the fixture catalogue (tests/fixtures/content/base) into the scratch folder, encrypted
// with the content key as the game ships it.
void stageBaseContent();

// The input as text.
inline std::string_view text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Splits the input at every zero byte into at most `parts` pieces; missing pieces are empty.
std::vector<std::string> splitAtZero(std::string_view input, size_t parts);

// A game server that answers each path with its canned answer in `answers`, else as a lost
// connection, on the next turn of the main thread as the HTTP client does (`Stage::step` runs it).
class AnsweringServer : public ProfileServer {
public:
    static AnsweringServer* create();
    void post(std::string_view path, PayloadKey key, const std::string& payload, Reply reply) override;
    std::map<std::string, ServerResponse, std::less<>> answers;
};

} // namespace vexbolt::fuzz
