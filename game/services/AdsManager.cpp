/*
 * Keeps ad rules keyed by their time and decides, when a screen opens, whether to ask the host for
 * an ad. Both full-screen methods look up their rule at that moment, so a rule must be added
 * before the screen that needs it appears.
 */
#include "services/AdsManager.h"

#include "services/AdsHelper.h"

namespace vexbolt {

AdsManager::AdsManager() : rules_(engine::Dictionary::create()) {}

AdsManager* AdsManager::getInstance() {
    static AdsManager manager;
    return &manager;
}

void AdsManager::resetForTesting() {
    AdsManager* manager = getInstance();
    manager->rules_->clear();
    manager->gameOverCount_ = 0;
}

void AdsManager::addAdsDict(AdsModel* model) {
    if (model != nullptr) {
        rules_->setObject(std::to_string(model->getTime()), model);
    }
}

AdsModel* AdsManager::getAdsByTimeAppear(int time) const {
    return rules_->objectForKey<AdsModel>(std::to_string(time));
}

void AdsManager::showVideoAdsReward(NativeBridge::Callback callback, engine::Node* target) {
    // The same text serves as the answer's name and as the message's name.
    NativeBridge::getInstance().request(kVideoGroup, kVideoSelector, kVideoSelector, {}, std::move(callback),
                                        target);
}

bool AdsManager::showFullScreenAdsOnHome() {
    AdsModel* rule = getAdsByTimeAppear(kTimeHome);
    if (rule == nullptr) {
        return false;
    }
    AdsHelper::setupFANFullScreenAds(rule->getID());
    return true;
}

bool AdsManager::showFullScreenAdsOnGameOver() {
    // Counted even without a rule, so a rule added later joins a running count. With freq 3,
    // requests go out at game overs 3, 6 and 9.
    ++gameOverCount_;
    AdsModel* rule = getAdsByTimeAppear(kTimeGameOver);
    // A freq below 1 is a broken rule; it must not divide by zero.
    if (rule == nullptr || rule->getFreq() < 1 || gameOverCount_ % rule->getFreq() != 0) {
        return false;
    }
    AdsHelper::setupFANFullScreenAds(rule->getID());
    return true;
}

} // namespace vexbolt
