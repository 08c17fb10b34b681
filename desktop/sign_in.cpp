/*
 * Makes the identity a desktop player signs in with, and runs the dialog that asks for it. The
 * identity functions share one small file in the writable folder: stablePlayerId reads it or makes
 * it, and signInWithCode overwrites it. The dialog edits name_ on key presses and redraws it
 * through refreshField. confirm checks the text according to the dialog's purpose, or as a device
 * code once enterCode has run. Accepted text and a cancel both end in finish, which closes the
 * dialog and then hands the answer to the caller.
 */
#include "sign_in.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <random>
#include <unistd.h>
#include <utility>
#include <vector>

#include "codec/PlayerRules.h"
#include "engine/button.h"
#include "engine/files.h"
#include "engine/input.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/nine_slice.h"
#include "engine/stage.h"
#include "profile/ProfileEnvironment.h"
#include "screens/ScreenFit.h"
#include "screens/ScreenKit.h"

namespace vexbolt::desktop {

namespace {

constexpr const char* kPlayerIdFile = "player-id";
// The field's text is drawn no smaller than this part of its size.
constexpr float kSmallestFieldScale = 0.75f;

// Each digit takes four bits of a fresh draw as an index of 0 to 15 into kHex, so 16 digits make a
// 64-bit id and 32 digits a 128-bit token.
std::string randomHex(size_t digits) {
    static const char* kHex = "0123456789abcdef";
    std::random_device device;
    std::string out;
    for (size_t i = 0; i < digits; ++i) {
        out += kHex[device() & 0x0f];
    }
    return out;
}

// Accepts exactly what randomHex(16) can produce. Upper-case digits are refused, and so is the
// empty string that stablePlayerId holds when there is no file to read.
bool isHexId(const std::string& text) {
    if (text.size() != 16) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// The character a key types into the name field, or 0 for none.
char typedChar(engine::KeyCode key, bool shift) {
    const int code = static_cast<int>(key);
    // Letter keys carry their lower-case codes. With Shift, 'c' (99) becomes 99 - 97 + 65 = 67,
    // which is 'C'.
    if (code >= 'a' && code <= 'z') {
        return static_cast<char>(shift ? code - 'a' + 'A' : code);
    }
    // Shift makes no difference to these: Shift with '1' still types '1'.
    if ((code >= '0' && code <= '9') || code == ' ' || code == '-' || code == '_' || code == '.') {
        return static_cast<char>(code);
    }
    return 0;
}

} // namespace

std::string osUserName() {
    // A USER that is set but empty counts as unknown and falls through to the account entry.
    if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') {
        return user;
    }
    // getpwuid returns storage that a later call may overwrite; the returned string is a copy of
    // the name.
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_name != nullptr) {
        return entry->pw_name;
    }
    return {};
}

std::string stablePlayerId() {
    const std::string path = engine::Files::instance().writablePath() + kPlayerIdFile;
    std::string id;
    // A file that cannot be opened leaves id empty, and getline drops the newline written after
    // the id. Either way isHexId decides: anything but a well-formed id is replaced by a new one.
    if (std::ifstream in(path); in) {
        std::getline(in, id);
    }
    if (isHexId(id)) {
        return id;
    }
    id = randomHex(16);
    if (!engine::Files::writeFileAtomically(path, id + "\n")) {
        engine::logWarning("sign-in: cannot write " + path + "; the player id lasts this run only");
    }
    return id;
}

SignInIdentity signInAs(const std::string& name) {
    SignInIdentity identity;
    identity.id = stablePlayerId();
    identity.name = name;
    identity.url = ProfileEnvironment::avatarUrlFor(identity.id);
    identity.token = randomHex(32);
    return identity;
}

SignInIdentity signInWithCode(const std::string& userId, const std::string& secret) {
    const std::string path = engine::Files::instance().writablePath() + kPlayerIdFile;
    // This replaces the id the folder had before. A later stablePlayerId takes the new one back as
    // long as it has the 16 hex digits that isHexId asks for.
    if (!engine::Files::writeFileAtomically(path, userId + "\n")) {
        engine::logWarning("sign-in: cannot write " + path + "; the player id lasts this run only");
    }
    SignInIdentity identity;
    identity.id = userId;
    identity.url = ProfileEnvironment::avatarUrlFor(identity.id);
    identity.token = randomHex(32);
    identity.secret = secret;
    return identity;
}

SignInDialog* SignInDialog::create(const std::string& prefilledName, Done done, Purpose purpose,
                                   const std::string& caption) {
    auto* dialog = new SignInDialog();
    return engine::createWithInit(dialog,
                                  dialog->initWithName(prefilledName, std::move(done), purpose, caption));
}

