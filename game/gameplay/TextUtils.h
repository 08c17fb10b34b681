#pragma once

#include <string>

namespace vexbolt {

// Text helpers of the word supply.
class TextUtils {
public:
    // Folds Vietnamese accented letters to plain ASCII letters ("Đường" -> "Duong"); other text
    // is kept as it is.
    static std::string change_alias(std::string text);
    // Every occurrence of `from`, scanning left to right and resuming after each inserted `to`,
    // replaced by `to`. An empty `from` changes nothing.
    static std::string ReplaceString(std::string text, const std::string& from, const std::string& to);
    // The text with every space removed.
    static std::string getSupportString(std::string text);
    // The whole file found for `name` through the search paths; empty when it cannot be read.
    static std::string contentFromFileName(const char* name);
    // Writes `content` to "supported/suppoted.txt" under the writable folder, replacing any
    // earlier file. False when the folder or the file cannot be written.
    static bool writeToFile(const std::string& content);
};

} // namespace vexbolt
