/*
 * Builds a hero from its dictionary form, lets callers spend its health and skill, and writes it
 * back as a dictionary. Numbers travel as decimal strings in both directions, so the dictionary
 * written here has the form the reader expects.
 */
#include "content/HeroModel.h"

#include "content/ContentSchema.h"
#include "content/JSONLoad.h"

namespace vexbolt {

HeroModel::HeroModel() : upgrade_(engine::Array::create()) {}

HeroModel* HeroModel::createFromDictionary(const engine::Dictionary* dict) {
    if (firstFieldProblem(dict, schema::kHero).has_value()) {
        return nullptr;
    }
    auto* hero = new HeroModel();
    // These four lookups are dereferenced without a null test, so the kHero rules must keep them
    // required strings.
    hero->id_ = dict->objectForKey<engine::StringBox>("id")->value();
    hero->name_ = dict->objectForKey<engine::StringBox>("name")->value();
    hero->skill_ = JSONLoad::parseDecimal(dict->objectForKey<engine::StringBox>("skill")->value());
    hero->health_ = JSONLoad::parseDecimal(dict->objectForKey<engine::StringBox>("health")->value());
    if (auto* price = dict->objectForKey<engine::StringBox>("price")) {
        hero->price_ = JSONLoad::parseDecimal(price->value());
    }
    if (auto* steps = dict->objectForKey<engine::Array>("upgrade")) {
        for (const auto& step : *steps) {
            hero->upgrade_->add(step.get());
        }
    }
    if (auto* anim = dict->objectForKey<engine::StringBox>("anim")) {
        hero->anim_ = anim->value();
    }
    return engine::autoreleased(hero);
}

// Spends all of n or nothing: with health 3, asking for 3 leaves 0 and returns true, asking for 4
// changes nothing.
bool HeroModel::useHealth(int n) {
    if (health_ < n) {
        return false;
    }
    health_ -= n;
    return true;
}

bool HeroModel::useSkill(int n) {
    if (skill_ < n) {
        return false;
    }
    skill_ -= n;
    return true;
}

// Price, upgrade steps and anim are left out, so a hero rebuilt from this dictionary has none of
// them set.
engine::Dictionary* HeroModel::getDictionaryFromModel() const {
    engine::Dictionary* dict = engine::Dictionary::create();
    dict->setObject("id", engine::StringBox::create(id_));
    dict->setObject("name", engine::StringBox::create(name_));
    dict->setObject("skill", engine::StringBox::create(std::to_string(skill_)));
    dict->setObject("health", engine::StringBox::create(std::to_string(health_)));
    return dict;
}

} // namespace vexbolt
