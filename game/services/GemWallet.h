#pragma once

namespace vexbolt {

// Where the in-app store credits the gems of a verified purchase: the player's profile.
class GemWallet {
public:
    // Adds `amount` (positive) gems, keeps them and tells the game server.
    virtual void creditGems(int amount) = 0;

protected:
    ~GemWallet() = default;
};

// The process-wide profile as a wallet, which looks the profile up at each credit. The profile
// defines it (profile/UserManager.cpp), so the store knows nothing of the profile but this
// interface.
GemWallet& processGemWallet();

} // namespace vexbolt
