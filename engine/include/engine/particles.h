#pragma once

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/atlas.h"
#include "engine/node.h"
#include "engine/renderer.h"

namespace engine {

// What a particle file describes. Angles are degrees counter-clockwise from
// +x; speeds and gravity in points per second; sizes in points; colours 0..1.
struct ParticleConfig {
    std::string frameName;
    float duration = -1;     // seconds of emission; -1: for ever
    float emissionRate = 0;  // particles a second; 0: totalParticles spread over duration
    int totalParticles = 50; // most alive at once
    float life = 1, lifeVariance = 0;
    float speed = 100, speedVariance = 0;
    float angle = 90, angleVariance = 0;
    Vec2 gravity;
    Vec2 positionVariance; // particles are born within ± this of the emitter
    float startSize = 16, startSizeVariance = 0;
    float endSize = 16, endSizeVariance = 0;
    float startColor[4] = {1, 1, 1, 1};
    float startColorVariance[4] = {0, 0, 0, 0};
    float endColor[4] = {1, 1, 1, 0};
    bool additive = false;
};

// Parses our particle plist: a root dictionary with the keys of ParticleConfig
// (frame, duration, emissionRate, totalParticles, life, lifeVariance, speed,
// speedVariance, angle, angleVariance, gravityX, gravityY, positionVarianceX,
// positionVarianceY, startSize,
// startSizeVariance, endSize, endSizeVariance, startColor/endColor and
// startColorVariance as dictionaries of r, g, b, a, additive). False and one log
// line when malformed.
bool parseParticleConfig(std::string_view xml, std::string_view sourceName, ParticleConfig& out);

// Emits particles from its position. Particles live in the emitter's space.
// With a finite duration the emitter stops emitting after it and, once its last
// particle dies, removes itself from its parent (unless told not to).
class ParticleEmitter : public Node {
public:
    // From a particle file (resolved through `Files`); null when missing or malformed.
    static ParticleEmitter* create(std::string_view file);
    static ParticleEmitter* createWithConfig(const ParticleConfig& config);

    bool initWithConfig(const ParticleConfig& config);
    void setAutoRemoveOnFinish(bool remove) { autoRemove_ = remove; }
    void setSeed(unsigned seed) { random_.seed(seed); }
    void stopSystem() { active_ = false; }
    void resetSystem();
    bool isActive() const { return active_; }
    size_t getParticleCount() const { return particles_.size(); }
    const ParticleConfig& getConfig() const { return config_; }

    void onEnter() override;
    void update(float dt) override;
    void draw(Renderer& renderer, const DrawState& state) override;

protected:
    ParticleEmitter() = default;

private:
    struct Particle {
        Vec2 position, velocity;
        float life, age;
        float startSize, endSize;
        float start[4], end[4];
    };
    void emit();
    float vary(float base, float variance);

    ParticleConfig config_;
    RefPtr<SpriteFrame> frame_;
    std::vector<Particle> particles_;
    std::mt19937 random_{12345};
    float elapsed_ = 0;
    float emitCarry_ = 0;
    bool active_ = true;
    bool autoRemove_ = true;
    std::vector<Vertex> vertices_;
    std::vector<uint16_t> indices_;
};

} // namespace engine
