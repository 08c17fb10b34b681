#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "engine/variant.h"

namespace vexbolt::desktop {

struct HostOptions {
    // `--no-video`: every reward-video request fails ({"error": true}).
    bool noVideo = false;
    // Length of a simulated reward video, in seconds of the stage's clock.
    double videoSeconds = 3.0;
    // Show the life notification on the desktop (through `notify-send`, when present) once its
    // time has come; off for headless runs.
    bool desktopNotifications = false;
};

// Answers the native host bridge in-process, the way the phone host would:
//
// - "VersionSelector": {"version": the program's version} under "to_be_called";
// - "playVideoReward": a simulated video of `videoSeconds` on the stage's clock, drawn as a
//   "video" overlay above the running scene, then {"error": false, "skiped": true} under
//   "to_be_called" ({"error": true} at once with `noVideo`). A request while a video plays
//   joins it: the one answer goes to the newest selector when the video ends;
// - "loginFacebook": the local sign-in. A dialog over the running scene asks for the player name
//   (pre-filled with the OS user name; skipped after `setPlayerName`); OK answers {"id": the data
//   folder's stable player id, "name", "email": "", "url": the avatar on the game server, "token":
//   random}, cancel answers with no params (the game then changes nothing);
// - "logoutFacebook": {"error": false} under "to_be_called";
// - "EncodingURL": {"text": the percent-encoded "text"} under "to_be_called";
// - "askText": the same dialog asks for a new name ("kind" "rename", checked as a name) or for the
//   text that confirms deleting the account ("confirm"), under "caption" and pre-filled with
//   "text"; OK answers {"text"}, cancel no params. Never logged with its params;
// - "copyText": puts "text" on the system clipboard; answers {"copied": true or false}. Never
//   logged with its params (the text is a device code);
// - "ShareImageFBSelector": copies "img_to_share" into the data folder's "shared/", logs where
//   the copy is and says so on the screen (or why nothing was shared);
// - "scheduleNotificationForLife": logged; with `desktopNotifications` its "msg" is shown as a
//   desktop notification "time_after" seconds later (real time), unless cancelled first;
// - "RemoveOldLocalNotification": logged; cancels the pending desktop notification;
// - "setupFANFullScreenAds", "trackScreen", "trackEvent", "openGameStoreUpdate" (the store page's
//   "url"): one log line each, with the params.
//
// Log lines ("<message> <params as compact JSON>", the bare name without params) go to the engine log and to
// "host.log" in the data folder. A message it does not know is logged once and ignored. Answers arrive on the
// main thread in a later frame, as the phone's would. Messages reach the host only while it is installed as
// the bridge's receiver.
class DesktopHost {
public:
    static constexpr const char* kLogFileName = "host.log";
    // host.log grows to about this size, then its lines move to "host.log.1".
    static constexpr uintmax_t kLogLimitBytes = 256 * 1024;
    static constexpr const char* kSharedFolder = "shared/";

    explicit DesktopHost(HostOptions options = {});
    // Uninstalls; queued answers of this host are dropped.
    ~DesktopHost();
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // Becomes the receiver of the game's bridge messages.
    void install();
    // Disconnects from the bridge when this host is its receiver.
    void uninstall();

    // One envelope text from the game.
    void handleEnvelope(const std::string& envelope);

    bool isVideoPlaying() const;
    // True while a desktop notification waits for its time.
    bool isNotificationPending() const;
    bool isSignInShown() const;
    // `--player NAME`: from now on "loginFacebook" signs in as `name` at once, without the dialog;
    // an empty name brings the dialog back.
    void setPlayerName(std::string name);
    // Full path of the log file in the data folder.
    static std::string logPath();
    // Where the last shared image was copied; empty before the first successful share.
    const std::string& lastSharedPath() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    bool installed_ = false;
};

// Name of the short message shown on the screen, and how long it stays before it fades.
inline constexpr const char* kMessageName = "desktop-message";
inline constexpr float kMessageSeconds = 3.0f;
// Shows `text` near the bottom of the running scene for a few seconds, above everything, without
// taking touches; a new message replaces the one shown.
void showMessage(const std::string& text);

// RFC 3986 percent-encoding: every byte but the unreserved characters becomes %XX.
std::string percentEncode(const std::string& text);

} // namespace vexbolt::desktop