bool SignInDialog::initWithName(const std::string& name, Done done, Purpose purpose,
                                const std::string& caption) {
    if (!initOverlay({0, 0, 0, 170})) {
        return false;
    }
    // Cut to the limit keyPressed keeps while typing, so a long prefilled name does not start
    // beyond it.
    name_ = name.substr(0, kMaxNameLength);
    done_ = std::move(done);
    purpose_ = purpose;

    // The game's dialog panel when the art is loaded, a plain one otherwise.
    engine::Node* panel = hasArt("pop_up.png") ? static_cast<engine::Node*>(createNineSlice("pop_up.png"))
                                               : engine::ColorLayer::create({40, 44, 60, 255});
    panel->setAnchorPoint({0.5f, 0.5f});
    addChild(panel);

    // Only the heights are settled here. The x position depends on the panel's width, so the
    // layout function below keeps its own copy of this list and centres each label whenever it
    // runs.
    std::vector<std::pair<engine::Label*, float>> lines; // each label and its height on the panel
    auto place = [&](engine::Label* label, float y) {
        if (label != nullptr) {
            label->setAnchorPoint({0.5f, 0.5f});
            panel->addChild(label, 1);
            lines.emplace_back(label, y);
        }
    };
    const char* title = purpose == Purpose::SignIn   ? "Sign in"
                        : purpose == Purpose::Rename ? "Change name"
                                                     : "Delete account";
    place(createLabel(title, 40, engine::TextAlign::Center, 0, kDisplayFont), 0.84f * kPanelHeight);
    caption_ = createLabel(caption.empty() ? "Player name" : caption, 26, engine::TextAlign::Center);
    place(caption_, 0.68f * kPanelHeight);
    engine::ColorLayer* box = engine::ColorLayer::create({255, 255, 255, 235}, 0, 60);
    box->setAnchorPoint({0, 0});
    panel->addChild(box);
    field_ = createLabel("", 32, engine::TextAlign::Center);
    if (field_ != nullptr) {
        field_->setTextColor({20, 20, 20, 255});
    }
    place(field_, 0.5f * kPanelHeight);
    error_ = createLabel("", 22, engine::TextAlign::Center);
    if (error_ != nullptr) {
        error_->setTextColor({255, 150, 140, 255});
    }
    place(error_, 0.5f * kPanelHeight - 50);

    // One handler serves all the buttons and tells them apart by tag; a tag that is neither OK nor
    // code counts as cancel.
    auto handler = tapHandler([this](engine::Button* sender) {
        if (sender->getTag() == kTagOK) {
            confirm();
        } else if (sender->getTag() == kTagCode) {
            enterCode();
        } else {
            cancel();
        }
    });
    engine::Button* ok = addButton(panel, "bt_ok.png", kTagOK, handler, 1);
    engine::Button* no = addButton(panel, "bt_cancel.png", kTagCancel, handler, 1);
    if (ok != nullptr) {
        ok->setAnchorPoint({0, 0});
        ok->setKeyRole(engine::Button::KeyRole::Default);
    }
    if (no != nullptr) {
        no->setAnchorPoint({1, 0});
        no->setKeyRole(engine::Button::KeyRole::Cancel);
    }
    place(createLabel("Enter: OK   Esc: cancel", 22, engine::TextAlign::Center), 32);
    if (purpose == Purpose::SignIn) {
        // Another device's code signs this one in as the same player.
        codeButton_ = addButton(this, "bt_have_code.png", kTagCode, handler, 1);
        codeButton_->setAnchorPoint({0.5f, 1});
    }

    // The panel is as wide as the screen allows up to its widest, in the middle of it.
    keepLayout(this, [this, panel, lines, box, ok, no] {
        const engine::Rect visible = visibleArea();
        // A visible width of 500 gives a panel of 450, and one of 800 gives the full 560. The
        // height does not change, which is why the labels' heights could be fixed beforehand.
        const engine::Size size{std::min(kPanelWidth, 0.9f * visible.size.width), kPanelHeight};
        panel->setContentSize(size);
        panel->setPosition(visible.midX(), visible.midY());
        for (const auto& [label, y] : lines) {
            label->setPosition(0.5f * size.width, y);
        }
        for (engine::Label* wrapped : {caption_, error_}) {
            if (wrapped != nullptr) {
                wrapped->setWrapWidth(0.9f * size.width);
            }
        }
        box->setContentSize({0.8f * size.width, 60});
        // With a height of 430 the box spans 185 to 245, centred on the field's label at 215.
        box->setPosition(0.1f * size.width, 0.5f * size.height - 30);
        // Slightly narrower than the box (0.78 against 0.8 of the panel), so the text keeps a
        // margin. It must be set before refreshField, which fits the text to it.
        fieldWidth_ = 0.78f * size.width;
        refreshField();
        if (ok != nullptr) {
            // OK is anchored at its lower left corner and cancel at its lower right, so the gap
            // between them stays 60 whatever the size of their art.
            ok->setPosition(0.5f * size.width + 30, 62);
        }
        if (no != nullptr) {
            no->setPosition(0.5f * size.width - 30, 62);
        }
        if (codeButton_ != nullptr) {
            // This button is a child of the dialog, not of the panel, so its place is worked out
            // from the panel's: its top edge lies 16 below the panel's bottom edge.
            codeButton_->setPosition(panel->getPositionX(), panel->getPositionY() - 0.5f * size.height - 16);
        }
    });
    return true;
}

