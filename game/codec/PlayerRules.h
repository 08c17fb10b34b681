#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Rules the game and its server both apply to a player's data, in one place so the two always
// agree: what a game's score can be, what a player name may hold, and the player's secret.

namespace vexbolt {

// The scoring of a game. An enemy destroyed gives one point per letter it carries plus the bonus
// of its kind (single, double, triple, mini boss, super boss); while the double-score item runs
// every point counts twice.
struct ScoreRules {
    static constexpr int kKillBonus[5] = {100, 200, 300, 500, 0};
    static constexpr int kMostKillBonus = 500;
    static constexpr int kMultiplier = 2;
    // The fastest typing any player is credited with.
    static constexpr int kMaxLettersPerMinute = 1500;
    // The highest score the leaderboard keeps: far above any game's (a Time Attack game at 1000
    // letters a minute makes over 100,000); what a game can score is checked by its letters.
    static constexpr int64_t kMaxPoint = 10000000;

    // The points of one enemy of `kind` (0..4) carrying `letters` letters, before doubling.
    static int pointsOf(int kind, int letters);
    // The most points the scoring can give for `letters` letters: every enemy carries at least one
    // letter, so no letter is worth more than (1 + the largest bonus) twice.
    static int64_t maxPointsForLetters(int64_t letters);
    // Why a score of `point` in a game of `seconds` with `letters` letters of destroyed enemies
    // cannot have been played; empty when a game could make it. `speedRanking`: the point is the
    // letters a minute of that game.
    static std::string implausible(int64_t point, int64_t letters, double seconds, bool speedRanking);
};

// A player name as the player types it, before the game percent-encodes it for the server.
struct PlayerName {
    static constexpr size_t kMaxCharacters = 24;

    // The name with the spaces around it trimmed, or nothing with `error` set to a sentence the
    // player can read: empty, longer than 24 characters, not UTF-8, or holding a control character
    // or a bidirectional override.
    static std::optional<std::string> normalize(std::string_view name, std::string* error);
    // Whether `c` is one of the characters a name may not hold and a page leaves out of a name
    // stored before that rule: controls (C0, DEL, C1), the line and paragraph separators, and the
    // bidirectional marks, embeddings, overrides and isolates, which reorder or hide text so that
    // one name could show as another.
    static bool hiddenCharacter(char32_t c);
};

// The secret the server gives a player at the first registration: proof, in every request that
// writes the player's data, that the request comes from the player.
struct PlayerSecret {
    // 32 hex digits (128 bits) from the system's random source; empty if it cannot be read.
    static std::string generate();
    // What the server keeps of a secret: SHA-256, as hex.
    static std::string hash(std::string_view secret);
    // Compares two texts in a time that depends only on their lengths.
    static bool sameText(std::string_view a, std::string_view b);

    // The code that signs a second device in as the player: the id (16 hex digits) and the secret
    // as 12 groups of four upper-case hex digits ("0123-4567-…"). Empty when the id or the secret
    // is not of that form.
    static std::string deviceCode(std::string_view userId, std::string_view secret);
    // The id and secret of a code as `deviceCode` writes it; spaces, dashes and letter case are
    // forgiven. Nothing when it does not hold exactly 48 hex digits.
    static std::optional<std::pair<std::string, std::string>> parseDeviceCode(std::string_view code);
};

} // namespace vexbolt
