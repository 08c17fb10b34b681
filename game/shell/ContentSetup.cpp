/*
 * Makes the unpacked content packages reachable and loads the atlases drawn from them. Search
 * paths come first, because the atlases are then looked up by bare file name. Prefetching sets the
 * same paths and starts the decoding early but leaves the ready flag alone; entering sets the
 * paths again, raises the flag and finishes the loading. The flag lives in the current services,
 * while the built-in folder is one string for the whole process.
 */
#include "shell/ContentSetup.h"

#include <filesystem>
#include <system_error>

#include "Services.h"
#include "engine/atlas.h"
#include "engine/files.h"
#include "engine/log.h"

namespace vexbolt {
namespace {

std::string& builtIn() {
    static std::string folder;
    return folder;
}

} // namespace

bool isGameContentReady() {
    return Services::current().slots.contentReady;
}

void markGameContentReady() {
    Services::current().slots.contentReady = true;
}

void appendPackageFolders(const std::string& root) {
    engine::Files& files = engine::Files::instance();
    for (const char* folder : kPackageFolders) {
        files.addSearchPath(root + folder);
    }
}

bool hasPackageFolders(const std::string& root) {
    for (const char* folder : kPackageFolders) {
        std::error_code error;
        // With the error_code overload, a missing folder or a failed lookup counts as absent
        // instead of throwing.
        if (!std::filesystem::is_directory(root + folder, error)) {
            return false;
        }
    }
    return true;
}

void setBuiltInPackages(std::string packagesDir) {
    builtIn() = std::move(packagesDir);
}

const std::string& builtInPackages() {
    return builtIn();
}

bool loadGameAtlases() {
    engine::Atlases& atlases = engine::Atlases::instance();
    // The pages decode side by side; the loop below then finds them loaded.
    atlases.addFiles(std::vector<std::string>(std::begin(kGameAtlases), std::end(kGameAtlases)));
    bool allLoaded = true;
    for (const char* atlas : kGameAtlases) {
        if (!atlases.isLoaded(atlas) && !atlases.addFile(atlas)) {
            engine::logWarning(std::string("content: atlas ") + atlas + " did not load");
            allLoaded = false;
        }
    }
    return allLoaded;
}

void prefetchGameContent(const std::string& packagesDir) {
    engine::Files::instance().setSearchPaths({"img", "fonts"});
    appendPackageFolders(packagesDir + "/");
    engine::Atlases::instance().prefetchFiles(
        std::vector<std::string>(std::begin(kGameAtlases), std::end(kGameAtlases)));
}

bool enterGameContent(const std::string& packagesDir) {
    engine::Files::instance().setSearchPaths({"img", "fonts"});
    appendPackageFolders(packagesDir + "/");
    // Set once the paths are in place, whatever the atlases do: the return value alone tells
    // whether they all loaded.
    markGameContentReady();
    return loadGameAtlases();
}

} // namespace vexbolt
