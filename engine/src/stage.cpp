/*
 * Runs the main loop's per-frame work and owns the running scene. step carries out queued
 * functions, timers, actions and the scene transition, then renders and drains the autorelease
 * pool. A scene change either happens at once or waits in pending_ until the middle of a fade. One
 * dirty flag, shared by the whole program, tells whether a new picture is needed. The main-thread
 * queue has its own lock, so other threads can add to it.
 */
#include "engine/stage.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/node.h"

namespace engine {
namespace {

// Main thread only, like the scene graph it describes.
bool gFrameDirty = true;

} // namespace

void markFrameDirty() {
    gFrameDirty = true;
}

bool Stage::needsRedraw() const {
    return gFrameDirty;
}

void Stage::markDirty() {
    gFrameDirty = true;
}

// Clears every mark made so far, so a change that the drawn picture does not show must be marked
// again after this call.
void Stage::markDrawn() {
    gFrameDirty = false;
    ++framesDrawn_;
}

Stage& Stage::instance() {
    // Never destroyed: nodes released during process exit still reach it.
    static Stage* stage = new Stage();
    return *stage;
}

Stage::Stage() = default;

void Stage::resetForTesting() {
    Stage& stage = instance();
    if (stage.running_) {
        RefPtr<Scene> old = stage.running_;
        // running_ is emptied before onExit, so code called from there finds no running scene; old
        // keeps the scene alive until cleanup is done.
        stage.running_.reset();
        if (old->isRunning()) {
            old->onExit();
        }
        old->cleanup();
    }
    stage.pending_.reset();
    stage.fadeTotal_ = 0;
    stage.fadeElapsed_ = 0;
    stage.swapped_ = false;
    stage.quit_ = false;
    stage.animating_ = true;
    stage.totalTime_ = 0;
    stage.frames_ = 0;
    stage.framesDrawn_ = 0;
    gFrameDirty = true;
    stage.render_ = nullptr;
    {
        std::lock_guard<std::mutex> lock(stage.queueMutex_);
        stage.queue_.clear();
    }
    stage.scheduler_.resetForTesting();
    stage.actions_.resetForTesting();
    stage.input_.resetForTesting();
    stage.setFrameSize(Size{640, kDesignHeight}); // as a new stage starts
    AutoreleasePool::drain();
}

// Keeps the design height fixed and lets the width follow the frame's shape: 750x1334 at height
// 1136 gives 638.7, rounded up to 639. A frame without area gets the 640:1136 shape.
Size Stage::designSizeForFrame(Size pixels, float designHeight) {
    if (pixels.width <= 0 || pixels.height <= 0) {
        return {designHeight * 640.0f / 1136.0f, designHeight};
    }
    // Width in design units, rounded up; the small tolerance keeps exact
    // ratios (1080x1920 -> 639) from rounding up through float error.
    double width = static_cast<double>(pixels.width) * designHeight / pixels.height;
    return {static_cast<float>(std::ceil(width - 1e-6)), designHeight};
}

// Does not lay out any scene again; resizeFrame does that.
void Stage::setFrameSize(Size pixels) {
    markDirty();
    frameSize_ = pixels;
    designSize_ = designSizeForFrame(pixels);
}

void Stage::resizeFrame(Size pixels) {
    markDirty();
    frameSize_ = pixels;
    const Size design = frameDesignSize();
    // With the same design size only the pixel scale has changed, so the scenes' layouts still
    // hold.
    if (design == designSize_) {
        return;
    }
    designSize_ = design;
    // Held: a rule may replace the scene.
    for (RefPtr<Scene> scene : {running_, pending_}) {
        if (scene) {
            scene->relayout();
        }
    }
}

AffineTransform Stage::designToFrame() const {
    const Size frame = frameDesignSize();
    if (frame == designSize_ || designSize_.width <= 0 || designSize_.height <= 0) {
        return AffineTransform::identity();
    }
    // Shrinks to fit but never enlarges, then centres the rest. A 640x1136 design in an 800x1136
    // design-unit frame keeps scale 1 and moves 80 to the right.
    const float scale =
        std::min(1.0f, std::min(frame.width / designSize_.width, frame.height / designSize_.height));
    AffineTransform fit;
    fit.a = fit.d = scale;
    fit.tx = 0.5f * (frame.width - scale * designSize_.width);
    fit.ty = 0.5f * (frame.height - scale * designSize_.height);
    return fit;
}

float Stage::getContentScale() const {
    return designSize_.height > 0 ? frameSize_.height / designSize_.height : 1;
}

void Stage::runWithScene(Scene* scene) {
    assert(scene != nullptr && "Stage::runWithScene: scene must not be null");
    assert(!running_ && "Stage::runWithScene: a scene is already running; use replaceScene");
    setRunning(scene);
}

// The new scene is already in running_ when the old one gets onExit, and the old one has been
// cleaned up before the new one enters.
void Stage::setRunning(Scene* scene) {
    markDirty();
    RefPtr<Scene> old = running_;
    running_ = scene;
    if (old) {
        if (old->isRunning()) {
            old->onExit();
        }
        old->cleanup();
    }
    if (running_ && !running_->isRunning()) {
        running_->onEnter();
    }
}

void Stage::replaceScene(Scene* scene, float fadeSeconds) {
    assert(scene != nullptr && "Stage::replaceScene: scene must not be null");
    if (!running_ || fadeSeconds <= 0) {
        // An immediate change also cancels a fade under way, so its waiting scene is dropped and
        // the input it disabled comes back.
        pending_.reset();
        fadeTotal_ = 0;
        setRunning(scene);
        input_.setEnabled(true);
        return;
    }
    // Called again during a fade, this replaces the waiting scene and starts the fade over from
    // zero.
    pending_ = scene;
    fadeTotal_ = fadeSeconds;
    fadeElapsed_ = 0;
    swapped_ = false;
    input_.setEnabled(false);
}

void Stage::advanceTransition(double dt) {
    if (fadeTotal_ <= 0) {
        return;
    }
    fadeElapsed_ += dt;
    markDirty();
    // A long dt can pass both the middle and the end in one call; the swap still comes first.
    if (!swapped_ && fadeElapsed_ >= fadeTotal_ / 2) {
        swapped_ = true;
        RefPtr<Scene> next = pending_;
        // Emptied before setRunning, because the new scene's onEnter may call replaceScene and
        // fill pending_ again.
        pending_.reset();
        setRunning(next);
    }
    if (fadeElapsed_ >= fadeTotal_) {
        fadeTotal_ = 0;
        fadeElapsed_ = 0;
        input_.setEnabled(true);
    }
}

float Stage::getFadeAlpha() const {
    if (fadeTotal_ <= 0) {
        return 0;
    }
    // Rises to 1 at the middle, where the scenes swap unseen, then falls. For a fade of 1 second,
    // 0.25 gives 0.5, 0.5 gives 1 and 0.75 gives 0.5.
    double half = fadeTotal_ / 2;
    double alpha = fadeElapsed_ < half ? fadeElapsed_ / half : (fadeTotal_ - fadeElapsed_) / half;
    return static_cast<float>(std::clamp(alpha, 0.0, 1.0));
}

// Once quit_ is set, step does nothing more, so the pool is drained here for the last time.
void Stage::end() {
    quit_ = true;
    if (running_) {
        RefPtr<Scene> old = running_;
        running_.reset();
        if (old->isRunning()) {
            old->onExit();
        }
        old->cleanup();
    }
    pending_.reset();
    AutoreleasePool::drain();
}

void Stage::performInMainThread(std::function<void()> function) {
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.push_back(std::move(function));
}

void Stage::runMainThreadQueue() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // Taking the whole list lets the functions run without the lock. One that calls
        // performInMainThread does not deadlock, and its function waits for the next step.
        batch.swap(queue_);
    }
    for (auto& function : batch) {
        function();
    }
}

void Stage::step(float dt) {
    if (!animating_ || quit_) {
        return;
    }
    if (dt < 0) {
        dt = 0;
    }
    runMainThreadQueue();
    scheduler_.tick(dt);
    actions_.tick(dt);
    advanceTransition(dt);
    totalTime_ += dt;
    ++frames_;
    if (render_) {
        render_();
    }
    // Comes last, so objects autoreleased during this step stay alive through rendering.
    AutoreleasePool::drain();
}

} // namespace engine