void SignInDialog::enterCode() {
    // A second call would wipe the code typed so far, and the other purposes have no use for a
    // code.
    if (codeEntry_ || purpose_ != Purpose::SignIn) {
        return;
    }
    codeEntry_ = true;
    name_.clear();
    if (caption_ != nullptr) {
        caption_->setString("Device code (in ACCOUNT)");
    }
    if (codeButton_ != nullptr) {
        codeButton_->setVisible(false);
        codeButton_->setEnabled(false);
    }
    showError("");
    refreshField();
}

std::string SignInDialog::getError() const {
    return error_ != nullptr ? error_->getString() : std::string();
}

void SignInDialog::showError(const std::string& text) {
    if (error_ != nullptr) {
        error_->setString(text);
    }
}

void SignInDialog::onEnter() {
    OverlayLayer::onEnter();
    engine::Stage::instance().getInput().addKeyListener(
        this, [this](engine::KeyCode key) { keyReleased(key); },
        [this](engine::KeyCode key) { keyPressed(key); });
}

// Text and Shift are handled on the press; Enter and Back wait for the release, in keyReleased.
void SignInDialog::keyPressed(engine::KeyCode key) {
    if (isClosing()) {
        return;
    }
    if (key == engine::KeyCode::Shift) {
        shift_ = true;
        return;
    }
    if (key == engine::KeyCode::Backspace) {
        if (!name_.empty()) {
            name_.pop_back();
            refreshField();
        }
        return;
    }
    // A device code is 12 groups of four with 11 dashes between them: 48 + 11 = 59 characters,
    // well beyond the limit for a name.
    const size_t longest = codeEntry_ ? kMaxCodeLength : kMaxNameLength;
    if (const char c = typedChar(key, shift_); c != 0 && name_.size() < longest) {
        name_ += c;
        refreshField();
    }
}

void SignInDialog::keyReleased(engine::KeyCode key) {
    if (isClosing()) {
        return;
    }
    if (key == engine::KeyCode::Shift) {
        shift_ = false;
    } else if (key == engine::KeyCode::Enter) {
        confirm();
    } else if (key == engine::KeyCode::Back) {
        cancel();
    }
}

void SignInDialog::refreshField() {
    if (field_ != nullptr) {
        // A long text (a whole device code) shrinks a little, then shows its end, as a text field
        // scrolls: what is typed last is always in view.
        std::string shown = name_ + "|";
        // The bar after the text serves as the cursor. The whole text is set first because the
        // scale is worked out from its full width.
        field_->setString(shown);
        const float width = field_->getContentSize().width;
        // On the widest panel fieldWidth_ is 436.8. A text 500 wide is scaled to about 0.87 and
        // fits; one 800 wide would need 0.55, is held at 0.75 and still takes 600, so the loop
        // below shortens it.
        const float scale =
            width > fieldWidth_ && width > 0 ? std::max(kSmallestFieldScale, fieldWidth_ / width) : 1.0f;
        field_->setScale(scale);
        size_t cut = 0;
        // The content size does not include the scale, hence the product. Each pass drops one more
        // character from the front, and the bound on cut leaves at least the last typed character
        // and the bar, so the loop ends even in a very narrow field.
        while (field_->getContentSize().width * scale > fieldWidth_ && cut + 2 < shown.size()) {
            field_->setString("…" + shown.substr(++cut));
        }
    }
}

// Text that is not accepted leaves the dialog open with the reason shown, so the player can
// correct it and try again.
void SignInDialog::confirm() {
    if (codeEntry_) {
        const auto code = PlayerSecret::parseDeviceCode(name_);
        if (!code) {
            showError("Not a device code: 12 groups of four.");
            return;
        }
        // The name stays empty: a code answer carries only the player id and the secret, and
        // isCode tells it from a name by the secret.
        finish(SignInAnswer{"", code->first, code->second});
        return;
    }
    if (purpose_ == Purpose::Confirm) {
        // The text goes back exactly as typed, without the name rules; judging it is left to the
        // caller.
        finish(SignInAnswer{name_, "", ""});
        return;
    }
    // The game server's own rule, checked before anything is sent: spaces around the name are not
    // part of it; a blank name cannot sign in.
    std::string why;
    const std::optional<std::string> name = PlayerName::normalize(name_, &why);
    if (!name) {
        showError(why);
        return;
    }
    finish(SignInAnswer{*name, "", ""});
}

void SignInDialog::cancel() {
    finish(std::nullopt);
}

void SignInDialog::finish(std::optional<SignInAnswer> answer) {
    // Enter, a button and Back can all lead here. Only the first gets past this check, so the
    // callback cannot run twice.
    if (!startClosing()) {
        return;
    }
    // Leaving the parent may drop the last reference to the dialog, so this one keeps it alive
    // until the function returns. The callback is moved to a local and runs after the removal,
    // when the dialog is no longer on the screen.
    engine::RefPtr<SignInDialog> keep(this);
    Done done = std::move(done_);
    removeFromParent();
    if (done) {
        done(std::move(answer));
    }
}

} // namespace vexbolt::desktop
