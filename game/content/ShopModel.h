#pragma once

#include <string>

#include "content/MaskedValue.h"
#include "engine/value.h"

namespace vexbolt {

// One pack of the item shop: an amount of gold, gems or energy and its price (in gems for gold
// and energy, the market price for gems). Amount and price are kept masked in memory so a
// memory scanner does not find them as plain numbers.
class ShopModel : public engine::RefCounted {
public:
    // Reads "value" (integer) and "price" (float), and "item_id", "product_id" (strings) when
    // present. Null when a required key is missing or any key has the wrong JSON type.
    static ShopModel* createFromDictionary(const engine::Dictionary* dict);

    virtual const std::string& getItemID() const { return itemId_; }
    virtual const std::string& getProductID() const { return productId_; }
    int getRealValue() const { return value_.get(); }
    float getRealPrice() const { return price_.get(); }

protected:
    ShopModel() = default;
    ~ShopModel() override = default;

private:
    MaskedValue<int> value_;
    MaskedValue<float> price_;
    std::string itemId_;
    std::string productId_;
};

} // namespace vexbolt
