// The loading screen's server answers: the update check, the full-screen ad rules (added to the
// ads manager as the screen adds them, then asked for the home screen's and three game overs'
// ads) and the package check.
//
// Input: one selector byte, then the answer's body, delivered as an HTTP 200 answer.
#include <string>

#include "Services.h"
#include "engine/http.h"
#include "engine/ref.h"
#include "fuzz_support.h"
#include "services/AdsManager.h"
#include "shell/StartupAnswers.h"

using namespace vexbolt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUp();
    if (size == 0) {
        return 0;
    }
    engine::AutoreleasePool::Scope pool;
    engine::HttpResponse answer;
    answer.succeeded = true;
    answer.status = 200;
    answer.body.assign(fuzz::text(data + 1, size - 1));
    switch (data[0] % 3) {
    case 0:
        (void)readUpdateCheck(answer);
        break;
    case 1:
        if (const auto rules = readAdRules(answer)) {
            AdsManager* ads = AdsManager::getInstance();
            for (const engine::RefPtr<AdsModel>& rule : *rules) {
                ads->addAdsDict(rule.get());
            }
            // The rules at work: the home screen's ad and three game overs.
            ads->showFullScreenAdsOnHome();
            for (int i = 0; i < 3; ++i) {
                ads->showFullScreenAdsOnGameOver();
            }
            Services::current().slots.ads.reset();
        }
        break;
    default:
        (void)readPackageAddresses(answer);
        break;
    }
    return 0;
}
