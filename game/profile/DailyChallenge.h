#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/ref.h"

namespace vexbolt {

// The daily challenge as the game sees it: the day's seed of an enemy language from the game
// server, its board, and this device's counted attempt. A daily game is a Time Attack game whose
// enemy waves draw from the day's seed (GameRandom::waves), so everyone meets the same words in
// the same order; it costs no energy. The player's first daily game of the day counts (when logged
// in), later ones are practice; the server has the last word on both. What the server last
// answered is kept on the device, so offline the game can say when it was last reached and offer
// practice with the last challenge it knows.
//
// One per run, in the current services (Services::daily): a new one knows no game being played and
// no answer of this run (what is kept on the device stays). An answer that arrives after its
// challenge has gone is dropped.
class DailyChallenge : public engine::RefCounted {
public:
    // The name of the daily board's score type.
    static constexpr const char* kBoardType = "Daily";

    static DailyChallenge& shared();

    // One day's challenge of one language.
    struct Challenge {
        std::string day; // "YYYY-MM-DD" (UTC)
        std::string language;
        uint64_t seed = 0;
        int64_t nextAt = 0; // epoch second (local clock) at which the next challenge begins
    };
    struct Row {
        int rank = 0;
        int point = 0;
        std::string name; // percent-encoded, as the login sent it
        std::string image;
    };
    // Today's challenge with its board: the first rows, how many played, the player's own place.
    struct Board {
        Challenge challenge;
        std::vector<Row> rows;
        int total = 0;
        int ownRank = 0; // 0: not on the board
        int ownPoint = 0;
    };
    // The game set up by arm(): which challenge, and whether it is the day's counted attempt.
    struct Game {
        std::string day;
        std::string language;
        uint64_t seed = 0;
        bool counted = false;
    };
    // Where a sent score landed: whether it counted, its place and the players of the day; or why
    // the server refused it (the day is over, not that day's seed).
    struct Placement {
        bool counted = false;
        int rank = 0;
        int total = 0;
        std::string refusal;
    };

    // Asks the server for today's challenge of `language` with its board and the logged-in
    // player's place; `done` runs on the main thread with it, or with nothing when the server
    // could not be reached or answered something unreadable. A daily score still waiting to be
    // sent goes first.
    void fetch(const std::string& language, std::function<void(const std::optional<Board>&)> done);

    // The last challenge of `language` the server answered (kept on the device), if any.
    std::optional<Challenge> lastKnown(const std::string& language) const;
    // Epoch second of the server's last answer to a challenge request; 0 when never answered.
    int64_t lastReached() const;
    // True when this device started the counted game of `day` already.
    bool attemptUsed(const std::string& day) const;

    // Sets up the next play screen for a game of `challenge`: the counted attempt of its day unless
    // `practice`, nobody is logged in, or the day's attempt was used.
    Game arm(const Challenge& challenge, bool practice);
    // Called by every play screen as it starts: the armed daily game becomes the current one (a
    // counted one marks its day's attempt used), or there is none.
    void playScreenStarted();
    // The daily game on the play screen; null when the game is another.
    const Game* currentGame() const { return current_ ? &*current_ : nullptr; }

    // Sends the score of the current counted game to the daily board, with the letters and play
    // seconds of its game for the server's check; called once as the game's result is booked (a
    // second call for the same game sends nothing). A score the server could not be reached with
    // is kept and sent with the next fetch, while the server still takes it. A practice game sends
    // nothing.
    void submit(int score, int letters, double seconds);
    // Runs `done` with where the current game's score landed (or the server's refusal), or with
    // nothing when the server could not be reached: at once when the answer is in, else when it
    // comes. Only a counted game that was submitted is ever answered.
    void whenPlaced(std::function<void(const std::optional<Placement>&)> done);

    // "2027-01-02 10:30 UTC" of an epoch second.
    static std::string whenText(int64_t epochSecond);
    // "3:04:05" for `seconds` (hours, minutes, seconds); negative counts as zero.
    static std::string countdownText(int64_t seconds);

private:
    void sendPending(std::function<void()> then);
    void forgetPlacement();
    void placed(uint64_t submission, const std::optional<Placement>& placement);

    std::optional<Game> armed_;
    std::optional<Game> current_;
    // Each play screen starts a new submission; an answer for an earlier one is dropped.
    uint64_t submission_ = 1;
    uint64_t submitted_ = 0;
    bool answered_ = false;
    std::optional<Placement> placed_;
    std::vector<std::function<void(const std::optional<Placement>&)>> waiting_;
};

} // namespace vexbolt
