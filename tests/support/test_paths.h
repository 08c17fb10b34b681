#pragma once

#include <cstddef>
#include <string>

namespace vexbolt::test {

// A fresh, empty folder under the system temp folder, removed when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Absolute path of a file under tests/fixtures.
inline std::string fixturePath(const std::string& relative) {
    return std::string(VEXBOLT_FIXTURES_DIR) + "/" + relative;
}

std::string readFile(const std::string& path);
// How many times `part` occurs in `text` (overlapping ones included).
size_t countOf(const std::string& text, const std::string& part);

// Runs the built program at `program` (relative to the build folder) with `args` (a shell word
// list), its output going to `outputFile`; returns its exit code, or -1 when it did not exit.
int runProgram(const std::string& program, const std::string& args,
               const std::string& outputFile = "/dev/null");

// Runs the built `vexbolt` program with `args` (a shell word list), its output
// going to `outputFile`; returns its exit code, or -1 when it did not exit.
int runVexbolt(const std::string& args, const std::string& outputFile = "/dev/null");
// The same, started in the working folder `folder`.
int runVexboltIn(const std::string& folder, const std::string& args,
                 const std::string& outputFile = "/dev/null");
void writeFile(const std::string& path, const std::string& data);

} // namespace vexbolt::test
