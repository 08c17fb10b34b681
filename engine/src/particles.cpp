/*
 * Reads a particle effect from a property list and runs it as a node. parseParticleConfig checks
 * the values and fills a ParticleConfig, from which the emitter takes its sprite frame and
 * settings. Each update ages and moves the living particles, drops the dead, then emits new ones
 * at the configured rate until the duration runs out; draw turns what is left into textured quads.
 * Particle positions are in the emitter's own space, so moving the node moves the particles
 * already in flight.
 */
#include "engine/particles.h"

#include <cmath>
#include <numbers>

#include "engine/files.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "plist.h"

namespace engine {
namespace {

// A missing key is not an error: out keeps the default it came with. False means that the key is
// there but holds something other than a finite number.
bool readNumber(const plist::Value& root, const char* key, float& out) {
    const plist::Value* v = root.find(key);
    if (v == nullptr) {
        return true;
    }
    if (!v->isNumber() || !std::isfinite(v->number())) {
        return false;
    }
    out = static_cast<float>(v->number());
    return true;
}

// Channels may be left out one by one, each keeping its default. A failure can leave earlier
// channels already written, which does no harm because the caller then discards its whole config.
bool readColor(const plist::Value& root, const char* key, float out[4]) {
    const plist::Value* v = root.find(key);
    if (v == nullptr) {
        return true;
    }
    if (v->type != plist::Value::Type::Dict) {
        return false;
    }
    const char* channels[4] = {"r", "g", "b", "a"};
    for (int i = 0; i < 4; ++i) {
        if (!readNumber(*v, channels[i], out[i])) {
            return false;
        }
        out[i] = std::clamp(out[i], 0.0f, 1.0f);
    }
    return true;
}

uint8_t channel(float value) {
    // Rounds to the nearest step instead of cutting off: 0.5 gives 127.5 and so 128.
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
}

} // namespace

// Works on a local config and assigns out only at the end, so a failed parse leaves the caller's
// config untouched. Each failure logs one line with the source name.
bool parseParticleConfig(std::string_view xml, std::string_view sourceName, ParticleConfig& out) {
    std::string source(sourceName);
    std::string error;
    std::optional<plist::Value> root = plist::parse(xml, error);
    if (!root || root->type != plist::Value::Type::Dict) {
        logError("particles: " + source + ": " + (root ? std::string("root is not a dictionary") : error));
        return false;
    }
    ParticleConfig config;
    const plist::Value* frame = root->find("frame");
    if (frame == nullptr || frame->type != plist::Value::Type::String || frame->text.empty()) {
        logError("particles: " + source + ": no frame name");
        return false;
    }
    config.frameName = frame->text;
    // Read as a float like the other numbers, then range-checked before it goes back to int; a
    // fraction is cut off, so 12.7 becomes 12.
    float total = static_cast<float>(config.totalParticles);
    float gx = 0, gy = 0, px = 0, py = 0;
    // The chain stops at the first bad value. The defaults of ParticleConfig stand in for keys
    // that are absent.
    bool ok =
        readNumber(*root, "duration", config.duration) &&
        readNumber(*root, "emissionRate", config.emissionRate) &&
        readNumber(*root, "totalParticles", total) && readNumber(*root, "life", config.life) &&
        readNumber(*root, "lifeVariance", config.lifeVariance) && readNumber(*root, "speed", config.speed) &&
        readNumber(*root, "speedVariance", config.speedVariance) &&
        readNumber(*root, "angle", config.angle) &&
        readNumber(*root, "angleVariance", config.angleVariance) && readNumber(*root, "gravityX", gx) &&
        readNumber(*root, "gravityY", gy) && readNumber(*root, "positionVarianceX", px) &&
        readNumber(*root, "positionVarianceY", py) && readNumber(*root, "startSize", config.startSize) &&
        readNumber(*root, "startSizeVariance", config.startSizeVariance) &&
        readNumber(*root, "endSize", config.endSize) &&
        readNumber(*root, "endSizeVariance", config.endSizeVariance) &&
        readColor(*root, "startColor", config.startColor) &&
        readColor(*root, "startColorVariance", config.startColorVariance) &&
        readColor(*root, "endColor", config.endColor);
    if (const plist::Value* additive = root->find("additive")) {
        ok = ok && additive->type == plist::Value::Type::Bool;
        config.additive = additive->boolean;
    }
    // A life of zero or less is refused, while an emissionRate of 0 is allowed: update then
    // derives the rate from totalParticles.
    if (!ok || total < 1 || total > 10000 || config.life <= 0 || config.emissionRate < 0) {
        logError("particles: " + source + ": bad value");
        return false;
    }
    config.totalParticles = static_cast<int>(total);
    config.gravity = {gx, gy};
    // vary spreads to both sides of the base, so the sign of a variance carries no meaning and is
    // dropped.
    config.positionVariance = {std::fabs(px), std::fabs(py)};
    out = config;
    return true;
}

ParticleEmitter* ParticleEmitter::create(std::string_view file) {
    std::optional<std::string> xml = Files::instance().readText(file);
    if (!xml) {
        logError("particles: no file " + std::string(file));
        return nullptr;
    }
    ParticleConfig config;
    if (!parseParticleConfig(*xml, file, config)) {
        return nullptr;
    }
    return createWithConfig(config);
}

ParticleEmitter* ParticleEmitter::createWithConfig(const ParticleConfig& config) {
    ParticleEmitter* emitter = new ParticleEmitter();
    return createWithInit(emitter, emitter->initWithConfig(config));
}

bool ParticleEmitter::initWithConfig(const ParticleConfig& config) {
    // The frame is looked up once, here; without it init fails before any state is set.
    frame_ = Atlases::instance().getFrame(config.frameName);
    if (!frame_) {
        return false;
    }
    config_ = config;
    resetSystem();
    return true;
}

// Starts the effect over: living particles vanish at once and emission begins again from time
// zero, even after the duration had run out.
void ParticleEmitter::resetSystem() {
    particles_.clear();
    elapsed_ = 0;
    emitCarry_ = 0;
    active_ = true;
}

void ParticleEmitter::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

// Picks evenly around the base: 10 with a variance of 3 gives values from 7 to 13. Without a
// variance no random number is drawn, so such settings do not advance the generator.
float ParticleEmitter::vary(float base, float variance) {
    if (variance == 0) {
        return base;
    }
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    return base + variance * unit(random_);
}

void ParticleEmitter::emit() {
    Particle p;
    // The floor keeps the life above zero when the variance exceeds the base, since draw divides
    // the age by it.
    p.life = std::max(0.001f, vary(config_.life, config_.lifeVariance));
    p.age = 0;
    // Angles are configured in degrees, from the x axis towards the y axis: 90 at speed 100 gives
    // a velocity of (0, 100).
    float angle = vary(config_.angle, config_.angleVariance) * std::numbers::pi_v<float> / 180.0f;
    float speed = vary(config_.speed, config_.speedVariance);
    p.position = {vary(0, config_.positionVariance.x), vary(0, config_.positionVariance.y)};
    p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
    p.startSize = std::max(0.0f, vary(config_.startSize, config_.startSizeVariance));
    p.endSize = std::max(0.0f, vary(config_.endSize, config_.endSizeVariance));
    for (int i = 0; i < 4; ++i) {
        p.start[i] = std::clamp(vary(config_.startColor[i], config_.startColorVariance[i]), 0.0f, 1.0f);
        // Only the start colour varies; particles of one emitter all fade towards the same end
        // colour.
        p.end[i] = config_.endColor[i];
    }
    particles_.push_back(p);
}

void ParticleEmitter::update(float dt) {
    // Tested before the dead are dropped, so the frame in which the last particle disappears is
    // marked as changed too.
    if (active_ || !particles_.empty()) {
        markChanged();
    }
    // Age and move the living particles; drop the dead.
    for (Particle& p : particles_) {
        p.age += dt;
        // The velocity changes first and the position uses the new value: from rest, gravity -100
        // and dt 0.1 give a velocity of -10 and a move of -1.
        p.velocity = p.velocity + config_.gravity * dt;
        p.position = p.position + p.velocity * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });

