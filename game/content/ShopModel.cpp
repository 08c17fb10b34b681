/*
 * Turns one parsed shop record into a pack: the schema check comes first and rejects the record
 * with null, which is what lets the two required boxes be dereferenced without a test while the
 * optional ids are tested.
 */
#include "content/ShopModel.h"

#include "content/ContentSchema.h"

namespace vexbolt {

ShopModel* ShopModel::createFromDictionary(const engine::Dictionary* dict) {
    if (firstFieldProblem(dict, schema::kShopPack).has_value()) {
        return nullptr;
    }
    auto* pack = new ShopModel();
    pack->value_ = static_cast<int>(dict->objectForKey<engine::IntegerBox>("value")->value());
    pack->price_ = dict->objectForKey<engine::FloatBox>("price")->value();
    if (auto* item = dict->objectForKey<engine::StringBox>("item_id")) {
        pack->itemId_ = item->value();
    }
    if (auto* product = dict->objectForKey<engine::StringBox>("product_id")) {
        pack->productId_ = product->value();
    }
    return engine::autoreleased(pack);
}

} // namespace vexbolt
