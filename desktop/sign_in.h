#pragma once

#include <functional>
#include <optional>
#include <string>

#include "screens/OverlayLayer.h"

namespace engine {
class Button;
class Label;
enum class KeyCode : int;
enum class TouchPhase;
} // namespace engine

namespace vexbolt::desktop {

// Who the desktop's local sign-in says the player is, in the members of a social-login answer.
struct SignInIdentity {
    std::string id;
    std::string name;
    std::string email;  // always empty on the desktop
    std::string url;    // the avatar the game server draws for the id
    std::string token;  // random, new at every sign-in
    std::string secret; // the player's secret when signed in with a device code; empty otherwise
};

// The name of the user running the program ($USER, else the account name); empty when unknown.
std::string osUserName();
// The player id of the data folder: read from its "player-id" file, or made (16 random hex digits)
// and written there on first use, so the same folder always signs in as the same player.
std::string stablePlayerId();
// The answer for signing in as `name` in the current data folder.
SignInIdentity signInAs(const std::string& name);
// The answer for signing in with another device's code: its player id (which becomes the data
// folder's from now on) and secret; the name is left to the game server.
SignInIdentity signInWithCode(const std::string& userId, const std::string& secret);

// What the dialog was given: a name (or, to confirm, the text typed), or a device code's player id
// and secret.
struct SignInAnswer {
    std::string name;
    std::string userId;
    std::string secret;
    bool isCode() const { return !secret.empty(); }
};

// The sign-in dialog over the game's own screen: a player name field (typed on the keyboard,
// Backspace deletes, Enter confirms, Escape cancels, also without the program's keyboard mapping),
// OK and cancel buttons, which carry the Default and Cancel key roles for the mapping's focus ring. `done`
// runs once, with the answer on OK or nothing on cancel, after which the dialog removes itself.
// A name that the game server would refuse (empty, too long) is not sent: the dialog says what
// is wrong. For signing in, "I have a code" turns the field into one for another device's code.
// The same dialog asks for a new name, and for the text that confirms deleting the account.
class SignInDialog : public OverlayLayer {
public:
    using Done = std::function<void(std::optional<SignInAnswer> answer)>;
    enum class Purpose { SignIn, Rename, Confirm };
    static constexpr size_t kMaxNameLength = 24;
    // A device code with its dashes.
    static constexpr size_t kMaxCodeLength = 59;
    static constexpr int kTagOK = 1;
    static constexpr int kTagCancel = 2;
    static constexpr int kTagCode = 3;

    // `caption` replaces the field's caption ("Player name") when given.
    static SignInDialog* create(const std::string& prefilledName, Done done,
                                Purpose purpose = Purpose::SignIn, const std::string& caption = {});

    const std::string& getName() const { return name_; }
    // What is wrong with the text as it stands, after an OK that was not taken; empty otherwise.
    std::string getError() const;
    bool isCodeEntry() const { return codeEntry_; }
    // "I have a code": the field now takes a device code.
    void enterCode();
    // Shown: listens to the keyboard.
    void onEnter() override;
    // Keyboard input, as the engine reports it.
    void keyPressed(engine::KeyCode key);
    void keyReleased(engine::KeyCode key);
    void confirm();
    void cancel();

private:
    SignInDialog() = default;
    bool initWithName(const std::string& name, Done done, Purpose purpose, const std::string& caption);
    void finish(std::optional<SignInAnswer> answer);
    void refreshField();
    void showError(const std::string& text);

    std::string name_;
    Done done_;
    Purpose purpose_ = Purpose::SignIn;
    bool codeEntry_ = false;
    bool shift_ = false;
    engine::Label* field_ = nullptr; // children of the panel
    engine::Label* caption_ = nullptr;
    engine::Label* error_ = nullptr;
    static constexpr float kPanelWidth = 560;
    static constexpr float kPanelHeight = 430;
    engine::Button* codeButton_ = nullptr;
    float fieldWidth_ = 0; // the widest the field's text is drawn
};

} // namespace vexbolt::desktop
