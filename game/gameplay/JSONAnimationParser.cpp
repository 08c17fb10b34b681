/*
 * Turns a JSON animation description into a frame animation in two steps: first into a dictionary
 * with "delay" and "frames", then from that dictionary into the animation. The two keys are the
 * contract between the methods.
 */
#include "gameplay/JSONAnimationParser.h"

namespace vexbolt {

using engine::Array;
using engine::Dictionary;
using engine::FloatBox;
using engine::FrameAnimation;
using engine::StringBox;

// Only a null pointer gives null. A value of the wrong type, or one lacking a member, still gives
// a dictionary with both keys: delay 0 and an empty frame list stand in.
Dictionary* JSONAnimationParser::dictionaryFromJSONValue(const rapidjson::Value* value) {
    if (value == nullptr) {
        return nullptr;
    }
    float delay = 0;
    Array* frames = Array::create();
    if (value->IsObject()) {
        auto delayMember = value->FindMember("delay");
        if (delayMember != value->MemberEnd() && delayMember->value.IsNumber()) {
            delay = static_cast<float>(delayMember->value.GetDouble());
        }
        auto framesMember = value->FindMember("frames");
        if (framesMember != value->MemberEnd() && framesMember->value.IsArray()) {
            for (const rapidjson::Value& frame : framesMember->value.GetArray()) {
                // Entries that are not strings are skipped; the others keep their order.
                if (frame.IsString()) {
                    frames->add(StringBox::create(std::string(frame.GetString(), frame.GetStringLength())));
                }
            }
        }
    }
    Dictionary* dictionary = Dictionary::create();
    dictionary->setObject("delay", FloatBox::create(delay));
    dictionary->setObject("frames", frames);
    return dictionary;
}

FrameAnimation* JSONAnimationParser::animationFromDictionary(Dictionary* dictionary) {
    if (dictionary == nullptr) {
        return nullptr;
    }
    auto* delayBox = dictionary->objectForKey<FloatBox>("delay");
    // One delay serves all frames: with 0.1 and three frames found, each is added with 0.1.
    float delay = delayBox != nullptr ? delayBox->value() : 0.0f;
    FrameAnimation* animation = FrameAnimation::create();
    if (auto* frames = dictionary->objectForKey<Array>("frames")) {
        for (engine::RefCounted* item : *frames) {
            // The array can hold objects of other types, which the cast filters out.
            if (auto* name = dynamic_cast<StringBox*>(item)) {
                // Frames missing from every atlas are left out of the animation.
                animation->addFrameWithName(name->value(), delay);
            }
        }
    }
    return animation;
}

} // namespace vexbolt
