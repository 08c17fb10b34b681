#pragma once

#include <string>

namespace engine {
class Scene;
}

namespace vexbolt::desktop {

// `--scene gallery`: the built art set for review. It points the search paths at the staged packages
// in `packagesDir` and the resource root, loads the five atlases and shows, one page at a time on a fixed
// clock, every frame of every atlas at game scale with its name, the nine-slice panels stretched, a mock-up
// of the play screen, and every skeleton cycling its animations. The page schedule is logged at start, so
// `--screenshot FILE@SECONDS` can pick each page.
engine::Scene* createArtGallery(const std::string& packagesDir);

} // namespace vexbolt::desktop