    if (active_) {
        float rate = config_.emissionRate;
        // With no rate given, the full count is spread over the duration, or over one particle
        // life when the duration is not positive. 100 particles with a life of 2 give 50 a second,
        // which keeps about 100 alive.
        if (rate <= 0) {
            rate = config_.duration > 0 ? config_.totalParticles / config_.duration
                                        : config_.totalParticles / std::max(config_.life, 0.001f);
        }
        float window = dt;
        // Counts only the part of this step that lies within the duration: with duration 1,
        // elapsed 0.95 and dt 0.1, the window is 0.05. A negative duration emits without end.
        if (config_.duration >= 0 && elapsed_ + dt > config_.duration) {
            window = std::max(0.0f, config_.duration - elapsed_);
        }
        // The carry holds fractions of a particle between frames. At 100 a second a step of 0.016
        // adds 1.6: one particle now, 0.6 kept for the next step.
        emitCarry_ += rate * window;
        while (emitCarry_ >= 1 && particles_.size() < static_cast<size_t>(config_.totalParticles)) {
            emit();
            emitCarry_ -= 1;
        }
        if (particles_.size() >= static_cast<size_t>(config_.totalParticles)) {
            // While the emitter is full the carry would pile up and burst out once places free up,
            // so at most one particle is saved.
            emitCarry_ = std::min(emitCarry_, 1.0f);
        }
        elapsed_ += dt;
        if (config_.duration >= 0 && elapsed_ >= config_.duration) {
            active_ = false;
        }
    }
    // An emitter that has stopped stays in the tree until its last particle has died, so the
    // effect is not cut short.
    if (!active_ && particles_.empty() && autoRemove_ && getParent() != nullptr) {
        // Stay alive until the end of the frame: the scheduler is still calling us.
        retain();
        autorelease();
        unscheduleUpdate();
        removeFromParent();
    }
}

