#pragma once

#include <optional>
#include <string>

namespace vexbolt::desktop {

// The program's read-only folders: the resource root (config/game.json, img/, fonts/) and beside
// it the staged content packages the embedded server serves and `--scene home|normal|timeattack`
// opens unpacked.
struct InstallPaths {
    std::string resources;
    std::string packages;
};

// `resourcesDir` when not empty (`--resources DIR`); otherwise found from the executable's own
// folder: `../share/vexbolt/resources` in an installed program, `../resources` in the build tree.
// The packages are the folder "packages" beside the resource root. Empty, with `error` saying where
// it looked, when no folder there holds config/game.json.
std::optional<InstallPaths> findInstallPaths(const std::string& resourcesDir, std::string& error);

} // namespace vexbolt::desktop
