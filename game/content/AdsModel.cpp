/*
 * Builds one autoreleased AdsModel from a dictionary, checking the whole record before it reads a
 * field.
 */
#include "content/AdsModel.h"

#include "content/ContentSchema.h"
#include "content/JSONLoad.h"

namespace vexbolt {

AdsModel* AdsModel::createFromDictionary(const engine::Dictionary* dict) {
    // The reads below dereference lookups without a test, which holds only because this refuses a
    // null dictionary and kAdsRules requires all six keys.
    if (firstFieldProblem(dict, schema::kAdsRule).has_value()) {
        return nullptr;
    }
    auto* ad = new AdsModel();
    auto decimal = [dict](const char* key) {
        return JSONLoad::parseDecimal(dict->objectForKey<engine::StringBox>(key)->value());
    };
    ad->id_ = dict->objectForKey<engine::StringBox>("id")->value();
    ad->name_ = dict->objectForKey<engine::StringBox>("name")->value();
    ad->freq_ = decimal("freq");
    ad->pos_ = decimal("pos");
    ad->time_ = decimal("time");
    ad->kind_ = decimal("kind");
    return engine::autoreleased(ad);
}

} // namespace vexbolt
