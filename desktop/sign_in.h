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
    std::string email; // always empty on the desktop
    std::string url;   // the avatar the game server draws for the id
    std::string token; // random, new at every sign-in
};

// The name of the user running the program ($USER, else the account name); empty when unknown.
std::string osUserName();
// The player id of the data folder: read from its "player-id" file, or made (16 random hex digits)
// and written there on first use, so the same folder always signs in as the same player.
std::string stablePlayerId();
// The answer for signing in as `name` in the current data folder.
SignInIdentity signInAs(const std::string& name);

// The sign-in dialog over the game's own screen: a player name field (typed on the keyboard,
// Backspace deletes, Enter confirms, Escape cancels, also without the program's keyboard mapping),
// OK and cancel buttons, which carry the Default and Cancel key roles for the mapping's focus ring. `done`
// runs once, with the name on OK or nothing on cancel, after which the dialog removes itself.
class SignInDialog : public OverlayLayer {
public:
    using Done = std::function<void(std::optional<std::string> name)>;
    static constexpr size_t kMaxNameLength = 24;
    static constexpr int kTagOK = 1;
    static constexpr int kTagCancel = 2;

    static SignInDialog* create(const std::string& prefilledName, Done done);

    const std::string& getName() const { return name_; }
    // Shown: listens to the keyboard.
    void onEnter() override;
    // Keyboard input, as the engine reports it.
    void keyPressed(engine::KeyCode key);
    void keyReleased(engine::KeyCode key);
    void confirm();
    void cancel();

private:
    SignInDialog() = default;
    bool initWithName(const std::string& name, Done done);
    void finish(std::optional<std::string> name);
    void refreshField();

    std::string name_;
    Done done_;
    bool shift_ = false;
    engine::Label* field_ = nullptr; // child of the panel
};

} // namespace vexbolt::desktop
