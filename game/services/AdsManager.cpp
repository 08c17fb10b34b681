/*
 * Asks the host for ads and paces the one on game over. Rules enter through addAdsDict, are kept
 * in one dictionary keyed by their time, and are looked up again by the two full-screen methods,
 * which hand the rule's id to AdsHelper. Requests go through bridge(), which picks the bridge anew
 * at each call.
 */
#include "services/AdsManager.h"

#include "Services.h"
#include "services/AdsHelper.h"

namespace vexbolt {

AdsManager::AdsManager(NativeBridge* bridge) : bridge_(bridge), rules_(engine::Dictionary::create()) {}

AdsManager& Services::ads() {
    return slots.ads.orEmplace();
}

AdsManager* AdsManager::getInstance() {
    return &Services::current().ads();
}

NativeBridge& AdsManager::bridge() const {
    return bridge_ != nullptr ? *bridge_ : NativeBridge::getInstance();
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
    // The selector doubles as the message name, so "playVideoReward" is both what the host
    // receives and the name it answers under.
    bridge().request(kVideoGroup, kVideoSelector, kVideoSelector, {}, std::move(callback), target);
}

bool AdsManager::showFullScreenAdsOnHome() {
    AdsModel* rule = getAdsByTimeAppear(kTimeHome);
    if (rule == nullptr) {
        return false;
    }
    AdsHelper::setupFANFullScreenAds(rule->getID(), &bridge());
    return true;
}

bool AdsManager::showFullScreenAdsOnGameOver() {
    // Counted before the rule is looked up, so game overs without a rule count too. With freq 3,
    // the 3rd and 6th game overs send a request.
    ++gameOverCount_;
    AdsModel* rule = getAdsByTimeAppear(kTimeGameOver);
    // A freq below 1 is a broken rule; it must not divide by zero.
    if (rule == nullptr || rule->getFreq() < 1 || gameOverCount_ % rule->getFreq() != 0) {
        return false;
    }
    AdsHelper::setupFANFullScreenAds(rule->getID(), &bridge());
    return true;
}

} // namespace vexbolt
