#pragma once

#include "engine/animation.h"
#include "engine/ref.h"
#include "engine/value.h"

namespace vexbolt {

// Reads object definition files ("<object>.json" along the file search paths)
// on demand and caches what it read and the frame animations it built, so each
// definition file is read once. A definition is a JSON object with "plist" (the
// sprite sheet, recorded only), "startFrame" (the resting frame; without it the
// object does not count as loaded) and "animate" (array of {"name", "delay",
// "frames"}). Animations are keyed by object + "_" + animation name.
class ObjectManager {
public:
    // The manager of the current services (Services::objects), created empty on first use.
    static ObjectManager* sharedManager();

    // An empty manager reading definitions through the process-wide file search paths.
    ObjectManager();
    virtual ~ObjectManager();

    // Reads and caches `object`'s definition; true when it is loaded (now or
    // before). False for a null name, a missing file or one that does not parse.
    bool loadObject(const char* object);
    // loadObject for each StringBox of `objects`, in order.
    void preloadObject(engine::Array* objects);
    // Does nothing: every object is read on demand.
    void preloadObjectsByFile(const char* file);

    // The built animation (cached after its first use), or null when the object
    // or the animation is unknown. The animation stays on its last frame when it ends.
    engine::FrameAnimation* animationByName(const char* animation, const char* object);
    // After loadObject: the object's start frame name, or null. Valid while the manager lives.
    const char* startSpriteFrameNameForObject(const char* object);
    // After loadObject: the first frame name of the animation, or null when the
    // object is not loaded, the animation is unknown or has no frames.
    const char* startFrameForAnim(const char* animation, const char* object);
    // After loadObject: the object's "plist" value, or null.
    const char* plistFileForObject(const char* object);

private:
    engine::RefPtr<engine::Dictionary> animations_;  // animation key -> FrameAnimation
    engine::RefPtr<engine::Dictionary> startFrames_; // object -> StringBox
    engine::RefPtr<engine::Dictionary> plists_;      // object -> StringBox
    engine::RefPtr<engine::Dictionary> definitions_; // animation key -> {"delay", "frames"}
};

} // namespace vexbolt
