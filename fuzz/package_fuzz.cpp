// Content packages as they are downloaded: the input is the zip file, unpacked into a fresh folder
// as the loading screen unpacks a package (only the package folders, at most 4 MB), then removed.
// A refused archive must leave nothing behind; an accepted one only what it declared.
#include <atomic>
#include <cstdlib>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include "engine/package_unpack.h"
#include "fuzz_support.h"
#include "shell/ContentSetup.h"

using namespace vexbolt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUp();
    const std::string zip = fuzz::scratchDir() + "package.zip";
    const std::string destination = fuzz::scratchDir() + "unpacked/package";
    fuzz::writeFile(zip, fuzz::text(data, size));
    engine::UnpackLimits limits;
    limits.maxTotalBytes = 4u << 20;
    limits.maxEntries = 256;
    limits.allowedFolders.assign(std::begin(kPackageFolders), std::end(kPackageFolders));
    const engine::UnpackResult result = engine::unpackPackage(zip, destination, limits);
    struct stat info {};
    const bool left = ::lstat(destination.c_str(), &info) == 0;
    if (result.ok != left || result.bytesWritten > limits.maxTotalBytes ||
        result.filesWritten > limits.maxEntries || (!result.ok && result.error.empty())) {
        std::abort(); // a refused package left files, or an accepted one broke its limits
    }
    if (!engine::removeTree(fuzz::scratchDir() + "unpacked")) {
        std::abort();
    }
    return 0;
}
