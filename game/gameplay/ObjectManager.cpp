/*
 * Loads an object's JSON definition when it is first asked about and answers from four
 * dictionaries. The lookups go through loadObject, which splits the file into start frame, plist
 * name and raw animation definitions. A definition becomes a playable animation when
 * animationByName first wants it, and the result is kept under the same key. The start frame entry
 * doubles as the mark that an object is loaded.
 */
#include "gameplay/ObjectManager.h"
#include "engine/json_depth.h"

#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "Services.h"
#include "engine/files.h"
#include "gameplay/JSONAnimationParser.h"

namespace vexbolt {

using engine::Array;
using engine::Dictionary;
using engine::FrameAnimation;
using engine::StringBox;

namespace {

// Both names must be non-null, as a std::string cannot be built from null; the callers check
// first. Object "hero" with animation "run" gives "hero_run".
std::string animationKey(const char* object, const char* animation) {
    return std::string(object) + "_" + animation;
}

// The returned pointer refers to text held by the box, so use it while the dictionary keeps that
// box.
const char* textOf(Dictionary* dictionary, std::string_view key) {
    auto* box = dictionary->objectForKey<StringBox>(key);
    return box != nullptr ? box->value().c_str() : nullptr;
}

} // namespace

ObjectManager& Services::objects() {
    return slots.objects.orEmplace();
}

ObjectManager* ObjectManager::sharedManager() {
    return &Services::current().objects();
}

ObjectManager::ObjectManager()
    : animations_(Dictionary::create()), startFrames_(Dictionary::create()), plists_(Dictionary::create()),
      definitions_(Dictionary::create()) {
    preloadObjectsByFile(nullptr);
}

ObjectManager::~ObjectManager() = default;

bool ObjectManager::loadObject(const char* object) {
    if (object == nullptr) {
        return false;
    }
    if (startFrames_->contains(object)) {
        return true;
    }
    engine::Files& files = engine::Files::instance();
    std::string path = files.fullPathForFilename(std::string(object) + ".json");
    if (path.empty()) {
        return false;
    }
    std::optional<std::string> text = files.readText(path);
    if (!text) {
        return false;
    }
    // Depth is checked before parsing because RapidJSON's default parser recurses into nested
    // values, and very deep text could use up the stack.
    if (!engine::jsonDepthWithin(*text)) {
        return false;
    }
    rapidjson::Document document;
    document.Parse(text->data(), text->size());
    // FindMember below needs an object, so a root that is an array or a plain value is refused
    // here.
    if (document.HasParseError() || !document.IsObject()) {
        return false;
    }
    const rapidjson::Value& root = document;

    auto plist = root.FindMember("plist");
    if (plist != root.MemberEnd() && plist->value.IsString()) {
        plists_->setObject(object, StringBox::create(plist->value.GetString()));
    }
    auto startFrame = root.FindMember("startFrame");
    if (startFrame != root.MemberEnd() && startFrame->value.IsString()) {
        startFrames_->setObject(object, StringBox::create(startFrame->value.GetString()));
    }
    auto animate = root.FindMember("animate");
    if (animate != root.MemberEnd() && animate->value.IsArray()) {
        for (const rapidjson::Value& element : animate->value.GetArray()) {
            if (!element.IsObject()) {
                continue;
            }
            auto name = element.FindMember("name");
            if (name == element.MemberEnd() || !name->value.IsString()) {
                continue;
            }
            // The whole element is handed over: the converter picks out delay and frames, and the
            // name lives on in the key.
            definitions_->setObject(animationKey(object, name->value.GetString()),
                                    JSONAnimationParser::dictionaryFromJSONValue(&element));
        }
    }
    // True means the file was read and parsed, even if it held no startFrame, plist or animate;
    // callers look up what they need themselves.
    return true;
}

void ObjectManager::preloadObject(Array* objects) {
    if (objects == nullptr) {
        return;
    }
    // Items of another type are skipped, and an object that fails to load does not stop the ones
    // after it.
    for (engine::RefCounted* item : *objects) {
        if (auto* name = dynamic_cast<StringBox*>(item)) {
            loadObject(name->value().c_str());
        }
    }
}

void ObjectManager::preloadObjectsByFile(const char* file) {
    (void)file;
}

FrameAnimation* ObjectManager::animationByName(const char* animation, const char* object) {
    // loadObject also turns away a null object, so the key below is built from two real names.
    if (animation == nullptr || !loadObject(object)) {
        return nullptr;
    }
    std::string key = animationKey(object, animation);
    if (auto* built = animations_->objectForKey<FrameAnimation>(key)) {
        return built;
    }
    auto* definition = definitions_->objectForKey<Dictionary>(key);
    if (definition == nullptr) {
        return nullptr;
    }
    // Frame animations stay on their last frame when they end (engine::Animate).
    FrameAnimation* built = JSONAnimationParser::animationFromDictionary(definition);
    // Frames are looked up among the atlases loaded at this moment and the result is kept, so load
    // the object's sprite sheet before the first call.
    animations_->setObject(key, built);
    return built;
}

const char* ObjectManager::startSpriteFrameNameForObject(const char* object) {
    if (!loadObject(object)) {
        return nullptr;
    }
    return textOf(startFrames_, object);
}

const char* ObjectManager::startFrameForAnim(const char* animation, const char* object) {
    if (animation == nullptr || !loadObject(object) || !startFrames_->contains(object)) {
        return nullptr;
    }
    auto* definition = definitions_->objectForKey<Dictionary>(animationKey(object, animation));
    if (definition == nullptr) {
        return nullptr;
    }
    auto* frames = definition->objectForKey<Array>("frames");
    if (frames == nullptr || frames->empty()) {
        return nullptr;
    }
    auto* first = frames->objectAt<StringBox>(0);
    return first != nullptr ? first->value().c_str() : nullptr;
}

const char* ObjectManager::plistFileForObject(const char* object) {
    if (!loadObject(object)) {
        return nullptr;
    }
    return textOf(plists_, object);
}

} // namespace vexbolt
