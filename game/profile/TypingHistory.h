#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexbolt {

// The player's last games as a typing teacher sees them, oldest first, at most `kMaxGames`: when
// each was played, its mode and score, the accuracy (0..1) and the speed in words a minute. Kept
// in the settings store under "kTypingHistory" as a JSON array, flushed on every change.
class TypingHistory {
public:
    static constexpr size_t kMaxGames = 50;

    struct Game {
        int64_t date = 0; // epoch seconds
        int mode = 0;     // KGameMode
        int score = 0;
        double accuracy = 0;
        double wordsPerMinute = 0;
        bool operator==(const Game&) const = default;
    };

    // The stored history; empty (after one log line) when the record is damaged.
    static std::vector<Game> load();
    // Adds a game at the end, drops the oldest beyond `kMaxGames`, marks the history as unsent,
    // saves and flushes.
    static void add(const Game& game);
    // Replaces the stored history (capped to the newest `kMaxGames`), saves and flushes.
    static void save(std::vector<Game> games);

    // The history as JSON text, and back. `parse` keeps every well-formed entry of an array and
    // drops the others; nothing when the text is not a JSON array.
    static std::string toJson(const std::vector<Game>& games);
    static std::optional<std::vector<Game>> parse(std::string_view json);
    // Both histories together, each game once (same date and score), in date order, newest kept.
    static std::vector<Game> merge(const std::vector<Game>& a, const std::vector<Game>& b);

    // The games that say something of the player's typing: those with no key press (stored as 0 WPM
    // and 0 % before such games were left out) are dropped, so they do not pull the trend down.
    static std::vector<Game> typedGames(const std::vector<Game>& games);

    // The daily goal: `goal` games on a calendar day (local time). `today` is how many games were
    // played on the day of `now`; `streak` how many days in a row met the goal, ending today, or
    // yesterday while today's goal is still open.
    struct DailyGoal {
        int goal = 0;
        int today = 0;
        int streak = 0;
    };
    static DailyGoal dailyGoal(const std::vector<Game>& games, int goal, int64_t now);
    // The goal the player chose (settings key "kDailyGoalGames"), kDefaultDailyGoal at first.
    static constexpr int kDefaultDailyGoal = 3;
    static int dailyGoalGames();
    static void setDailyGoalGames(int games);

    // For a logged-in player, the game server keeps the history too, so it survives a new device.
    // Sends the stored history ("/gamevexbolt/typing/update"); nothing when nobody is logged in.
    // The history stays marked unsent until the server took it and nothing was added since.
    static void pushToServer();
    // `pushToServer` when the history is marked unsent.
    static void pushPending();
    // Whether the stored history holds games the server has not taken.
    static bool isPending();
    // Fetches the server's history ("/gamevexbolt/typing/get"), merges it into the stored one and
    // sends the merge back when the device knew games the server did not. A failed or unreadable
    // answer changes nothing.
    static void pullFromServer();
};

} // namespace vexbolt
