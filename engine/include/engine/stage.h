#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "engine/action.h"
#include "engine/geometry.h"
#include "engine/input.h"
#include "engine/node.h"
#include "engine/scheduler.h"

namespace engine {

class Scene;

// Owns the running scene and the frame loop: each `step(dt)` runs the
// main-thread queue, the per-frame updates and timers, the actions, the scene
// transition, the renderer, and then drains the autorelease pool.
class Stage {
public:
    static constexpr float kDesignHeight = 1136.0f;

    static Stage& instance();
    // Test-only: drops the running and pending scenes, every timer, action and listener, the
    // main-thread queue and the clock, and gives the frame its default size again.
    static void resetForTesting();

    // --- display ---
    // Screen size in pixels. The design area keeps the fixed height and takes
    // the width that fills the screen: ceil(width / (height / designHeight)).
    void setFrameSize(Size pixels);
    // The window was resized to `pixels`: the design area takes the frame's shape at once and the
    // running scene, and a scene fading in, are laid out again for it (Node::relayout), so every
    // screen and overlay on them follows the window.
    void resizeFrame(Size pixels);
    // True when the design area has the frame's shape.
    bool isFrameSizeAdopted() const { return designSize_ == frameDesignSize(); }
    // The design size a screen laid out for the frame would have.
    Size frameDesignSize() const { return designSizeForFrame(frameSize_); }
    // Maps the design area into the frame's design space (identity unless a resize waits).
    AffineTransform designToFrame() const;
    Size getFrameSize() const { return frameSize_; }
    Size getDesignSize() const { return designSize_; }
    Size getVisibleSize() const { return designSize_; }
    Vec2 getVisibleOrigin() const { return {0, 0}; }
    // Pixels per design unit.
    float getContentScale() const;
    static Size designSizeForFrame(Size pixels, float designHeight = kDesignHeight);

    // --- scenes ---
    void runWithScene(Scene* scene);
    // Replaces the running scene. With `fadeSeconds` > 0 the old scene fades to
    // black during the first half, then leaves, and the new one enters and
    // fades in during the second half. Touches are ignored during the fade.
    void replaceScene(Scene* scene, float fadeSeconds = 0);
    Scene* getRunningScene() const { return running_.get(); }
    bool isInTransition() const { return pending_.get() != nullptr || fadeTotal_ > 0; }
    // Black overlay opacity of the fade, 0..1 (0 when no transition runs).
    float getFadeAlpha() const;
    // Ends the running scene and stops the loop (`shouldQuit` turns true).
    void end();
    bool shouldQuit() const { return quit_; }

    // --- frame loop ---
    // One frame of `dt` seconds of virtual time.
    void step(float dt);
    void setAnimationInterval(float seconds) { interval_ = seconds; }
    float getAnimationInterval() const { return interval_; }
    // The application going to the background stops the loop; `step` then does
    // nothing until `startAnimation`.
    void stopAnimation() { animating_ = false; }
    void startAnimation() { animating_ = true; }
    bool isAnimating() const { return animating_; }
    double getTotalTime() const { return totalTime_; }
    uint64_t getFrameCount() const { return frames_; }
    // Called at the end of every frame to draw it (set by the backend).
    void setRenderCallback(std::function<void()> render) { render_ = std::move(render); }
    // True when something drawn changed since the last `markDrawn` (see markFrameDirty): a display
    // that draws only then sleeps through a static screen.
    bool needsRedraw() const;
    void markDirty();
    // The frame was drawn: clears the redraw flag and counts the frame.
    void markDrawn();
    uint64_t getFramesDrawn() const { return framesDrawn_; }

    // Runs `function` on the main thread at the start of the next frame. Safe
    // from any thread.
    void performInMainThread(std::function<void()> function);

    Scheduler& getScheduler() { return scheduler_; }
    ActionManager& getActionManager() { return actions_; }
    InputDispatcher& getInput() { return input_; }

private:
    Stage();
    void setRunning(Scene* scene);
    void advanceTransition(double dt);
    void runMainThreadQueue();

    Size frameSize_{640, 1136};
    Size designSize_{640, 1136};
    RefPtr<Scene> running_;
    RefPtr<Scene> pending_;
    double fadeTotal_ = 0;
    double fadeElapsed_ = 0;
    bool swapped_ = false;
    bool quit_ = false;
    bool animating_ = true;
    float interval_ = 1.0f / 60.0f;
    double totalTime_ = 0;
    uint64_t frames_ = 0;
    uint64_t framesDrawn_ = 0;
    std::function<void()> render_;
    std::mutex queueMutex_;
    std::vector<std::function<void()>> queue_;
    Scheduler scheduler_;
    ActionManager actions_;
    InputDispatcher input_;
};

} // namespace engine
