#pragma once

#include <string>
#include <string_view>

// The keys of the engine's settings store, as saved games already hold them. Every reader, writer
// and test uses these constants, never the text itself.

namespace vexbolt::settings_key {

// --- the player profile ---
// Identity from the social login; the token is stored encrypted with the local save key.
inline constexpr const char* kUserID = "kUserID";
inline constexpr const char* kUserName = "kUserName";
inline constexpr const char* kUserMail = "kUserMail";
inline constexpr const char* kToken = "kToken";
// The secret the game server gave the player, stored encrypted with the local save key.
inline constexpr const char* kUserSecret = "kUserSecret";
inline constexpr const char* kUserImage = "kUserImage";
// The profile record and the owned-hero list: JSON encrypted with the local save key, as hex.
inline constexpr const char* kGameLocalData = "kGameLocalData";
inline constexpr const char* kGameHero = "kGameHero";
// The id of the enemy language the player chose.
inline constexpr const char* kLanguageModel = "kLanguageModel";
// An unreadable record is kept under its key with this suffix before it is replaced.
inline constexpr const char* kUnreadableSuffix = ".bak";

// --- the score books: a prefix followed by the ranking type's name ("TimeAttack", ...) ---
inline constexpr const char* kBestScorePrefix = "bestScore";
inline constexpr const char* kNeedSendScorePrefix = "needSendScore";
inline std::string bestScore(std::string_view rankingName) {
    return std::string(kBestScorePrefix).append(rankingName);
}
inline std::string needSendScore(std::string_view rankingName) {
    return std::string(kNeedSendScorePrefix).append(rankingName);
}
// The game of the best score, "LETTERS SECONDS", which the server checks a new best against.
inline constexpr const char* kBestPlayPrefix = "bestPlay";
inline std::string bestPlay(std::string_view rankingName) {
    return std::string(kBestPlayPrefix).append(rankingName);
}

// The player's last games as typing statistics: a JSON array, oldest first.
inline constexpr const char* kTypingHistory = "kTypingHistory";
// True while the typing history holds games the game server has not taken.
inline constexpr const char* kTypingHistoryPending = "kTypingHistoryPending";
// The games a day the player means to play (the PROGRESS page's daily goal).
inline constexpr const char* kDailyGoalGames = "kDailyGoalGames";
// "standard" or "adaptive": how Normal games are tuned.
inline constexpr const char* kDifficulty = "kDifficulty";

// --- the sound switches (true = off) ---
inline constexpr const char* kSoundState = "sound_state";
inline constexpr const char* kMusicState = "music_state";
inline constexpr const char* kVibrateState = "vibrate_state";

// --- the loading screen ---
// True once the game has been entered at least once.
inline constexpr const char* kEnter = "enter";

// --- the desktop's sandbox store ---
// Receipts bought and not yet verified: JSON encrypted with the store's custom secret, as hex.
inline constexpr const char* kStorePendingReceipts = "kStorePendingReceipts";
// The id of this install, sent with every receipt so only its buyer may settle it again.
inline constexpr const char* kStoreDeviceId = "kStoreDeviceId";

} // namespace vexbolt::settings_key