void ParticleEmitter::draw(Renderer& renderer, const DrawState& state) {
    if (particles_.empty() || !frame_) {
        return;
    }
    Texture* texture = frame_->getTexture();
    const Rect& r = frame_->getRect();
    float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
    // Texture coordinates are fractions of the whole texture, as the frame may be just one part of
    // it.
    float u0 = r.minX() / tw, u1 = r.maxX() / tw, v0 = r.minY() / th, v1 = r.maxY() / th;
    vertices_.clear();
    indices_.clear();
    // At most 16383 quads fit 16-bit indices; more are drawn in further calls.
    auto flush = [&]() {
        if (!indices_.empty()) {
            renderer.drawTriangles(texture, vertices_.data(), vertices_.size(), indices_.data(),
                                   indices_.size(), state,
                                   config_.additive ? BlendMode::Additive : BlendMode::Alpha);
        }
        vertices_.clear();
        indices_.clear();
    };
    for (const Particle& p : particles_) {
        // One fraction of the life spent drives both size and colour: sizes 10 to 20 at t = 0.5
        // give 15, so half is 7.5.
        float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
        float half = (p.startSize + (p.endSize - p.startSize) * t) / 2;
        Color4B c{channel(p.start[0] + (p.end[0] - p.start[0]) * t),
                  channel(p.start[1] + (p.end[1] - p.start[1]) * t),
                  channel(p.start[2] + (p.end[2] - p.start[2]) * t),
                  channel(p.start[3] + (p.end[3] - p.start[3]) * t)};
        // After 16383 quads there are 65532 vertices, and four more would exceed 65535, so the
        // batch goes out first and base starts again at 0.
        if (vertices_.size() + 4 > 65535) {
            flush();
        }
        auto base = static_cast<uint16_t>(vertices_.size());
        // The lower corners take v1, the bottom edge of the frame, because y grows upwards here
        // while v grows downwards in the image.
        vertices_.push_back({{p.position.x - half, p.position.y - half}, {u0, v1}, c});
        vertices_.push_back({{p.position.x + half, p.position.y - half}, {u1, v1}, c});
        vertices_.push_back({{p.position.x + half, p.position.y + half}, {u1, v0}, c});
        vertices_.push_back({{p.position.x - half, p.position.y + half}, {u0, v0}, c});
        // Two triangles sharing the diagonal from corner 0 to corner 2.
        for (uint16_t k : {0, 1, 2, 0, 2, 3}) {
            indices_.push_back(static_cast<uint16_t>(base + k));
        }
    }
    flush();
}

} // namespace engine
