/*
 * Builds shop packs from a dictionary and holds their amount and price XORed with a random mask
 * drawn for each object. The setters mask, the getters apply the same XOR again, and `mask_` must
 * stay unchanged in between.
 */
#include "content/ShopModel.h"

#include <cstring>
#include <random>

#include "content/ContentSchema.h"

namespace vexbolt {

namespace {

uint32_t newMask() {
    static std::mt19937 engine{std::random_device{}()};
    // Setting the lowest bit keeps the mask from being zero, which would leave the amount in plain
    // form.
    return static_cast<uint32_t>(engine()) | 1u;
}

} // namespace

ShopModel::ShopModel() : mask_(newMask()) {}

ShopModel* ShopModel::createFromDictionary(const engine::Dictionary* dict) {
    // This check has to come first, because "value" and "price" are dereferenced below without a
    // null test.
    if (firstFieldProblem(dict, schema::kShopPack).has_value()) {
        return nullptr;
    }
    auto* pack = new ShopModel();
    pack->setValue(static_cast<int>(dict->objectForKey<engine::IntegerBox>("value")->value()));
    pack->setPrice(dict->objectForKey<engine::FloatBox>("price")->value());
    if (auto* item = dict->objectForKey<engine::StringBox>("item_id")) {
        pack->itemId_ = item->value();
    }
    if (auto* product = dict->objectForKey<engine::StringBox>("product_id")) {
        pack->productId_ = product->value();
    }
    return engine::autoreleased(pack);
}

void ShopModel::setValue(int value) {
    maskedValue_ = static_cast<uint32_t>(value) ^ mask_;
}

void ShopModel::setPrice(float price) {
    uint32_t bits;
    std::memcpy(&bits, &price, sizeof bits);
    // The odd multiplier gives the price a mask that is never zero either, since the product of
    // two odd numbers stays odd modulo 2^32.
    maskedPrice_ = bits ^ (mask_ * 2654435761u);
}

int ShopModel::getRealValue() const {
    return static_cast<int>(maskedValue_ ^ mask_);
}

float ShopModel::getRealPrice() const {
    const uint32_t bits = maskedPrice_ ^ (mask_ * 2654435761u);
    float price;
    std::memcpy(&price, &bits, sizeof price);
    return price;
}

} // namespace vexbolt
