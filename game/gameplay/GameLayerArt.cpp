/*
 * Builds particle emitters from parsed configs kept in a map that lives as long as the program, so
 * repeating an effect costs a lookup and a new emitter instead of a file read.
 */
#include "gameplay/GameLayerArt.h"

#include <map>
#include <optional>

#include "engine/files.h"
#include "engine/log.h"

namespace vexbolt::gameart {

engine::ParticleEmitter* particles(const std::string& file) {
    static std::map<std::string, std::optional<engine::ParticleConfig>> cache;
    auto it = cache.find(file);
    if (it == cache.end()) {
        std::optional<engine::ParticleConfig> config;
        std::optional<std::string> text = engine::Files::instance().readText(file);
        engine::ParticleConfig parsed;
        if (!text) {
            engine::logWarning("play screen: particle file " + file + " not found");
        } else if (engine::parseParticleConfig(*text, file, parsed)) {
            config = parsed;
        }
        // A failed read or parse is stored as an empty optional, which makes the failure itself a
        // cache hit.
        it = cache.emplace(file, config).first;
    }
    if (!it->second) {
        return nullptr;
    }
    engine::ParticleEmitter* emitter = engine::ParticleEmitter::createWithConfig(*it->second);
    if (emitter != nullptr) {
        emitter->setAutoRemoveOnFinish(true);
    }
    return emitter;
}

} // namespace vexbolt::gameart
