#include "gameplay/GameLayerArt.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "engine/files.h"
#include "engine/log.h"
#include "engine/texture.h"

namespace vexbolt::gameart {

engine::SpriteFrame* frame(std::string_view name) {
    if (engine::SpriteFrame* found = engine::Atlases::instance().findFrame(name)) {
        return found;
    }
    static std::set<std::string, std::less<>> reported;
    // The second member of insert's result is true the first time a name goes in, which limits the
    // warning to one per name.
    if (reported.insert(std::string(name)).second) {
        engine::logWarning("play screen: no sprite frame \"" + std::string(name) + "\"; drawn empty");
    }
    // 32 * 32 pixels at four bytes make 4096 zero bytes, so the picture is fully transparent. A
    // fresh one is built on each miss, and a failed texture gives the caller null.
    engine::Texture* blank = engine::Texture::create(32, 32, std::vector<uint8_t>(32 * 32 * 4, 0));
    if (blank == nullptr) {
        return nullptr;
    }
    return engine::SpriteFrame::createWithTexture(blank);
}

engine::Button* button(std::string_view normal, std::string_view pressed, std::string_view disabled) {
    // Empty names must not reach frame(), which would log them and hand back a blank picture
    // instead of null.
    return engine::Button::createWithFrames(frame(normal), pressed.empty() ? nullptr : frame(pressed),
                                            disabled.empty() ? nullptr : frame(disabled));
}

engine::NineSliceSprite* nineSlice(std::string_view name) {
    return engine::NineSliceSprite::createWithFrame(frame(name));
}

engine::Sprite* sprite(std::string_view name) {
    return engine::Sprite::createWithFrame(frame(name));
}

engine::Label* label(const std::string& text, std::string_view font, float size, float wrapWidth,
                     engine::TextAlign align) {
    if (engine::Label* made = engine::Label::createWithTTF(text, font, size, wrapWidth, align)) {
        return made;
    }
    engine::Label* fallback = engine::Label::createWithSystemFont(text, size);
    if (fallback != nullptr) {
        fallback->setWrapWidth(wrapWidth);
        fallback->setAlignment(align);
    }
    return fallback;
}

engine::ParticleEmitter* particles(const std::string& file) {
    // An empty optional records a file that failed, so a failure is cached just like a success.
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
