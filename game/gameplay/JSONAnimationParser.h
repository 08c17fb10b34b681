#pragma once

#include <rapidjson/document.h>

#include "engine/animation.h"
#include "engine/value.h"

namespace vexbolt {

// Turns one animation of an object definition into a dictionary, and that
// dictionary into a playable frame animation.
class JSONAnimationParser {
public:
    // Null for a null value; otherwise an autoreleased dictionary {"delay": FloatBox
    // (the value's "delay", 0 when missing or not a number), "frames": Array of
    // StringBox (the string entries of the value's "frames")}.
    static engine::Dictionary* dictionaryFromJSONValue(const rapidjson::Value* value);
    // Null for a null dictionary; otherwise an autoreleased frame animation of the
    // named frames found among the loaded atlases (missing ones are left out),
    // each shown for "delay" seconds.
    static engine::FrameAnimation* animationFromDictionary(engine::Dictionary* dictionary);
};

} // namespace vexbolt
