/*
 * Plays the platform side of the game's message bridge on a desktop. A JSON envelope from the game
 * reaches `handleEnvelope`, which picks a helper by message name; where the game expects an
 * answer, it goes back through NativeBridge in a later frame, addressed to the selector the game
 * sent as "to_be_called". Dialogs, the mock video and queued answers hold only a weak reference to
 * the shared State, so whatever fires after the host is gone does nothing. The bridge's receiver
 * holds a plain pointer to the host, so it must be cleared before the host dies.
 */
#include "host.h"

#include <SDL.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "desktop_notifier.h"
#include "engine/action.h"
#include "engine/files.h"
#include "engine/input.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/stage.h"
#include "screens/OverlayLayer.h"
#include "services/NativeBridge.h"
#include "shell/version.h"
#include "sign_in.h"

namespace vexbolt::desktop {

// Owned by the host through a shared_ptr. Deferred work takes a weak_ptr and locks it when it
// runs, so a failed lock is the sign that the host was destroyed in between.
struct DesktopHost::State {
    HostOptions options;
    std::unique_ptr<DesktopNotifier> notifier;
    // Names already reported as unknown, so that a message the game sends again and again fills
    // one log line per host, not one each time.
    std::set<std::string> unknownLogged;
    bool videoPlaying = false;
    // A reading of the stage's total time and not of a wall clock, so in a headless run the video
    // lasts virtual seconds.
    double videoStart = 0;
    // Selector of the newest video request; the one answer at the end of the video goes to it.
    std::string videoSelector;
    // A counted reference: the layer, and with it the label `countdown` points to, stays alive
    // even if the scene that shows it is replaced while the video plays.
    engine::RefPtr<engine::Node> overlay;
    engine::Label* countdown = nullptr; // a child of the overlay
    std::string lastShared;
    engine::RefPtr<SignInDialog> signIn;
    // Kept here and not in the dialog's callback, so that a request made while the dialog is open
    // can redirect its answer.
    std::string signInSelector;
    // When not empty, sign-in requests are answered with this name at once and no dialog is shown.
    std::string playerName;
};

namespace {

using StateRef = std::weak_ptr<DesktopHost::State>;

// Above every screen, dialog and purchase message of the game.
constexpr int kOverlayZOrder = 100000;
// Clock steps are floats summed into a double: allow for the rounding.
constexpr double kTimeSlack = 1e-6;
// The longest delay of a desktop notification: a week.
constexpr double kMaxNotificationDelay = 7 * 24 * 3600.0;

// Writes to the engine's log and then to the host's own file. A file that cannot be opened costs
// only the second copy.
void writeLog(const std::string& line) {
    engine::logInfo("host: " + line);
    // Bounded: past its limit the log moves to "host.log.1" (replacing the one before) and starts anew.
    const std::string path = DesktopHost::logPath();
    std::error_code error;
    // On failure, as with a log that does not exist yet, file_size returns the largest value of
    // its type, which would pass the limit test. `error` is set by then, because && evaluates its
    // left side first, and stops the rename.
    if (std::filesystem::file_size(path, error) >= DesktopHost::kLogLimitBytes && !error) {
        std::filesystem::rename(path, path + ".1", error);
    }
    // Opened and closed for each line, so the rename above never moves a file this function still
    // has open. Append mode creates the file after a move.
    std::ofstream out(path, std::ios::app);
    if (out) {
        out << line << '\n';
    }
}

void logMessage(const BridgeMessage& message) {
    writeLog(message.params.isNull() ? message.name
                                     : message.name + " " + NativeBridge::toJson(message.params));
}

// Delivers an answer to the game in a later frame, unless the host is gone by then.
void answerLater(const StateRef& state, const std::string& selector, engine::Variant params) {
    if (selector.empty()) {
        writeLog("no \"to_be_called\": the answer has nowhere to go");
        return;
    }
    // Encoded now, so the queued function carries a finished string and needs nothing from the
    // caller when it runs.
    std::string envelope = NativeBridge::encodeEnvelope(selector, params);
    engine::Stage::instance().performInMainThread([state, envelope] {
        if (state.lock()) {
            NativeBridge::getInstance().receiveMessage(envelope);
        }
    });
}

// Rounds up, so the text shows 1 until the time is over. The slack absorbs clock rounding:
// 29.0000004 seconds left gives ceil(28.9999994) = 29, where a plain ceil would show 30. Negative
// input counts as 0.
std::string secondsLeftText(double seconds) {
    return "ends in " + std::to_string(static_cast<int>(std::ceil(std::max(0.0, seconds) - kTimeSlack))) +
           " s";
}

// Without a running scene nothing is shown and `countdown` stays null. The video is still timed
// and answered, which is why `pollVideo` tests the label before using it.
void showVideoOverlay(DesktopHost::State& state) {
    engine::Scene* scene = engine::Stage::instance().getRunningScene();
    if (scene == nullptr) {
        return;
    }
    // A playing video covers the game: it takes every touch.
    OverlayLayer* layer = OverlayLayer::create({0, 0, 0, 230});
    const engine::Size size = layer->getContentSize();
    if (engine::Label* title = engine::Label::createWithSystemFont("video", 96)) {
        title->setAnchorPoint({0.5f, 0.5f});
        title->setPosition(size.width / 2, size.height * 0.55f);
        layer->addChild(title);
    }
    state.countdown = engine::Label::createWithSystemFont(secondsLeftText(state.options.videoSeconds), 40);
    if (state.countdown != nullptr) {
        state.countdown->setAnchorPoint({0.5f, 0.5f});
        state.countdown->setPosition(size.width / 2, size.height * 0.45f);
        state.countdown->setTextColor({200, 200, 200, 255});
        layer->addChild(state.countdown);
    }
    scene->addChild(layer, kOverlayZOrder);
    state.overlay = layer;
}

// Does nothing harmful when no overlay is up. `countdown` has to be cleared together with the
// layer, since the label can be freed with it.
void hideVideoOverlay(DesktopHost::State& state) {
    if (state.overlay) {
        state.overlay->removeFromParent();
    }
    state.overlay = nullptr;
    state.countdown = nullptr;
}

// Runs once a frame while a video plays; answers when it has played long enough.
void pollVideo(const StateRef& weak) {
    std::shared_ptr<DesktopHost::State> state = weak.lock();
    if (!state || !state->videoPlaying) {
        return;
    }
    // With videoSeconds at 5 and a start at 12.0, the video ends on the first poll where the total
    // time reaches 17.0, give or take the slack.
    const double elapsed = engine::Stage::instance().getTotalTime() - state->videoStart;
    if (elapsed + kTimeSlack < state->options.videoSeconds) {
        if (state->countdown != nullptr) {
            state->countdown->setString(secondsLeftText(state->options.videoSeconds - elapsed));
        }
        engine::Stage::instance().performInMainThread([weak] { pollVideo(weak); });
        return;
    }
    // Cleared before the answer goes out, because the game may ask for another video while it
    // handles the message. With the flag still set, `playVideo` would only swap the selector and
    // no poll would be left to answer it. The local shared_ptr also keeps the state alive through
    // the call.
    state->videoPlaying = false;
    hideVideoOverlay(*state);
    writeLog("video finished; reward granted");
    NativeBridge::getInstance().receiveMessage(NativeBridge::encodeEnvelope(
        state->videoSelector, engine::Variant::Map{{"error", false}, {"skiped", true}}));
}

void playVideo(const std::shared_ptr<DesktopHost::State>& state, const std::string& selector) {
    if (state->options.noVideo) {
        writeLog("no video available (--no-video)");
        answerLater(state, selector, engine::Variant::Map{{"error", true}});
        return;
    }
    if (selector.empty()) {
        writeLog("no \"to_be_called\": the answer has nowhere to go");
        return;
    }
    // Set before the test below on purpose: a request during a running video neither restarts it
    // nor adds a second poll, it only takes over the answer. The earlier request then gets none.
    state->videoSelector = selector;
    if (state->videoPlaying) {
        return;
    }
    state->videoPlaying = true;
    state->videoStart = engine::Stage::instance().getTotalTime();
    showVideoOverlay(*state);
    StateRef weak = state;
    engine::Stage::instance().performInMainThread([weak] { pollVideo(weak); });
}

engine::Variant identityAnswer(const SignInIdentity& identity) {
    engine::Variant::Map answer{{"id", identity.id},
                                {"name", identity.name},
                                {"email", identity.email},
                                {"url", identity.url},
                                {"token", identity.token}};
    // The key is left out altogether when there is no secret, so the game can tell the two cases
    // apart by its presence.
    if (!identity.secret.empty()) {
        answer.set("secret", identity.secret);
    }
    return answer;
}

// Answers at once for a preset player name, otherwise through a dialog. One dialog serves
// overlapping requests: each stores its selector first, and the callback reads the stored one when
// the player is done.
void signIn(const std::shared_ptr<DesktopHost::State>& state, const std::string& selector) {
    if (!state->playerName.empty()) {
        const SignInIdentity identity = signInAs(state->playerName);
        writeLog("signed in as \"" + identity.name + "\" (player " + identity.id + ")");
        answerLater(state, selector, identityAnswer(identity));
        return;
    }
    state->signInSelector = selector;
    if (state->signIn && state->signIn->isRunning()) {
        return; // the dialog already shown answers the newest request
    }
    // A dialog that left with its scene (the screen changed under it) asks no more.
    state->signIn = nullptr;
    engine::Scene* scene = engine::Stage::instance().getRunningScene();
    // The state holds the dialog and the dialog holds this callback, so capturing a shared_ptr
    // here would form a cycle that keeps both alive.
    StateRef weak = state;
    SignInDialog* dialog = SignInDialog::create(osUserName(), [weak](std::optional<SignInAnswer> answer) {
        std::shared_ptr<DesktopHost::State> state = weak.lock();
        if (!state) {
            return;
        }
        state->signIn = nullptr;
        if (!answer) {
            writeLog("sign-in cancelled");
            // Cancelling still sends an answer, with null params, so it differs from a sign-in,
            // which carries a map.
            answerLater(state, state->signInSelector, engine::Variant());
            return;
        }
        const SignInIdentity identity =
            answer->isCode() ? signInWithCode(answer->userId, answer->secret) : signInAs(answer->name);
        writeLog(answer->isCode() ? "signed in with a device code (player " + identity.id + ")"
                                  : "signed in as \"" + identity.name + "\" (player " + identity.id + ")");
        answerLater(state, state->signInSelector, identityAnswer(identity));
    });
    if (scene == nullptr || dialog == nullptr) {
        writeLog("sign-in: no screen to ask on; cancelled");
        answerLater(state, selector, engine::Variant());
        return;
    }
    scene->addChild(dialog, kOverlayZOrder);
    state->signIn = dialog;
}

// Asks the player to type a text over the game's screen: a new name ("kind" "rename", checked as a
// name is) or the text that confirms deleting the account ("confirm"), with "caption" over the
// field. Answers {"text"} on OK and no params on cancel.
void askText(const std::shared_ptr<DesktopHost::State>& state, const std::string& selector,
             const engine::Variant& params) {
    // Unlike the sign-in dialog, this one is not recorded in the state: each request opens its
    // own, and the selector travels in its callback. Any "kind" other than "rename" is treated as
    // a confirmation.
    engine::Scene* scene = engine::Stage::instance().getRunningScene();
    const bool rename = params["kind"].asString() == "rename";
    StateRef weak = state;
    SignInDialog* dialog = SignInDialog::create(
        params["text"].asString(),
        [weak, selector](std::optional<SignInAnswer> answer) {
            if (std::shared_ptr<DesktopHost::State> state = weak.lock()) {
                answerLater(state, selector,
                            answer ? engine::Variant(engine::Variant::Map{{"text", answer->name}})
                                   : engine::Variant());
            }
        },
        rename ? SignInDialog::Purpose::Rename : SignInDialog::Purpose::Confirm,
        params["caption"].asString());
    if (scene == nullptr || dialog == nullptr) {
        answerLater(state, selector, engine::Variant());
        return;
    }
    scene->addChild(dialog, kOverlayZOrder);
}

// Puts "text" on the system clipboard; answers {"copied": true or false}.
void copyText(const std::shared_ptr<DesktopHost::State>& state, const std::string& selector,
              const engine::Variant& params) {
    // The clipboard belongs to SDL's video subsystem, so a run that never started it reports false
    // without trying. SDL_SetClipboardText returns 0 on success.
    const bool copied =
        SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_SetClipboardText(params["text"].asString().c_str()) == 0;
    answerLater(state, selector, engine::Variant::Map{{"copied", copied}});
}

// The part after the last '/'. A path that ends in '/' gives an empty name, which `shareImage`
// refuses.
std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name in `folder` that is not taken yet: "image_1.png", then "image_1-2.png", ...
std::string freeName(const std::string& folder, const std::string& name) {
    if (!engine::Files::fileExists(folder + name)) {
        return folder + name;
    }
    // The number goes before the extension: "image_1.png" splits into "image_1" and ".png". With
    // no dot, or only a leading one, the whole name is the stem, so ".png" becomes ".png-2".
    // `folder` is joined as it is and must end in '/'.
    const size_t dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = stem.size() == name.size() ? "" : name.substr(dot);
    for (int n = 2;; ++n) {
        std::string candidate = folder + stem + "-" + std::to_string(n) + ext;
        if (!engine::Files::fileExists(candidate)) {
            return candidate;
        }
    }
}

// Copies the image into the shared folder under a free name, so earlier shares are not
// overwritten. Every outcome is both logged and shown to the player, and `lastShared` changes only
// once the copy is written.
void shareImage(DesktopHost::State& state, const engine::Variant& params) {
    const std::string source = params["img_to_share"].asString();
    const std::string name = baseName(source);
    if (source.empty() || name.empty() || !engine::Files::fileExists(source)) {
        writeLog("share: no image at \"" + source + "\"; nothing shared");
        showMessage("Nothing to share: the screenshot is missing");
        return;
    }
    std::ifstream in(source, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened leaves the stream failed without end-of-file, and is told
    // apart here from one that is merely empty.
    if (!in.good() && !in.eof()) {
        writeLog("share: cannot read \"" + source + "\"; nothing shared");
        showMessage("Nothing shared: the screenshot cannot be read");
        return;
    }
    const std::string folder = engine::Files::instance().writablePath() + DesktopHost::kSharedFolder;
    if (!engine::Files::createDirectories(folder)) {
        writeLog("share: cannot create \"" + folder + "\"; nothing shared");
        showMessage("Nothing shared: the data folder is not writable");
        return;
    }
    const std::string target = freeName(folder, name);
    if (!engine::Files::writeFileAtomically(target, bytes)) {
        writeLog("share: cannot write \"" + target + "\"; nothing shared");
        showMessage("Nothing shared: the data folder is not writable");
        return;
    }
    state.lastShared = target;
    writeLog("share: the image is in " + target);
    showMessage("Screenshot saved to " + target);
}

} // namespace

void showMessage(const std::string& text) {
    engine::Scene* scene = engine::Stage::instance().getRunningScene();
    if (scene == nullptr) {
        return;
    }
    // At most one message per scene: a new one replaces the one still showing, along with its
    // timer.
    scene->removeChildByName(kMessageName);
    const engine::Size visible = engine::Stage::instance().getVisibleSize();
    engine::Label* label = engine::Label::createWithSystemFont(text, 28);
    if (label == nullptr) {
        return;
    }
    // Must come before the size is read, as the box is built around the wrapped text. Text 500
    // wide gets a box 540 wide, 20 to spare on each side.
    label->setWrapWidth(0.85f * visible.width);
    const engine::Size size = label->getContentSize();
    engine::ColorLayer* box = engine::ColorLayer::create({0, 0, 0, 200}, size.width + 40, size.height + 30);
    box->setPosition(0.5f * (visible.width - box->getContentSize().width), 0.12f * visible.height);
    label->setAnchorPoint({0.5f, 0.5f});
    label->setPosition(0.5f * box->getContentSize().width, 0.5f * box->getContentSize().height);
    box->addChild(label);
    box->setName(kMessageName);
    // One above the video and the dialogs, so a message stays readable while one of them covers
    // the game.
    scene->addChild(box, kOverlayZOrder + 1);
    // It takes no touches: the game goes on under it, and it goes away by itself.
    box->runAction(engine::Sequence::create({engine::DelayTime::create(kMessageSeconds),
                                             engine::FadeOut::create(0.3f), engine::RemoveSelf::create()}));
}

std::string percentEncode(const std::string& text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // Works on bytes, so each byte of a multi-byte UTF-8 character gets its own escape: a space
    // becomes "%20" and "é" becomes "%C3%A9". The loop variable must be unsigned, or bytes from
    // 0x80 up would be negative and index outside the hex table.
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0f];
        }
    }
    return out;
}

