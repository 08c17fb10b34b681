/*
 * Shows the player's account in a panel over a dimmed screen and turns its buttons into requests
 * to the native host and to UserManager. init builds the lasting part once (panel, title, status
 * line, close button), while rebuild makes the rest inside a content node it can throw away. The
 * answers to a login, logout or rename do not redraw anything themselves: they change the profile,
 * and update notices that its snapshot differs from the one last drawn and rebuilds. Outcomes go
 * to the status line, which hangs on the panel and so survives a rebuild.
 */
#include "screens/AccountLayer.h"

#include <utility>

#include "codec/PayloadCodec.h"
#include "engine/nine_slice.h"
#include "engine/stage.h"
#include "profile/UserManager.h"
#include "screens/ScreenFit.h"
#include "screens/ScreenKit.h"
#include "services/NativeBridge.h"

namespace vexbolt {

namespace {

constexpr engine::Color4B kBackdrop{0, 0, 0, 180};
constexpr engine::Color4B kCaption{200, 210, 255, 255};
// The panel's size in design units; it settles smaller where the screen is narrower.
constexpr engine::Size kPanelSize{600, 940};

// Centres the label across the panel at height `y`, 540 units wide, which leaves 30 on either
// side. Returns null when no label could be made, so a caller that keeps the pointer must test it
// before use.
engine::Label* addText(engine::Node* parent, const std::string& text, float size, float y,
                       engine::Color4B color = {255, 255, 255, 255}) {
    engine::Label* label = createLabel(text, size, engine::TextAlign::Center, kPanelSize.width - 60);
    if (label != nullptr) {
        label->setAnchorPoint({0.5f, 0.5f});
        label->setPosition(0.5f * kPanelSize.width, y);
        label->setTextColor(color);
        parent->addChild(label);
    }
    return label;
}

// The device code in two lines of six groups, so it reads at a glance.
std::string codeInLines(const std::string& code) {
    constexpr size_t kLine = 6 * 5 - 1; // six groups of four and their dashes
    // The dash between the sixth and seventh groups gives way to the line break. A code of twelve
    // groups has 59 characters: 0 to 28 make the first line, 29 is the dropped dash, and 30 to 58
    // make the second. A code of 30 characters or fewer has nothing to put on a second line and
    // stays as it is.
    return code.size() > kLine + 1 ? code.substr(0, kLine) + "\n" + code.substr(kLine + 1) : code;
}

} // namespace

AccountLayer* AccountLayer::create() {
    auto* layer = new AccountLayer();
    return engine::createWithInit(layer, layer->init());
}

bool AccountLayer::init() {
    // The close button's art is checked before anything is built, because the button is used below
    // without a null test. The panel's own art may be missing; a plain coloured layer then takes
    // its place.
    if (!initOverlay(kBackdrop) || !hasArt("bt_close_stats.png")) {
        return false;
    }
    const engine::Rect visible = visibleArea();
    panel_ = hasArt("pop_up.png") ? static_cast<engine::Node*>(createNineSlice("pop_up.png"))
                                  : engine::ColorLayer::create({40, 50, 110, 255});
    panel_->setAnchorPoint({0.5f, 0.5f});
    panel_->setContentSize(kPanelSize);
    panel_->setPosition(visible.midX(), visible.midY());
    panel_->setScale(0.1f);
    addChild(panel_);
    addText(panel_, "ACCOUNT", 44, kPanelSize.height - 60);
    status_ = addText(panel_, "", 24, 190, kCaption);
    engine::Button* closeButton = addButton(panel_, "bt_close_stats.png", kTagClose,
                                            tapHandler([this](engine::Button* b) { onClickItem(b); }));
    closeButton->setPosition(0.5f * kPanelSize.width, 95);
    closeButton->setKeyRole(engine::Button::KeyRole::Cancel);
    // Needs panel_ to exist, and takes the first snapshot, so the first update redraws only if the
    // profile has changed since.
    rebuild();
    keepX(panel_, 0.5f);
    popIn(panel_, 0.1f);
    keepFitting(panel_, 0, false);
    scheduleUpdate();
    return true;
}

std::string AccountLayer::shownName() const {
    const std::string& stored = UserManager::getInstance()->getUserName();
    // A stored "Ann%20B" is shown as "Ann B". A name that does not decode is shown as stored
    // instead of being lost.
    return PayloadCodec::percentDecode(stored).value_or(stored);
}

// Joins the three fields the content depends on: the id decides between the signed-in and
// signed-out views, the name is shown, and the secret yields the device code. Anything else
// rebuild comes to show from the profile must be added here, or a change to it will not reach the
// screen.
std::string AccountLayer::profileState() const {
    const UserManager* user = UserManager::getInstance();
    return user->getUserID() + "\n" + user->getUserName() + "\n" + user->getSecret();
}

void AccountLayer::update(float) {
    if (profileState() != shownState_) {
        rebuild();
    }
}

void AccountLayer::rebuild() {
    // Without this new snapshot, update would find a difference and rebuild again on each call.
    shownState_ = profileState();
    if (content_ != nullptr) {
        content_->removeFromParent();
    }
    content_ = engine::Node::create();
    content_->setContentSize(kPanelSize);
    panel_->addChild(content_);
    // Both labels belonged to the content just removed. The signed-out view makes no code label,
    // so code_ has to stay null there for getCodeText to return an empty text.
    name_ = nullptr;
    code_ = nullptr;
    auto handler = tapHandler([this](engine::Button* b) { onClickItem(b); });
    const float w = kPanelSize.width;
    const float top = kPanelSize.height;
    UserManager* user = UserManager::getInstance();
    if (!user->getIsLogin()) {
        name_ = addText(content_, "Not signed in", 34, top - 170);
        addText(content_, "Sign in to keep your scores, gems and typing on the game server.", 24, top - 240,
                kCaption);
        engine::Button* login = addButton(content_, "bt_login.png", kTagLogIn, handler);
        login->setPosition(0.5f * w, top - 340);
        return;
    }
    addText(content_, "Signed in as", 24, top - 140, kCaption);
    name_ = addText(content_, shownName(), 36, top - 185);
    engine::Button* rename = addButton(content_, "bt_change_name.png", kTagChangeName, handler);
    rename->setPosition(0.5f * w - 130, top - 265);
    engine::Button* logout = addButton(content_, "bt_logout.png", kTagLogOut, handler);
    logout->setPosition(0.5f * w + 160, top - 265);

    addText(content_, "Device code: type it in \"I have a code\" on another device to play there as you.", 24,
            top - 365, kCaption);
    const std::string code = user->getDeviceCode();
    // The same label holds either the code, at size 30, or the longer sentence that explains its
    // absence, at size 24.
    code_ = addText(content_,
                    code.empty() ? "No code yet: the game server gives one at your next sign-in."
                                 : codeInLines(code),
                    code.empty() ? 24 : 30, top - 448);
    if (!code.empty()) {
        engine::Button* copy = addButton(content_, "bt_copy.png", kTagCopy, handler);
        copy->setPosition(0.5f * w, top - 538);
    }
    // Offered with or without a device code. At 285 it stands above the status line (190) and the
    // close button (95), which belong to the panel.
    engine::Button* remove = addButton(content_, "bt_delete_account.png", kTagDelete, handler);
    remove->setPosition(0.5f * w, 285);
}

void AccountLayer::onClickItem(engine::Button* sender) {
    switch (sender->getTag()) {
    case kTagClose:
        close(panel_, popOut);
        break;
    case kTagChangeName:
        changeName();
        break;
    case kTagLogOut:
        logOut();
        break;
    case kTagCopy:
        copyCode();
        break;
    case kTagDelete:
        deleteAccount();
        break;
    case kTagLogIn:
        UserManager::getInstance()->loginFacebook();
        break;
    default:
        break;
    }
}

void AccountLayer::changeName() {
    // The callbacks hold a counted reference, so the layer outlives a close that happens while the
    // host's dialog or the server's answer is pending. The inner callback copies it for the second
    // wait.
    engine::RefPtr<AccountLayer> self(this);
    NativeBridge::getInstance().request(
        "account", "askTextSelector", "askText",
        engine::Variant::Map{{"kind", "rename"}, {"caption", "New player name"}, {"text", shownName()}},
        [self](engine::Node*, const engine::Variant& answer) {
            // A cancelled dialog or an empty name ends here, with the status line left as it was.
            if (!answer.isMap() || answer["text"].asString().empty()) {
                return;
            }
            self->setStatus("Changing your name…");
            UserManager::getInstance()->changeUserName(answer["text"].asString(), [self](bool ok) {
                self->setStatus(ok ? "Your name is changed."
                                   : "The game server did not take the name; nothing changed.");
            });
        });
}

void AccountLayer::logOut() {
    // The identity is cleared when the host's answer reaches UserManager; update then switches the
    // panel to the signed-out view.
    UserManager::getInstance()->logoutFacebook();
    setStatus("Logged out. Your device code signs you in again.");
}

void AccountLayer::copyCode() {
    const std::string code = UserManager::getInstance()->getDeviceCode();
    if (code.empty()) {
        return;
    }
    engine::RefPtr<AccountLayer> self(this);
    NativeBridge::getInstance().request(
        "account", "copyTextSelector", "copyText", engine::Variant::Map{{"text", code}},
        [self](engine::Node*, const engine::Variant& answer) {
            // An answer that is not a map counts as a failed copy, so the player is told to type
            // the code.
            self->setStatus(answer.isMap() && answer["copied"].asBool()
                                ? "The code is copied."
                                : "Could not copy: type the code on the other device.");
        });
}

void AccountLayer::deleteAccount() {
    // The callback keeps its own copy of this name, so the typed text is compared with the name
    // the caption asked for even if the profile is renamed meanwhile.
    const std::string name = shownName();
    engine::RefPtr<AccountLayer> self(this);
    NativeBridge::getInstance().request(
        "account", "askTextSelector", "askText",
        engine::Variant::Map{{"kind", "confirm"},
                             {"caption", "Type " + name +
                                             " to delete your account: your scores, profile and typing "
                                             "history leave the game server for good."},
                             {"text", ""}},
        [self, name](engine::Node*, const engine::Variant& answer) {
            if (!answer.isMap()) {
                return;
            }
            // The match is exact: a difference in case or a stray space is enough to stop the
            // deletion.
            if (answer["text"].asString() != name) {
                self->setStatus("The name did not match; nothing was deleted.");
                return;
            }
            self->setStatus("Deleting your account…");
            UserManager::getInstance()->deleteAccount([self](bool ok) {
                self->setStatus(ok ? "Your account is deleted. This device starts afresh."
                                   : "The game server cannot be reached; nothing was deleted.");
            });
        });
}

void AccountLayer::setStatus(const std::string& text) {
    if (status_ != nullptr) {
        status_->setString(text);
    }
}

std::string AccountLayer::getNameText() const {
    return name_ != nullptr ? name_->getString() : std::string();
}

// Gives the text as drawn: with the line break of codeInLines, or the "No code yet" sentence when
// the player has no secret.
std::string AccountLayer::getCodeText() const {
    return code_ != nullptr ? code_->getString() : std::string();
}

std::string AccountLayer::getStatusText() const {
    return status_ != nullptr ? status_->getString() : std::string();
}

} // namespace vexbolt
