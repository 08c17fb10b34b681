// Particle files: the property-list reader and the emitter built from what it read, run a little.
#include <string>

#include "engine/particles.h"
#include "engine/ref.h"
#include "fuzz_support.h"

using namespace engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vexbolt::fuzz::setUp();
    AutoreleasePool::Scope pool;
    ParticleConfig config;
    if (!parseParticleConfig(vexbolt::fuzz::text(data, size), "fuzz.plist", config)) {
        return 0;
    }
    ParticleEmitter* emitter = ParticleEmitter::createWithConfig(config);
    if (emitter == nullptr) {
        return 0;
    }
    emitter->setSeed(7);
    emitter->resetSystem();
    for (int i = 0; i < 10; ++i) {
        emitter->update(0.1f);
    }
    return 0;
}
