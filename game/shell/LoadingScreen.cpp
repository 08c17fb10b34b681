#include "shell/LoadingScreen.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <unordered_map>

#include "Services.h"
#include "SettingsKeys.h"
#include "content/AdsModel.h"
#include "content/GameSettings.h"
#include "content/JSONLoad.h"
#include "content/ModelManager.h"
#include "engine/action.h"
#include "engine/atlas.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/json_depth.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/nine_slice.h"
#include "engine/progress_bar.h"
#include "engine/settings.h"
#include "engine/skeleton.h"
#include "engine/sprite.h"
#include "engine/stage.h"
#include "engine/texture.h"
#include "profile/GameResultBook.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"
#include "screens/PopupLayer.h"
#include "screens/ScreenFit.h"
#include "screens/ScreenKit.h"
#include "screens/ScreenRouter.h"
#include "services/AdsManager.h"
#include "services/NativeBridge.h"
#include "shell/AppShell.h"
#include "shell/ContentSetup.h"
#include "shell/StartupAnswers.h"

namespace vexbolt {
namespace {

constexpr const char* kBackground = "bg_splash.png";
constexpr const char* kLoadingFrame = "bg_loading.png";
constexpr const char* kBarFrame = "bar_loading.png";
constexpr const char* kSkeletonFile = "loading screen.json";
constexpr const char* kSkeletonAtlas = "loading screen.atlas";
constexpr const char* kSkeletonAnimation = "Loading";
constexpr float kStatusFontSize = 30;
constexpr engine::Color4B kStatusColor{0, 207, 255, 255};
constexpr const char* kPlatform = "android";
// Seconds: the HTTP client's time-outs on this screen, the downloaders' connection time-out and
// the longest a package download may receive nothing before it is cut (and resumed).
constexpr double kHttpTimeout = 5;
constexpr double kDownloadConnectTimeout = 10;
constexpr double kDownloadReadTimeout = 15;
// How long the offline notice stays on the home screen.
constexpr float kOfflineNoticeSeconds = 4.0f;
constexpr float kRetryDelay = 1.0f;
// The least time left in the start-up check worth a second try of the ad rules.
constexpr double kMinRetrySeconds = 1.0;
// A couple of frames: the bar shows each step of the check before the next (a timer set while a
// frame runs may fire in that same frame).
constexpr float kStepDelay = 2.0f / 60;
constexpr float kEnterDelay = 2.0f;
constexpr float kFadeSeconds = 0.5f;
// Progress at the start of each package and the share of the bar its download fills.
constexpr float kModelStart = 15, kModelShare = 30;
// The model fills 15 to 45, where the resource starts, and the resource fills 45 to 90, the value
// enterGame sets. Changing one start or share means adjusting its neighbours.
constexpr float kResourceStart = 45, kResourceShare = 45;
// The most a package may unpack to; ours are a few megabytes.
constexpr uint64_t kMaxPackageBytes = 256ull << 20;

// Screens alive, by id: an answer arriving after its screen is gone is dropped. Main thread only.
std::unordered_map<uint64_t, LoadingScreen*>& liveScreens() {
    static std::unordered_map<uint64_t, LoadingScreen*> live;
    return live;
}

// Ids start at 1 and are not handed out again, so a late answer cannot reach a newer screen that
// happens to sit at the same address.
uint64_t nextScreenId() {
    static uint64_t id = 0;
    return ++id;
}

// RFC 3986 percent-encoding of a query value.
std::string encodeQueryValue(const std::string& text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a byte of 128 or more held in a signed char would be negative and index
    // outside the hex table below.
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High half first: a space, 0x20, becomes "%20", and a two-byte UTF-8 character
            // becomes two such groups.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace

engine::Scene* LoadingScreen::createScene(Services& services) {
    LoadingScreen* screen = create(services);
    if (screen == nullptr) {
        return nullptr;
    }
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(screen);
    return scene;
}

LoadingScreen* LoadingScreen::create(Services& services) {
    auto* screen = new LoadingScreen(services);
    return engine::createWithInit(screen, screen->init());
}

LoadingScreen::~LoadingScreen() {
    // Leaves the table before the downloads are cancelled, so a callback arriving from then on no
    // longer finds a screen that is being destroyed.
    liveScreens().erase(id_);
    dropDownloaders();
    // The version callback stays in the bridge's table: it holds this screen weakly, and removing
    // its group here would remove a newer screen's request under the same group.
    engine::TextureCache::instance().removeUnusedTextures();
}

bool LoadingScreen::init() {
    if (!engine::Layer::init()) {
        return false;
    }
    id_ = nextScreenId();
    liveScreens()[id_] = this;
    packages_ = engine::Dictionary::create();
    const engine::Stage& stage = engine::Stage::instance();
    visibleSize_ = stage.getVisibleSize();
    visibleOrigin_ = stage.getVisibleOrigin();
    const engine::Vec2 centre{visibleOrigin_.x + visibleSize_.width / 2,
                              visibleOrigin_.y + visibleSize_.height / 2};

    if (engine::Texture* texture = engine::TextureCache::instance().addImage(kBackground)) {
        engine::NineSliceSprite* background =
            engine::NineSliceSprite::createWithFrame(engine::SpriteFrame::createWithTexture(texture));
        addChild(background, -1);
        keepCovering(background);
    }
    float statusTop = visibleOrigin_.y + visibleSize_.height * 0.3f;
    if (engine::Sprite* frame = createSprite(kLoadingFrame)) {
        frame->setAnchorPoint({0.5f, 0.5f});
        frame->setPosition(centre.x, visibleOrigin_.y + visibleSize_.height * 0.3f);
        addChild(frame);
        keepX(frame, 0.5f);
        loadingFrame_ = frame;
        statusTop = frame->getBoundingBox().minY() - 10;
        bar_ = engine::ProgressBar::createWithFrame(artFrame(kBarFrame));
        if (bar_ != nullptr) {
            bar_->setAnchorPoint({0.5f, 0.5f});
            bar_->setPosition(frame->getContentSize().width / 2, frame->getContentSize().height / 2);
            bar_->setPercentage(0);
            frame->addChild(bar_);
        }
    }
    status_ = engine::Label::createWithSystemFont("", kStatusFontSize);
    if (status_ != nullptr) {
        // A dark edge, not a glow of its own colour (which smeared it), keeps it sharp on the picture.
        status_->setTextColor(kStatusColor);
        status_->enableOutline({13, 18, 48, 255}, 3);
        status_->setAlignment(engine::TextAlign::Center);
        status_->setAnchorPoint({0.5f, 1.0f});
        status_->setPosition(centre.x, statusTop);
        addChild(status_, 1);
        keepX(status_, 0.5f);
        startBlinking();
    }
    scheduleOnce(
        [this, centre](float) {
            engine::SkeletonNode* figure =
                engine::SkeletonNode::createWithFile(kSkeletonFile, kSkeletonAtlas);
            if (figure != nullptr) {
                figure->setAnimation(kSkeletonAnimation, true);
                figure->setPosition(centre);
                addChild(figure, 2);
                keepX(figure, 0.5f);
            }
        },
        0.01f, kSkeletonTimerKey);
    engine::HttpClient& http = services_->http();
    http.setTimeoutForConnect(kHttpTimeout);
    http.setTimeoutForRead(kHttpTimeout);
    return true;
}

void LoadingScreen::onEnter() {
    engine::Layer::onEnter();
    if (versionAsked_) {
        return;
    }
    // Asked once the screen runs: an answer for a screen that is not in the running scene (still
    // behind the fade from the splash) would be dropped.
    versionAsked_ = true;
    services_->bridge().request(
        kVersionGroup, kVersionGroup, "VersionSelector", engine::Variant::Map{},
        [](engine::Node* target, const engine::Variant& value) {
            if (auto* screen = dynamic_cast<LoadingScreen*>(target)) {
                screen->onVersionAnswer(value);
            }
        },
        this);
}

std::string LoadingScreen::getStatusText() const {
    return status_ != nullptr ? status_->getString() : std::string();
}

void LoadingScreen::setProgress(float percent) {
    // Kept even when there is no bar, because onUpdateCheck adds its step to this value.
    progress_ = percent;
    if (bar_ != nullptr) {
        bar_->setPercentage(percent);
    }
}

void LoadingScreen::setStatus(const std::string& text) {
    if (status_ != nullptr) {
        status_->setString(text);
    }
}

void LoadingScreen::startBlinking() {
    if (status_ == nullptr) {
        return;
    }
    // Clears a blink that is still running, so that calling this again does not leave two endless
    // fades working on the same opacity. One cycle takes half a second.
    status_->stopAllActions();
    status_->runAction(engine::RepeatForever::create(
        engine::Sequence::create({engine::FadeIn::create(0.25f), engine::FadeOut::create(0.25f)})));
}

std::string LoadingScreen::serverUrl(const std::string& pathAndQuery) {
    const GameSettings* settings = GameSettings::shared();
    std::string base = settings != nullptr ? settings->serverBaseUrl : std::string();
    // The paths passed in begin with '/', so every trailing slash of the base is removed to leave
    // exactly one at the joint. Without settings the result is the bare path.
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base + pathAndQuery;
}

double LoadingScreen::checkSecondsLeft() const {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - checkStarted_).count();
    return checkBudget_ - elapsed;
}

void LoadingScreen::get(const std::string& pathAndQuery,
                        void (LoadingScreen::*handler)(const engine::HttpResponse&)) {
    const uint64_t id = id_;
    const double left = checkSecondsLeft();
    if (left <= 0) {
        // The check is out of time: this request fails at once, in a later frame like any answer.
        engine::Stage::instance().performInMainThread([id, handler] {
            auto found = liveScreens().find(id);
            if (found != liveScreens().end()) {
                engine::HttpResponse none;
                none.error = "the start-up check is out of time";
                (found->second->*handler)(none);
            }
        });
        return;
    }
    engine::HttpRequest request;
    request.url = serverUrl(pathAndQuery);
    // Every request of the check ends with the check's own time.
    request.connectTimeout = std::min(kHttpTimeout, left);
    request.readTimeout = std::min(kHttpTimeout, left);
    request.totalTimeout = left;
    services_->http().send(std::move(request), [id, handler](const engine::HttpResponse& response) {
        auto found = liveScreens().find(id);
        if (found != liveScreens().end()) {
            (found->second->*handler)(response);
        }
    });
}

// --- step 1: the app version ---

void LoadingScreen::onVersionAnswer(const engine::Variant& value) {
    if (!value.isMap()) {
        engine::logWarning("loading: the host's version answer is not a dictionary; the start stops here");
        return;
    }
    appVersion_ = value["version"].asString();
    if (engine::Label* version = engine::Label::createWithSystemFont("v " + appVersion_, kStatusFontSize)) {
        version->setAnchorPoint({1.0f, 0.0f});
        version->setPosition(visibleOrigin_.x + visibleSize_.width - 60, visibleOrigin_.y + 40);
        addChild(version, 0);
        keepX(version, 1.0f);
    }
    startChecks();
}

// --- steps 2 to 7: the update check, the ad rules and the package check, side by side ---

void LoadingScreen::startChecks() {
    const GameSettings* settings = services_->settings();
    checkBudget_ = settings != nullptr ? settings->startupCheckSeconds : GameSettings().startupCheckSeconds;
    checkStarted_ = std::chrono::steady_clock::now();
    // Independent of each other: all three at once. The sequence goes on once each has answered
    // (or failed, at the latest when the check's time is up).
    checkUpdate();
    requestAdRules();
    requestPackageCheck();
}

void LoadingScreen::afterCheck() {
    if (!updateChecked_ || updateBlocks_) {
        return;
    }
    if (!adRulesDone_) {
        setStatus(kTextCheckGameInfo);
        return;
    }
    if (!packagesChecked_ || packagesGoneOn_) {
        return;
    }
    packagesGoneOn_ = true;
    // A frame for each step, so the bar shows each of them.
    unschedule(kAfterCheckTimerKey);
    scheduleOnce(
        [this](float) {
            setProgress(10);
            setStatus(kTextCheckData);
            scheduleOnce([this](float) { onPackagesChecked(); }, kStepDelay, kAfterCheckTimerKey);
        },
        kStepDelay, kAfterCheckTimerKey);
}

// --- steps 2 and 3: the update check ---

void LoadingScreen::checkUpdate() {
    setStatus(kTextCheckUpdate);
    updateChecked_ = false;
    get("/minigame/index/check?platform=" + std::string(kPlatform) +
            "&version=" + encodeQueryValue(appVersion_) + "&appid=" + kAppId,
        &LoadingScreen::onUpdateCheck);
}

void LoadingScreen::onUpdateCheck(const engine::HttpResponse& response) {
    setProgress(progress_ + 5);
    engine::SettingsStore& store = ProfileEnvironment::store();
    const std::string& v = appVersion_;
    if (const std::optional<UpdateCheckAnswer> answer = readUpdateCheck(response)) {
        store.setInt(v, answer->status);
        store.setString("content" + v, answer->content);
        store.setString("url" + v, answer->url);
        store.setString("version" + v, answer->version);
        store.flush();
    }
    // Received or not, the stored status decides: an update once demanded stays demanded offline.
    const int64_t status = store.getInt(v, 0);
    updateUrl_ = store.getString("url" + v);
    const std::string message =
        store.contains("content" + v) ? store.getString("content" + v) : std::string(kDefaultUpdateMessage);
    updateChecked_ = true;
    updateBlocks_ = status == 1 || status == 2;
    if (status == 1) {
        showPopup(message, kTagUpdateOptional, false);
    } else if (status == 2) {
        showPopup(message, kTagUpdateRequired, true);
    } else {
        afterCheck();
    }
}

// --- steps 4 and 5: the ad rules ---

void LoadingScreen::requestAdRules() {
    adRulesDone_ = false;
    get("/minigame/fan/index?platform=" + std::string(kPlatform) + "&appid=" + kAppId,
        &LoadingScreen::onAdRules);
}

void LoadingScreen::onAdRules(const engine::HttpResponse& response) {
    const auto rules = readAdRules(response);
    const bool valid = rules.has_value();
    if (valid) {
        for (const engine::RefPtr<AdsModel>& model : *rules) {
            services_->ads().addAdsDict(model.get());
        }
    }
    // Tried twice, while the check has time left for another try.
    if (!valid && adsRetries_ == 0 && checkSecondsLeft() > kMinRetrySeconds) {
        ++adsRetries_;
        requestAdRules();
        return;
    }
    adRulesDone_ = true;
    afterCheck();
}

// --- steps 6 and 7: the package check ---

void LoadingScreen::requestPackageCheck() {
    packagesChecked_ = false;
    packagesGoneOn_ = false;
    packagesAnswered_ = false;
    get("/gamevexbolt/main/index", &LoadingScreen::onPackageCheck);
}

void LoadingScreen::checkPackages() {
    // Set rather than added, so going back here after a failure does not move the bar on.
    setProgress(10);
    setStatus(kTextCheckData);
    checkStarted_ = std::chrono::steady_clock::now();
    requestPackageCheck();
}

void LoadingScreen::onPackageCheck(const engine::HttpResponse& response) {
    const std::optional<PackageAddresses> addresses = readPackageAddresses(response);
    packagesAnswered_ = addresses.has_value();
    if (packagesAnswered_) {
        const std::pair<const char*, const std::string*> keys[] = {
            {"modelFile", &addresses->modelFile},
            {"modelVersion", &addresses->modelVersion},
            {"resourceFile", &addresses->resourceFile},
            {"resourceVersion", &addresses->resourceVersion}};
        for (const auto& [tableKey, value] : keys) {
            packages_->setObject(tableKey, engine::StringBox::create(*value));
        }
    }
    packagesChecked_ = true;
    afterCheck();
}

void LoadingScreen::onPackagesChecked() {
    if (packagesAnswered_) {
        // New addresses: new downloaders (what was fetched before stays recorded on the device).
        dropDownloaders();
        downloadModel();
        return;
    }
    // No server answered: the game runs on the content it has (downloaded at an earlier start,
    // else the content the program ships with), and the player hears that it plays offline.
    offline_ = true;
    enterGame();
}

// --- steps 8 to 11: the two packages ---

engine::PackageDownloader* LoadingScreen::makeDownloader(const char* fileKey, const char* versionKey) {
    auto text = [this](const char* key) {
        engine::StringBox* box = packages_->objectForKey<engine::StringBox>(key);
        return box != nullptr ? box->value() : std::string();
    };
    engine::PackageDownloader* downloader = engine::PackageDownloader::create(
        text(fileKey), text(versionKey), engine::Files::instance().writablePath());
    downloader->setConnectionTimeout(kDownloadConnectTimeout);
    downloader->setReadTimeout(kDownloadReadTimeout);
    engine::UnpackLimits limits;
    limits.maxTotalBytes = kMaxPackageBytes;
    limits.allowedFolders.assign(std::begin(kPackageFolders), std::end(kPackageFolders));
    downloader->setLimits(limits);
    const uint64_t id = id_;
    auto screen = [id]() -> LoadingScreen* {
        auto found = liveScreens().find(id);
        return found == liveScreens().end() ? nullptr : found->second;
    };
    engine::PackageDownloader::Callbacks callbacks;
    callbacks.onProgress = [screen](int percent) {
        if (LoadingScreen* s = screen()) {
            s->onDownloadProgress(percent);
        }
    };
    callbacks.onSuccess = [screen] {
        if (LoadingScreen* s = screen()) {
            s->onDownloadDone();
        }
    };
    callbacks.onError = [screen](int code, const std::string&) {
        if (LoadingScreen* s = screen()) {
            s->onDownloadError(code);
        }
    };
    downloader->setCallbacks(std::move(callbacks));
    return downloader;
}

void LoadingScreen::downloadModel() {
    // Set before update(), because the progress, success and error handlers read it to know which
    // package is reporting.
    downloadingModel_ = true;
    setProgress(kModelStart);
    // An existing downloader is used again. Only an empty slot takes up the current table entries,
    // which is why onPackageCheck drops the old downloaders before coming here.
    if (!modelDownloader_) {
        modelDownloader_ = makeDownloader("modelFile", "modelVersion");
    }
    modelDownloader_->update();
}

void LoadingScreen::downloadResource() {
    downloadingModel_ = false;
    setProgress(kResourceStart);
    if (!resourceDownloader_) {
        resourceDownloader_ = makeDownloader("resourceFile", "resourceVersion");
    }
    resourceDownloader_->update();
}

void LoadingScreen::onDownloadProgress(int percent) {
    if (downloadingModel_) {
        setStatus(kTextUpdatingData);
        // Half of the model gives 15 + 50 * 30 / 100 = 30; half of the resource below gives 45 +
        // 50 * 45 / 100 = 67.5.
        setProgress(kModelStart + percent * kModelShare / 100);
    } else {
        setStatus(kTextUpdatingResource);
        setProgress(kResourceStart + percent * kResourceShare / 100);
    }
}

// The single way forward from a package, also taken by onDownloadError for the failures it
// accepts: the model leads to the resource and the resource leads into the game.
void LoadingScreen::onDownloadDone() {
    if (downloadingModel_) {
        downloadResource();
    } else {
        enterGame();
    }
}

void LoadingScreen::onDownloadError(int code) {
    // This code arrives through the error callback but means there is nothing newer to fetch, so
    // it is handled as a finished package and uses up no retry.
    if (code == engine::PackageDownloader::kNoNewVersion) {
        onDownloadDone();
        return;
    }
    // A package that failed while an earlier version of it is on the device counts as done.
    engine::PackageDownloader* downloader =
        downloadingModel_ ? modelDownloader_.get() : resourceDownloader_.get();
    if (downloader != nullptr && JSONLoad::parseDecimal(downloader->getVersion()) > 0) {
        onDownloadDone();
        return;
    }
    retryDownload();
}

void LoadingScreen::retryDownload() {
    // The count is shared by both packages. It lets the first two failures through, at 0 and 1,
    // and the third opens the dialog: one failed model and one failed resource download leave no
    // further retry.
    if (downloadRetries_ <= 1) {
        ++downloadRetries_;
        setProgress(downloadingModel_ ? kModelStart : kResourceStart);
        setStatus(kTextRetrying);
        // Removes a retry still waiting under this key, so at most one is pending.
        unschedule(kRetryTimerKey);
        scheduleOnce(
            [this](float) {
                setStatus(kTextRetryNow);
                // Chosen when the timer fires, not when it is set, since dropDownloaders may have
                // emptied the slot in between; hence the null test.
                engine::PackageDownloader* downloader =
                    downloadingModel_ ? modelDownloader_.get() : resourceDownloader_.get();
                if (downloader != nullptr) {
                    downloader->update();
                }
            },
            kRetryDelay, kRetryTimerKey);
        return;
    }
    setStatus(kTextFailedLater);
    showPopup(kTextFailedLater, kTagDownloadFailed, true);
    if (status_ != nullptr) {
        // The blink may stop at any point of a fade, so the opacity is set to full to keep the
        // final message readable. startBlinking takes over again after OK.
        status_->stopAllActions();
        status_->setOpacity(255);
    }
}

// --- step 12: entering the game ---

void LoadingScreen::dropDownloaders() {
    // Loops over the addresses of the two members, so that reset() empties the members themselves
    // and not copies. Empty slots are skipped, which lets the destructor, a new package check and
    // enterGame all call this without asking first.
    for (engine::RefPtr<engine::PackageDownloader>* downloader : {&modelDownloader_, &resourceDownloader_}) {
        if (*downloader) {
            (*downloader)->cancel();
            downloader->reset();
        }
    }
}

void LoadingScreen::enterGame() {
    dropDownloaders();
    entered_ = true;
    setProgress(90);
    setStatus(kTextLoading);
    engine::SettingsStore& store = ProfileEnvironment::store();
    store.setBool(settings_key::kEnter, true);
    store.flush();

    // The downloaded packages when both are on the device; otherwise the shipped ones, whole
    // (never a downloaded model package beside a shipped resource package).
    const std::string downloaded = engine::Files::instance().writablePath();
    const std::string& shipped = builtInPackages();
    const bool useDownloaded = hasPackageFolders(downloaded) || shipped.empty();
    appendPackageFolders(useDownloaded ? downloaded : shipped + "/");
    if (!useDownloaded) {
        engine::logInfo(
            "loading: no downloaded content on this device; the game runs on the shipped packages");
    }
    markGameContentReady();
    services_->catalogue();
    loadGameAtlases();
    services_->bridge().sendMessageWithParams("RemoveOldLocalNotification", engine::Variant::Map{});
    UserManager& user = services_->profile();
    if (AppShell::creditRegainedLife(user, ProfileEnvironment::now())) {
        user.saveLocalData();
    }
    sendPendingToServer();
    scheduleOnce(
        [this](float) {
            setProgress(100);
            setStatus(kTextFinished);
            if (engine::Scene* home = ScreenRouter::current().createHomeScene()) {
                if (offline_) {
                    addOfflineNotice(home);
                }
                engine::Stage::instance().replaceScene(home, kFadeSeconds);
            } else {
                engine::logError("loading: the home screen could not be built");
            }
        },
        kEnterDelay, kEnterTimerKey);
}

void LoadingScreen::addOfflineNotice(engine::Scene* home) {
    engine::Label* label = engine::Label::createWithSystemFont(kTextOffline, kStatusFontSize);
    if (label == nullptr) {
        return;
    }
    label->setAlignment(engine::TextAlign::Center);
    label->setAnchorPoint({0.5f, 0.5f});
    engine::ColorLayer* box = engine::ColorLayer::create({0, 0, 0, 200}, 0, 0);
    box->addChild(label);
    // At the top, clear of the home screen's buttons and its login prompt; the text wraps at the
    // screen's width.
    keepLayout(box, [box, label] {
        const engine::Rect visible = visibleArea();
        label->setWrapWidth(0.85f * visible.size.width);
        const engine::Size size = label->getContentSize();
        box->setContentSize({size.width + 40, size.height + 30});
        box->setPosition(visible.midX() - 0.5f * box->getContentSize().width,
                         visible.maxY() - 0.02f * visible.size.height - box->getContentSize().height);
        label->setPosition(0.5f * box->getContentSize().width, 0.5f * box->getContentSize().height);
    });
    box->setName(kOfflineNoticeName);
    // Above the home screen's own dialogs; it takes no touches and goes away by itself.
    home->addChild(box, kOfflineNoticeZOrder);
    box->runAction(engine::Sequence::create({engine::DelayTime::create(kOfflineNoticeSeconds),
                                             engine::FadeOut::create(0.3f), engine::RemoveSelf::create()}));
}

// --- dialogs ---

void LoadingScreen::showPopup(const std::string& message, int tag, bool okOnly) {
    PopupLayer* popup = PopupLayer::createWithMessage(message, 0, okOnly);
    if (popup == nullptr) {
        engine::logError("loading: the dialog \"" + message + "\" could not be built");
        return;
    }
    popup->setDelegate(this);
    // The tag is how the two delegate methods below tell which dialog was answered, so a new
    // dialog with its own reaction needs its own tag.
    popup->setTag(tag);
    addChild(popup, kDialogZOrder);
}

void LoadingScreen::popupLayerDidOKClick(PopupLayer* popup) {
    switch (popup->getTag()) {
    case kTagUpdateOptional:
    case kTagUpdateRequired:
        services_->bridge().sendMessageWithParams("openGameStoreUpdate",
                                                  engine::Variant::Map{{"url", updateUrl_}});
        break;
    case kTagDownloadFailed:
        startBlinking();
        checkPackages();
        break;
    default:
        break;
    }
}

void LoadingScreen::popupLayerDidExit(PopupLayer* popup) {
    if (popup->getTag() == kTagUpdateOptional) {
        updateBlocks_ = false;
        afterCheck();
    }
}

} // namespace vexbolt
