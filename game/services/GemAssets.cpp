/*
 * Turns the gem packs of the content catalogue into the catalogue a store is started with. The
 * lists are filled once in init, and the getters return references into the object. create returns
 * it autoreleased, so a user that keeps it must retain it.
 */
#include "services/GemAssets.h"

#include "content/ModelManager.h"
#include "content/ShopModel.h"

namespace vexbolt {

GemAssets* GemAssets::create() {
    auto* assets = new GemAssets();
    if (!assets->init()) {
        delete assets;
        return nullptr;
    }
    assets->autorelease();
    return assets;
}

bool GemAssets::init() {
    currencies_.push_back({"Gem", "", kCurrencyItemId});
    engine::Array* gems = ModelManager::getInstance()->getShopGemModelArray();
    if (gems == nullptr) {
        // A missing gem array still counts as success: the catalogue then has its currency but no
        // packs.
        return true;
    }
    for (size_t i = 0; i < gems->count(); ++i) {
        auto* model = dynamic_cast<ShopModel*>(gems->objectAt(i));
        if (model == nullptr || model->getProductID().empty()) {
            continue;
        }
        StoreCurrencyPack pack;
        pack.name = "Packages Gems";
        pack.description = "Buy gem package";
        pack.itemId = model->getItemID();
        pack.currencyAmount = model->getRealValue();
        pack.currencyItemId = kCurrencyItemId;
        pack.productId = model->getProductID();
        pack.price = static_cast<double>(model->getRealPrice());
        packs_.push_back(std::move(pack));
    }
    return true;
}

} // namespace vexbolt
