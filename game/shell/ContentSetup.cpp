#include "shell/ContentSetup.h"

#include "engine/atlas.h"
#include "engine/files.h"
#include "engine/log.h"

namespace vexbolt {

bool enterGameContent(const std::string& packagesDir) {
    engine::Files::instance().setSearchPaths({"img", "fonts", packagesDir + "/res", packagesDir + "/models",
                                              packagesDir + "/sound", packagesDir + "/objects"});
    engine::Atlases& atlases = engine::Atlases::instance();
    bool allLoaded = true;
    for (const char* atlas : kGameAtlases) {
        if (!atlases.isLoaded(atlas) && !atlases.addFile(atlas)) {
            engine::logWarning(std::string("content: atlas ") + atlas + " did not load");
            allLoaded = false;
        }
    }
    return allLoaded;
}

} // namespace vexbolt
