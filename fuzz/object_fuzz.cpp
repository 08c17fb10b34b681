// Frame-animation object files ("<object>.json"): the definition reader and the animations built
// from it.
#include <string>

#include "Services.h"
#include "engine/ref.h"
#include "fuzz_support.h"
#include "gameplay/ObjectManager.h"

using namespace vexbolt;

// Writes each input as Fuzzed.json, then loads it by object name through the shared ObjectManager.
// The objects slot is reset before the load, so the manager does not carry over from an earlier
// input, and again at the end. Animation lookups, including one with an empty name, run only after
// a successful load.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUp();
    engine::AutoreleasePool::Scope pool;
    fuzz::writeFile(fuzz::scratchDir() + "Fuzzed.json", fuzz::text(data, size));
    Services::current().slots.objects.reset();
    ObjectManager* objects = ObjectManager::sharedManager();
    if (objects->loadObject("Fuzzed")) {
        objects->startSpriteFrameNameForObject("Fuzzed");
        for (const char* animation : {"run", "idle", "explode", ""}) {
            objects->startFrameForAnim(animation, "Fuzzed");
            objects->animationByName(animation, "Fuzzed");
        }
    }
    Services::current().slots.objects.reset();
    return 0;
}