DesktopHost::DesktopHost(HostOptions options) : state_(std::make_shared<State>()) {
    state_->options = options;
    // Without the option `notifier` stays null, and the notification messages are then logged and
    // nothing more.
    if (options.desktopNotifications) {
        state_->notifier = std::make_unique<DesktopNotifier>();
    }
}

DesktopHost::~DesktopHost() {
    // Comes first, so that no message from the game can reach the host while it is being taken
    // apart. The dialog and the overlay are children of the scene, which may outlive the host, so
    // they are removed by hand.
    uninstall();
    if (state_->signIn) {
        state_->signIn->removeFromParent();
        state_->signIn = nullptr;
    }
    if (state_->overlay) {
        hideVideoOverlay(*state_);
    }
}

void DesktopHost::install() {
    NativeBridge::getInstance().setReceiver(
        [this](const std::string& envelope) { handleEnvelope(envelope); });
    installed_ = true;
}

void DesktopHost::uninstall() {
    // A host that was never installed must leave the bridge alone, or it would clear a receiver
    // that someone else set.
    if (installed_) {
        NativeBridge::getInstance().setReceiver({});
        installed_ = false;
    }
}

void DesktopHost::setPlayerName(std::string name) {
    state_->playerName = std::move(name);
}

bool DesktopHost::isSignInShown() const {
    return state_->signIn.get() != nullptr;
}

