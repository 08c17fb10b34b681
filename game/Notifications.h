#pragma once

// The names posted on the engine's notification bus, spelled as the game has always spelled them
// (the typo in "notiffy" included: hosts and saved logs know them by these texts). Every poster,
// observer and test uses these constants, never the text itself.

namespace vexbolt::notify {

// The app came back to the foreground: the play screen opens its pause overlay. No object.
inline constexpr const char* kPauseToGame = "k-notiffy-pause-to-game";
// Posted right after `kPauseToGame`: the screen base re-bases its energy count. No object.
inline constexpr const char* kRefreshToGame = "k-notiffy-refresh-to-game";
// Once a second from the screen base; object: an `IntegerBox` with the seconds elapsed in the
// regeneration period, or -100 when energy is full.
inline constexpr const char* kUpdateTimerCountdown = "k-notiffy-update-timer-countdown";
// `UserManager` after each change of energy, gold or gems. No object.
inline constexpr const char* kChangeUserLife = "k-notiffy-change-user-life";
inline constexpr const char* kChangeUserGold = "k-notiffy-change-user-gold";
inline constexpr const char* kChangeUserGem = "k-notiffy-change-user-gem";
// The in-app store after gems were credited; object: an `IntegerBox` with the gems added.
inline constexpr const char* kBuyGemSuccess = "k-notiffy-buy-gem-success";
// The platform's in-app store, whenever a currency balance changed (only for a verified purchase);
// object: a `Dictionary` with "itemId" (`StringBox`, the currency), "balance" and "amountAdded"
// (`IntegerBox`).
inline constexpr const char* kStoreCurrencyBalanceChanged = "store-currency-balance-changed";
// `UserManager` after the server accepted a registration. No object.
inline constexpr const char* kLoginToGame = "k-notiffy-login-to-game";
// The player's account was deleted on the server; the device holds a fresh profile.
inline constexpr const char* kAccountDeleted = "k-notiffy-account-deleted";
// The game server answered a request (HTTP 200): it can be reached again.
inline constexpr const char* kGameServerAnswered = "k-notiffy-game-server-answered";
// `UserManager` with the top list; object: an `Array` of row dictionaries.
inline constexpr const char* kGetTopRanking = "k-notiffy-get-top-ranking";
// A score book on a new best score. No object.
inline constexpr const char* kGameBestScoreChange = "game-best-score-change";

} // namespace vexbolt::notify
