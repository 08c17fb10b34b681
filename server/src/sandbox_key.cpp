/*
 * Supplies the private key of the sandbox store as PEM text, kept in one file in the data folder.
 * An existing file is read and checked; otherwise a new pair is generated and published under the
 * final name in one step. Processes that start together therefore end up with the same key.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "codec/StoreReceipt.h"
#include "handlers.h"

namespace vexbolt::server {

namespace {

constexpr const char* kKeyFile = "store-sandbox.pem";

std::optional<std::string> readKey(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof()) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    // Deriving the public key proves that the text holds a usable key before it is handed out.
    if (!StoreSignature::publicKeyOf(text.str(), error)) {
        *error = path + ": " + *error;
        return std::nullopt;
    }
    return text.str();
}

} // namespace

std::optional<std::string> sandboxStoreKey(const std::string& dataDir, std::string* error) {
    namespace fs = std::filesystem;
    const std::string folder = dataDir.empty() ? std::string(".") : dataDir;
    const std::string path = (fs::path(folder) / kKeyFile).string();
    std::error_code ec;
    // A file that exists but fails the check is an error and is not replaced by a new key.
    if (fs::exists(path, ec)) {
        return readKey(path, error);
    }
    fs::create_directories(folder, ec);
    auto pair = StoreSignature::generateKeyPair(error);
    if (!pair) {
        return std::nullopt;
    }
    // Made under a temporary name and linked into place, so a second process starting at the same
    // time either makes the key or reads the whole of the other's.
    const std::string temporary = path + ".tmp." + std::to_string(getpid());
    // Mode 0600 keeps the private key from other users from the moment the file exists.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "cannot create " + temporary + ": " + std::strerror(errno);
        return std::nullopt;
    }
    const std::string& pem = pair->privateKeyPem;
    // The bytes must be complete and flushed before the link makes them visible under the final
    // name.
    const bool written =
        ::write(fd, pem.data(), pem.size()) == static_cast<ssize_t>(pem.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // link fails if the name is taken, where rename would overwrite the other process's key.
    const bool linked = written && ::link(temporary.c_str(), path.c_str()) == 0;
    // Saved at once because unlink may change errno.
    const int linkErrno = errno;
    ::unlink(temporary.c_str());
    if (!linked) {
        // Another process won the race, so its key is used and the pair made here is dropped.
        if (written && linkErrno == EEXIST) {
            return readKey(path, error);
        }
        *error = "cannot write " + path + ": " + std::strerror(linkErrno);
        return std::nullopt;
    }
    return pem;
}

} // namespace vexbolt::server
