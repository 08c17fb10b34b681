#include "test_paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace vexbolt::test {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "vexbolt-test-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("TempDir: mkdtemp failed");
    }
    path_ = templ;
}

// The error_code overload keeps a failed removal from throwing out of a destructor.
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

int runProgram(const std::string& program, const std::string& args, const std::string& outputFile) {
    // args is not quoted, so the shell splits and expands it; stderr joins stdout in outputFile.
    std::string command =
        std::string(VEXBOLT_BINARY_DIR) + "/" + program + " " + args + " >" + outputFile + " 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runVexbolt(const std::string& args, const std::string& outputFile) {
    return runProgram("desktop/vexbolt", args, outputFile);
}

int runVexboltIn(const std::string& folder, const std::string& args, const std::string& outputFile) {
    const std::string command = "cd '" + folder + "' && " + std::string(VEXBOLT_BINARY_DIR) +
                                "/desktop/vexbolt " + args + " >" + outputFile + " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

} // namespace vexbolt::test
