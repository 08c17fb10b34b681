#pragma once

// What the fuzz targets share: a quiet log, a scratch folder of their own, the game's settings
// with fixed keys, and the repository's files for the base content.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Writes the fixture catalogue (tests/fixtures/content/base) into the scratch folder, encrypted
// with the content key as the game ships it.
void stageBaseContent();

// The input as text.
inline std::string_view text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Splits the input at every zero byte into at most `parts` pieces; missing pieces are empty.
std::vector<std::string> splitAtZero(std::string_view input, size_t parts);

} // namespace vexbolt::fuzz
