#pragma once

#include <chrono>
#include <string>

#include "engine/node.h"
#include "engine/package_downloader.h"
#include "engine/ref.h"
#include "engine/value.h"
#include "engine/variant.h"
#include "screens/PopupLayerDelegate.h"

namespace engine {
class Label;
class ProgressBar;
struct HttpResponse;
} // namespace engine

namespace vexbolt {

class Services;

// The start-up sequence between the splash and the home screen, each step shown in a blinking
// status line under a progress bar: the app version from the host; the update check (with its
// popups), the full-screen ad rules (tried twice) and the package check, all three at once and
// together bounded by the check's time (GameSettings::startupCheckSeconds); the model package and
// then the resource package (one retry count shared by both); and entering the game: the
// downloaded folders on the search paths (the shipped packages when nothing was downloaded yet),
// the catalogue, the atlases, the energy regained, a logged-in player's scores and profile
// refreshed, then the home screen. A start whose package check reached no server enters with the
// content it has and says on the home screen that it plays offline.
//
// The server answers and the host's version arrive on the main thread in later frames; the
// sequence asks the host for the version when the screen enters the running scene. It works with
// the services it is given (their HTTP client, bridge, settings, ad rules, catalogue and profile),
// which must outlive it.
class LoadingScreen : public engine::Layer, public PopupLayerDelegate {
public:
    // Dialog tags.
    static constexpr int kTagUpdateOptional = 1;
    static constexpr int kTagUpdateRequired = 2;
    static constexpr int kTagDownloadFailed = 4;
    static constexpr int kDialogZOrder = 100;
    // Timer keys.
    static constexpr const char* kSkeletonTimerKey = "krun";
    static constexpr const char* kRetryTimerKey = "kReDownload";
    static constexpr const char* kEnterTimerKey = "kEnterGame";
    static constexpr const char* kAfterCheckTimerKey = "kAfterCheck";
    // The notice a start that reached no server leaves on the home screen, by name.
    static constexpr const char* kOfflineNoticeName = "offline notice";
    static constexpr int kOfflineNoticeZOrder = 100001;
    // Bridge group and selector of the version answer.
    static constexpr const char* kVersionGroup = "getVersionNative";
    // Status texts.
    static constexpr const char* kTextCheckUpdate = "Check update...";
    static constexpr const char* kTextCheckGameInfo = "Check game information...";
    static constexpr const char* kTextCheckData = "Check update data...";
    static constexpr const char* kTextUpdatingData = "Updating new data...";
    static constexpr const char* kTextUpdatingResource = "Updating new resource...";
    static constexpr const char* kTextRetrying = "Update failed, try again...";
    static constexpr const char* kTextRetryNow = "Update data...";
    static constexpr const char* kTextFailedLater = "Update failed, try again later!";
    static constexpr const char* kTextOffline = "Playing offline: the game server cannot be reached.";
    static constexpr const char* kTextLoading = "Loading resource...";
    static constexpr const char* kTextFinished = "Finished...";
    static constexpr const char* kDefaultUpdateMessage = "New update available!";

    static engine::Scene* createScene(Services& services);
    static LoadingScreen* create(Services& services);
    bool init() override;
    void onEnter() override;

    // The host's answer to "VersionSelector" (step 1).
    void onVersionAnswer(const engine::Variant& value);

    // Update popups: OK opens the store page and stops here; Cancel goes on. The connection and
    // download-failure popups go back to the package check.
    void popupLayerDidOKClick(PopupLayer* popup) override;
    void popupLayerDidExit(PopupLayer* popup) override;

    float getProgress() const { return progress_; }
    std::string getStatusText() const;
    const std::string& getAppVersion() const { return appVersion_; }
    const std::string& getUpdateUrl() const { return updateUrl_; }
    // "modelFile", "modelVersion", "resourceFile", "resourceVersion".
    engine::Dictionary* getPackageTable() const { return packages_.get(); }
    int getDownloadRetryCount() const { return downloadRetries_; }
    int getAdsRetryCount() const { return adsRetries_; }
    bool isDownloadingModel() const { return downloadingModel_; }
    // True once the game was entered (the home screen follows two seconds later).
    bool hasEnteredGame() const { return entered_; }
    // True when the start reached no server and entered offline.
    bool isOffline() const { return offline_; }
    engine::Label* getStatusLabel() const { return status_; }

protected:
    explicit LoadingScreen(Services& services) : services_(&services) {}
    ~LoadingScreen() override;

private:
    void setProgress(float percent);
    void setStatus(const std::string& text);
    void startBlinking();
    // The URL of a server path, from the game settings.
    static std::string serverUrl(const std::string& pathAndQuery);

    void startChecks();
    // Seconds the start-up check has left (negative once it is out of time).
    double checkSecondsLeft() const;
    // Goes on once the update check let the start through and the ad rules and the package check
    // have answered.
    void afterCheck();
    void checkUpdate();
    void onUpdateCheck(const engine::HttpResponse& response);
    void requestAdRules();
    void onAdRules(const engine::HttpResponse& response);
    void requestPackageCheck();
    // The package check again, with the check's time anew (after a failed download).
    void checkPackages();
    void onPackageCheck(const engine::HttpResponse& response);
    void onPackagesChecked();
    void addOfflineNotice(engine::Scene* home);
    void downloadModel();
    void downloadResource();
    engine::PackageDownloader* makeDownloader(const char* fileKey, const char* versionKey);
    void onDownloadProgress(int percent);
    void onDownloadDone();
    void onDownloadError(int code);
    void retryDownload();
    // Cancels and lets go of both downloaders.
    void dropDownloaders();
    void enterGame();
    void showPopup(const std::string& message, int tag, bool okOnly);
    // Sends an HTTP GET; the answer reaches `handler` only while this screen is alive.
    void get(const std::string& pathAndQuery, void (LoadingScreen::*handler)(const engine::HttpResponse&));

    engine::Size visibleSize_;
    engine::Vec2 visibleOrigin_;
    float progress_ = 0;
    engine::Label* status_ = nullptr;      // child
    engine::ProgressBar* bar_ = nullptr;   // child of the loading frame
    engine::Node* loadingFrame_ = nullptr; // child
    std::string appVersion_;
    std::string updateUrl_;
    engine::RefPtr<engine::Dictionary> packages_;
    engine::RefPtr<engine::PackageDownloader> modelDownloader_;
    engine::RefPtr<engine::PackageDownloader> resourceDownloader_;
    bool downloadingModel_ = true;
    int downloadRetries_ = 0;
    int adsRetries_ = 0;
    bool versionAsked_ = false;
    bool entered_ = false;
    // The start-up check: when it began, its time, and how far each of its requests is.
    std::chrono::steady_clock::time_point checkStarted_ = std::chrono::steady_clock::now();
    double checkBudget_ = 8;
    bool updateChecked_ = false;
    bool updateBlocks_ = false; // an update dialog is up
    bool adRulesDone_ = false;
    bool packagesChecked_ = false;
    bool packagesAnswered_ = false;
    bool packagesGoneOn_ = false;
    bool offline_ = false;
    // Identifies this screen to server answers arriving after it is gone.
    uint64_t id_ = 0;
    Services* services_;
};

} // namespace vexbolt
