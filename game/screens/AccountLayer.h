#pragma once

#include <string>

#include "engine/button.h"
#include "engine/label.h"
#include "screens/OverlayLayer.h"

namespace vexbolt {

// The player's account, opened from the settings: who is signed in, with CHANGE NAME (the new name
// typed in the host's dialog and sent to the game server), LOG OUT, the device code that signs
// another device in as the same player (in groups of four, with COPY), and DELETE ACCOUNT
// (confirmed by typing the name; the server removes everything kept of the player and the device
// starts afresh, logged out). A logged-out player gets LOG IN instead. The panel follows the
// profile: a login, logout or rename that completes while it is open shows at once. What an action
// came to is said under the buttons.
class AccountLayer : public OverlayLayer {
public:
    static constexpr int kTagClose = 1;
    static constexpr int kTagChangeName = 2;
    static constexpr int kTagLogOut = 3;
    static constexpr int kTagCopy = 4;
    static constexpr int kTagDelete = 5;
    static constexpr int kTagLogIn = 6;
    static constexpr int kZOrder = 20;

    static AccountLayer* create();

    engine::Node* getPanel() const { return panel_; }
    // The texts shown: the player's name (or "Not signed in"), the device code, the last outcome.
    std::string getNameText() const;
    std::string getCodeText() const;
    std::string getStatusText() const;

    // The buttons' actions (a tap runs them; tests may call them).
    void changeName();
    void logOut();
    void copyCode();
    void deleteAccount();

    void update(float dt) override;

protected:
    AccountLayer() = default;
    bool init() override;

private:
    // Builds what the panel shows for the profile as it is now.
    void rebuild();
    void onClickItem(engine::Button* sender);
    void setStatus(const std::string& text);
    // The player's name as typed (the profile keeps it percent-encoded).
    std::string shownName() const;
    std::string profileState() const;

    engine::Node* panel_ = nullptr;   // child
    engine::Node* content_ = nullptr; // child of the panel, rebuilt
    engine::Label* name_ = nullptr;   // children of the content
    engine::Label* code_ = nullptr;
    engine::Label* status_ = nullptr; // child of the panel
    std::string shownState_;
};

} // namespace vexbolt
