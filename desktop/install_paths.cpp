/*
 * Finds the resource folder and the packages folder next to it. A folder named by the caller is
 * checked and used alone, with no fallback; otherwise candidates are derived from the executable's
 * location and the first that holds config/game.json wins.
 */
#include "install_paths.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace vexbolt::desktop {
namespace {

namespace fs = std::filesystem;

bool isResourceRoot(const fs::path& dir) {
    // The error code overload does not throw: an unreadable or missing path simply counts as no.
    std::error_code ec;
    return fs::is_regular_file(dir / "config" / "game.json", ec);
}

InstallPaths pathsFor(const fs::path& resources) {
    std::error_code ec;
    // Resolves links, ".." and a trailing slash before the parent is taken. The parent of
    // "x/resources/" would otherwise be "x/resources" itself, and the packages would be sought
    // inside it.
    fs::path root = fs::weakly_canonical(resources, ec);
    if (ec) {
        root = resources;
    }
    return InstallPaths{root.string(), (root.parent_path() / "packages").string()};
}

} // namespace

std::optional<InstallPaths> findInstallPaths(const std::string& resourcesDir, std::string& error) {
    if (!resourcesDir.empty()) {
        if (!isResourceRoot(resourcesDir)) {
            error = "no config/game.json in the resource folder " + resourcesDir;
            return std::nullopt;
        }
        return pathsFor(resourcesDir);
    }
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        error =
            "the program's own path is unknown (" + ec.message() + "); name the resources with --resources";
        return std::nullopt;
    }
    const fs::path bin = exe.parent_path();
    // Order matters: the installed layout is tried before the build tree.
    const std::vector<fs::path> candidates = {bin / VEXBOLT_INSTALLED_RESOURCES, bin / ".." / "resources"};
    for (const fs::path& candidate : candidates) {
        if (isResourceRoot(candidate)) {
            return pathsFor(candidate);
        }
    }
    error = "no resources beside the program (looked in " + candidates[0].lexically_normal().string() +
            " and " + candidates[1].lexically_normal().string() + "); name them with --resources";
    return std::nullopt;
}

} // namespace vexbolt::desktop
