#pragma once

#include "services/InAppStore.h"

namespace vexbolt {

// The store catalogue of the game: one currency, "Gem", and one pack per gem pack of the content
// catalogue that the market sells, in the order of the shop file. The free row (a reward video,
// with no product id) is not a market purchase and is left out.
class GemAssets : public StoreAssets {
public:
    static constexpr const char* kCurrencyItemId = "currency_gem";

    // A new catalogue, built at once from ModelManager's gem packs.
    static GemAssets* create();

    int getVersion() const override { return 0; }
    const std::vector<StoreCurrency>& getCurrencies() const override { return currencies_; }
    const std::vector<std::string>& getGoods() const override { return goods_; }
    const std::vector<StoreCurrencyPack>& getCurrencyPacks() const override { return packs_; }
    const std::vector<std::string>& getCategories() const override { return categories_; }

protected:
    GemAssets() = default;
    bool init();

private:
    std::vector<StoreCurrency> currencies_;
    std::vector<std::string> goods_;
    std::vector<StoreCurrencyPack> packs_;
    std::vector<std::string> categories_;
};

} // namespace vexbolt
