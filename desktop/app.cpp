#include "app.h"

#include <cmath>
#include <cstdio>

#include "engine/files.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/settings.h"
#include "engine/stage.h"
#include "host.h"

namespace vexbolt::desktop {
namespace {

void setUpFiles(const Options& options) {
    engine::Files& files = engine::Files::instance();
    files.setResourceRoot(VEXBOLT_RESOURCE_DIR);
    if (!options.dataDir.empty()) {
        files.setWritablePath(options.dataDir);
    }
}

// Runs frames of 1/fps virtual seconds until the time is up or the game quits.
int runHeadless(const Options& options) {
    engine::Stage& stage = engine::Stage::instance();
    const double dt = 1.0 / options.fps;
    stage.setAnimationInterval(static_cast<float>(dt));
    const long long frames =
        options.seconds < 0 ? -1 : static_cast<long long>(std::llround(options.seconds * options.fps));
    for (long long frame = 0; (frames < 0 || frame < frames) && !stage.shouldQuit(); ++frame) {
        stage.step(static_cast<float>(dt));
    }
    return 0;
}

} // namespace

int runApp(const Options& options) {
    setUpFiles(options);
    // Answers the game's native bridge messages for the whole run.
    DesktopHost host(HostOptions{.noVideo = options.noVideo});
    host.install();
    engine::Stage& stage = engine::Stage::instance();
    {
        engine::AutoreleasePool::Scope pool;
        stage.runWithScene(engine::Scene::create());
    }
    if (!options.headless) {
        engine::logError("vexbolt: the desktop window is not available in this build yet; use --headless");
        return 1;
    }
    int code = runHeadless(options);
    engine::SettingsStore::instance().flush();
    stage.end();
    return code;
}

} // namespace vexbolt::desktop