bool DesktopHost::isNotificationPending() const {
    return state_->notifier && state_->notifier->isPending();
}

bool DesktopHost::isVideoPlaying() const {
    return state_->videoPlaying;
}

const std::string& DesktopHost::lastSharedPath() const {
    return state_->lastShared;
}

std::string DesktopHost::logPath() {
    return engine::Files::instance().writablePath() + kLogFileName;
}

// Dispatches on the message's exact name. What gets logged differs by branch: most write the
// params too, but those that may carry something private write the name alone.
void DesktopHost::handleEnvelope(const std::string& envelope) {
    std::string error;
    std::optional<BridgeMessage> message = NativeBridge::decodeEnvelope(envelope, &error);
    if (!message) {
        writeLog("unreadable message from the game: " + error);
        return;
    }
    const std::string& name = message->name;
    const std::string selector = message->params["to_be_called"].asString();
    if (name == "VersionSelector") {
        logMessage(*message);
        answerLater(state_, selector, engine::Variant::Map{{"version", gameVersion()}});
    } else if (name == "playVideoReward") {
        logMessage(*message);
        playVideo(state_, selector);
    } else if (name == "loginFacebook") {
        logMessage(*message);
        signIn(state_, selector);
    } else if (name == "logoutFacebook") {
        logMessage(*message);
        // Not empty: an envelope leaves out empty params, and the game hears only a map.
        answerLater(state_, selector, engine::Variant::Map{{"error", false}});
    } else if (name == "askText") {
        // Not logged with its params: the text may be what the player is about to confirm.
        writeLog(name);
        askText(state_, selector, message->params);
    } else if (name == "copyText") {
        writeLog(name); // the text may be the player's device code
        copyText(state_, selector, message->params);
    } else if (name == "EncodingURL") {
        logMessage(*message);
        answerLater(state_, selector,
                    engine::Variant::Map{{"text", percentEncode(message->params["text"].asString())}});
    } else if (name == "ShareImageFBSelector") {
        logMessage(*message);
        shareImage(*state_, message->params);
    } else if (name == "setupFANFullScreenAds" || name == "trackScreen" || name == "trackEvent" ||
               name == "openGameStoreUpdate") {
        // Logging is all that happens for these; no answer is sent, even if a selector came along.
        logMessage(*message);
    } else if (name == "scheduleNotificationForLife") {
        logMessage(*message);
        if (state_->notifier) {
            const std::string delay = message->params["time_after"].asString();
            double seconds = 0;
            // The whole string has to be a number: "30" is accepted, while "30s" stops the parse
            // early and is refused, as are an empty text, a negative delay and one over 604800
            // seconds. NaN fails the `>= 0` comparison.
            auto [end, ec] = std::from_chars(delay.data(), delay.data() + delay.size(), seconds);
            if (ec == std::errc() && end == delay.data() + delay.size() && seconds >= 0 &&
                seconds <= kMaxNotificationDelay) {
                state_->notifier->schedule(message->params["msg"].asString(), seconds);
            } else {
                writeLog("scheduleNotificationForLife: \"time_after\" is not a delay in seconds; nothing "
                         "scheduled");
            }
        }
    } else if (name == "RemoveOldLocalNotification") {
        logMessage(*message);
        if (state_->notifier) {
            state_->notifier->cancel();
        }
    } else if (state_->unknownLogged.insert(name).second) {
        writeLog("unknown message \"" + name + "\" ignored");
    }
}

} // namespace vexbolt::desktop
