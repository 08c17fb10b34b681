/*
 * Exercises a score book per game mode against a recording server and an encrypted settings store.
 * Tests feed scores in through updateScore, reSyncScore or pushScoreToServer, let
 * RecordingServer::deliver hand over the answer, then look at the best score and at the pending
 * score that still has to reach the server. The fixture's restart drops the books and the
 * in-memory store, so what a test reads afterwards has come from disk. A book pointer obtained
 * before a restart must not be used after it, which is why tests assign its result again.
 */
#include "profile/GameScoreManager.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

#include "Notifications.h"
#include "Services.h"
#include "SettingsKeys.h"
#include "codec/Cryptor.h"
#include "content/GameSettings.h"
#include "engine/files.h"
#include "engine/notification.h"
#include "engine/settings.h"
#include "profile/ProfileEnvironment.h"
#include "profile_test_support.h"
#include "test_paths.h"

namespace vexbolt {
namespace {

using test::RecordingServer;
using test::TempDir;

constexpr const char* kSaveKey = test::kProfileSaveKey;

class ScoreBookTest : public ::testing::Test {
protected:
    // Settings and server are in place before a test asks for its first book. The observer is
    // registered under `this`, the same key TearDown uses to remove it.
    void SetUp() override {
        engine::Files::instance().setWritablePath(dir_.file("data"));
        GameSettings::install(test::profileTestSettings());
        server_ = RecordingServer::create();
        ProfileEnvironment::setServer(server_);
        engine::NotificationBus::instance().addObserver(this, notify::kGameBestScoreChange,
                                                        [this](engine::RefCounted*) { ++bestChanges_; });
    }
    // The callback captures the fixture, which gtest destroys after each test, so it must leave
    // the bus before then.
    void TearDown() override { engine::NotificationBus::instance().removeAllObservers(this); }

    // Stores `plain` as the record `key` of the book `name`, encrypted as the game does.
    static void storeRecord(const std::string& key, const std::string& name, const std::string& plain) {
        auto& store = engine::SettingsStore::instance();
        // The key text is the save key followed by the book's name, so the same number stored for
        // "Survey" and for "Speed" gives two different records.
        store.setString(key, Cryptor::encryptAES128(std::string(kSaveKey) + name, plain, false));
        // Without the flush the record would exist only in memory, and restart would throw it away
        // before the book could read it.
        store.flush();
    }
    static std::string readRecord(const std::string& key, const std::string& name) {
        return Cryptor::decryptAES128(std::string(kSaveKey) + name,
                                      engine::SettingsStore::instance().getString(key));
    }
    // Drops every book and the store and reopens `name` from the file on disk.
    static GameScoreManager* restart(const char* name) {
        // Both have to go: a surviving book would answer from its own fields, and a surviving
        // store from its unsaved values.
        Services::current().slots.scoreBooks.reset();
        engine::SettingsStore::resetForTesting();
        return GameScoreManager::sharedManager(name);
    }
    std::vector<std::string> sentPoints() const {
        std::vector<std::string> points;
        for (const auto& r : server_->requests) {
            points.push_back(r.payload);
        }
        return points;
    }

    // Declared first and so destroyed last, after the other members of the fixture.
    engine::AutoreleasePool::Scope pool_;
    TempDir dir_;
    // Not owned here. It is the server installed in SetUp, and tests change its answer and read
    // its requests through this pointer.
    RecordingServer* server_ = nullptr;
    int bestChanges_ = 0;
};

// Builds the exact body expected for a score without game details, for app 18 and user u1. The
// comparison is on text, so field order and the quotes around the number count: 150 for "Survey"
// gives {"appid":"18","userid":"u1","point":"150","type":"Survey"}.
std::string scorePayload(int point, const char* type) {
    return std::string(R"({"appid":"18","userid":"u1","point":")") + std::to_string(point) + R"(","type":")" +
           type + "\"}";
}

// Each case starts from a stored best of 120. A game of 80 or a tie at 120 changes nothing and
// posts no notification, while 150 replaces the best and posts one. In all three cases one request
// goes out, carrying the best.
TEST_F(ScoreBookTest, OnlyAStrictlyHigherScoreBecomesTheBestAndTheBestIsAlwaysOffered) {
    struct Case {
        int game;
        int best;
        int changes;
    };
    const Case cases[] = {{80, 120, 0}, {120, 120, 0}, {150, 150, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        // Stored anew in each round, so no case depends on the best left by the one before.
        storeRecord(settings_key::bestScore("Survey"), "Survey", "120");
        GameScoreManager* book = restart("Survey");
        ASSERT_EQ(book->getBestScore(), 120);
        // The counter and the request list belong to the fixture and would otherwise carry over
        // from the previous case.
        bestChanges_ = 0;
        server_->requests.clear();
        server_->answer = {true, 200, "{}"};

        book->updateScore(c.game, "u1", "18", "Survey");

        EXPECT_EQ(book->getBestScore(), c.best);
        // The current score follows the best, not the game just played: after a game of 80 it
        // reads 120.
        EXPECT_EQ(book->getScore(), c.best);
        EXPECT_EQ(bestChanges_, c.changes);
        ASSERT_EQ(server_->requests.size(), 1u);
        EXPECT_EQ(server_->requests[0].path, "/minigame/user/insertpoint");
        EXPECT_EQ(server_->requests[0].key, PayloadKey::Server);
        // The payload holds the best as well, so the game of 80 is sent as 120.
        EXPECT_EQ(server_->requests[0].payload, scorePayload(c.best, "Survey"));
        // Reading through a new book shows that updateScore wrote the best to disk by itself.
        EXPECT_EQ(restart("Survey")->getBestScore(), c.best);
    }
}

TEST_F(ScoreBookTest, LoggedOutScoresWaitAsTheHighestPendingScore) {
    GameScoreManager* book = GameScoreManager::sharedManager("TimeAttack");
    // An empty user id is the logged-out case: the score is recorded, but no request is made.
    book->updateScore(50, "", "18", "TimeAttack");
    book->updateScore(30, "", "18", "TimeAttack");

    EXPECT_TRUE(server_->requests.empty());
    EXPECT_EQ(book->loadScoreToPush(), 50);
    // Decrypts the raw record to check what was stored, independently of the book's own reading.
    // The later 30 did not overwrite the 50.
    EXPECT_EQ(readRecord(settings_key::needSendScore("TimeAttack"), "TimeAttack"), "50");
    EXPECT_EQ(restart("TimeAttack")->getBestScore(), 50);
}

// Follows one score of 150 through a lost connection, three unsatisfactory answers and finally an
// accepted one. reSyncScore returns 1 when it sent the pending score and 0 when there was nothing
// to send.
TEST_F(ScoreBookTest, AScoreStaysPendingUntilTheServerTookItAndIsThenSentNoMore) {
    GameScoreManager* book = GameScoreManager::sharedManager("Survey");
    EXPECT_EQ(book->reSyncScore("u1", "18", "Survey"), 0) << "nothing pending yet";
    EXPECT_TRUE(server_->requests.empty());

    book->updateScore(150, "u1", "18", "Survey"); // the answer is a lost connection
    RecordingServer::deliver();
    EXPECT_EQ(book->loadScoreToPush(), 150);

    // A server error, or an answer that does not say it took the score, counts as a failure too.
    for (ServerResponse answer : {ServerResponse{true, 500, "oops"}, ServerResponse{true, 200, "{}"},
                                  ServerResponse{true, 200, R"({"status":false})"}}) {
        server_->answer = answer;
        // A new book in each round means the score being resent was read back from disk, not
        // remembered from the previous attempt.
        book = restart("Survey");
        EXPECT_EQ(book->reSyncScore("u1", "18", "Survey"), 1);
        RecordingServer::deliver();
        EXPECT_EQ(book->loadScoreToPush(), 150) << answer.body;
    }

    // Code 200 together with a true status is what finally clears the pending score.
    server_->answer = {true, 200, R"({"status":true,"best":true})"};
    book = restart("Survey");
    EXPECT_EQ(book->reSyncScore("u1", "18", "Survey"), 1);
    RecordingServer::deliver();
    EXPECT_EQ(book->loadScoreToPush(), 0);
    book = restart("Survey");
    EXPECT_EQ(book->reSyncScore("u1", "18", "Survey"), 0) << "taken: not sent at the next start";
    // One request from updateScore, three from the failing rounds and one that was accepted make
    // five. The first and last reSyncScore calls add none.
    ASSERT_EQ(server_->requests.size(), 5u);
    for (const auto& request : server_->requests) {
        EXPECT_EQ(request.payload, scorePayload(150, "Survey"));
    }
}

TEST_F(ScoreBookTest, ATakenScoreClearsOnlyAPendingScoreNoHigherThanItself) {
    GameScoreManager* book = GameScoreManager::sharedManager("Survey");
    book->saveScoreToPush(300);
    server_->answer = {true, 200, R"({"status":true,"best":false})"};
    // Sends 200 directly while 300 is pending. Accepting 200 settles pending scores up to 200
    // only, so clearing the record here would lose the 300.
    book->pushScoreToServer(200, "u1", "18", "Survey");
    RecordingServer::deliver();
    EXPECT_EQ(book->loadScoreToPush(), 300) << "a higher pending score still has to go";
}

TEST_F(ScoreBookTest, ANewBestCarriesItsGameAndAScoreTheServerRefusesIsNotOfferedAgain) {
    GameScoreManager* book = GameScoreManager::sharedManager("Survey");
    // The last argument describes the game behind the score. It adds letters 40 and seconds
    // 61.500000 to the payload, as bare numbers, unlike the quoted point.
    book->updateScore(150, "u1", "18", "Survey", {40, 61.5});
    RecordingServer::deliver();
    ASSERT_EQ(server_->requests.size(), 1u);
    EXPECT_EQ(
        server_->requests[0].payload,
        R"({"appid":"18","userid":"u1","point":"150","type":"Survey","letters":40,"seconds":61.500000})");
    book = restart("Survey");
    // 90 does not beat 150, so the old best is offered again with letters 40 and seconds 61.5, not
    // 10 and 20. Since the book was restarted, those details must have been saved along with the
    // score.
    book->updateScore(90, "u1", "18", "Survey", {10, 20});
    EXPECT_EQ(server_->requests.back().payload, server_->requests[0].payload)
        << "the best goes with its own game";
    RecordingServer::deliver();
    ASSERT_EQ(book->loadScoreToPush(), 150);

    // This refusal ends the matter: the pending score drops to 0 and the next reSyncScore sends
    // nothing. The 500 answer and the 200 with a false status in the earlier test leave the score
    // pending.
    server_->answer = {true, 400, R"({"status":false,"error":"score refused"})"};
    EXPECT_EQ(book->reSyncScore("u1", "18", "Survey"), 1);
    RecordingServer::deliver();
    EXPECT_EQ(book->loadScoreToPush(), 0);
    EXPECT_EQ(book->reSyncScore("u1", "18", "Survey"), 0);
}

TEST_F(ScoreBookTest, TheOfflineServerFailsLikeALostConnection) {
    // With no server installed the attempt fails without any deliver call, and the 210 is already
    // pending when updateScore returns.
    ProfileEnvironment::setServer(nullptr);
    GameScoreManager* book = GameScoreManager::sharedManager("Speed");
    book->updateScore(210, "u1", "18", "Speed");
    EXPECT_EQ(book->loadScoreToPush(), 210);
}

TEST_F(ScoreBookTest, ARecordReadsAsItsNumberOnlyWhenItIsAPlainNumberUpToTenMillion) {
    struct Case {
        const char* plain; // nullptr: no record; "#garbage": a text that is not our ciphertext
        int expected;
    };
    // The limit is inclusive: 10000000 is accepted, and 10000001 reads as 0 rather than being
    // capped. Trailing characters, even one space, reject the whole text instead of yielding the
    // leading 123 or 12. The twenty-digit case would not fit an int.
    const Case cases[] = {
        {nullptr, 0}, {"42", 42}, {"10000000", 10000000},      {"10000001", 0}, {"123a", 0},
        {"12 ", 0},   {"abc", 0}, {"99999999999999999999", 0}, {"0", 0},        {"#garbage", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain != nullptr ? c.plain : "(absent)");
        auto& store = engine::SettingsStore::instance();
        // Both records are removed first, so the absent case does not find the previous case's
        // number.
        store.remove(settings_key::bestScore("TimeAttack"));
        store.remove(settings_key::needSendScore("TimeAttack"));
        if (c.plain == nullptr) {
        } else if (std::string(c.plain) == "#garbage") {
            // Two kinds of damage: text that is not hex at all, and 32 hex digits, which have the
            // shape of one 16-byte cipher block but were not produced with this book's key.
            store.setString(settings_key::bestScore("TimeAttack"), "zz-not-hex");
            store.setString(settings_key::needSendScore("TimeAttack"), "0123456789abcdef0123456789abcdef");
        } else {
            storeRecord(settings_key::bestScore("TimeAttack"), "TimeAttack", c.plain);
            storeRecord(settings_key::needSendScore("TimeAttack"), "TimeAttack", c.plain);
        }
        store.flush();
        GameScoreManager* book = restart("TimeAttack");
        EXPECT_EQ(book->getBestScore(), c.expected);
        EXPECT_EQ(book->loadScoreToPush(), c.expected);
    }
}

// Records cut to every length up to 100 hex digits, odd and even, read as no score.
TEST_F(ScoreBookTest, ARecordCutToAnyLengthReadsAsZero) {
    // 61 zeros and three digits make 64 characters, or four 16-byte blocks. In hex these take at
    // least 128 digits, so every cut up to 100 loses part of the number. The uncut record reads as
    // 777, which shows that leading zeros are accepted.
    const std::string number = std::string(61, '0') + "777"; // four blocks of decimal digits
    storeRecord("bestScoreSurvey", "Survey", number);
    const std::string whole = engine::SettingsStore::instance().getString("bestScoreSurvey");
    ASSERT_EQ(restart("Survey")->getBestScore(), 777);
    for (size_t n = 0; n <= 100; ++n) {
        auto& store = engine::SettingsStore::instance();
        // Lengths 32, 64 and 96 end on whole cipher blocks, so their length alone does not give
        // them away as cut.
        store.setString("bestScoreSurvey", whole.substr(0, n));
        store.setString("needSendScoreSurvey", whole.substr(0, n));
        store.flush();
        GameScoreManager* book = restart("Survey");
        EXPECT_EQ(book->getBestScore(), 0) << n;
        EXPECT_EQ(book->loadScoreToPush(), 0) << n;
    }
}

TEST_F(ScoreBookTest, EachBookHasItsOwnKeyText) {
    GameScoreManager::sharedManager("Survey")->saveBestScore(777);
    GameScoreManager::sharedManager("Speed")->saveBestScore(777);
    auto& store = engine::SettingsStore::instance();
    const std::string survey = store.getString(settings_key::bestScore("Survey"));
    const std::string speed = store.getString(settings_key::bestScore("Speed"));
    EXPECT_FALSE(survey.empty());
    // The same 777 encrypts differently because the book's name is part of the key text.
    EXPECT_NE(survey, speed);
    EXPECT_EQ(Cryptor::decryptAES128(std::string(kSaveKey) + "Survey", survey), "777");
    EXPECT_EQ(Cryptor::decryptAES128(std::string(kSaveKey) + "Speed", speed), "777");

    // A record copied from another book does not read as that book's number.
    store.setString(settings_key::bestScore("TimeAttack"), survey);
    EXPECT_EQ(restart("TimeAttack")->getBestScore(), 0);
}

TEST_F(ScoreBookTest, ClearingZeroesBothRecords) {
    GameScoreManager* book = GameScoreManager::sharedManager("Survey");
    // A logged-out score fills the best and the pending record alike, so clearing has two values
    // to wipe.
    book->updateScore(90, "", "18", "Survey");
    book->clearScoreData();
    EXPECT_EQ(book->getBestScore(), 0);
    EXPECT_EQ(book->getScore(), 0);
    // Clearing leaves an encrypted "0" in place instead of removing the records.
    EXPECT_EQ(readRecord(settings_key::bestScore("Survey"), "Survey"), "0");
    EXPECT_EQ(readRecord(settings_key::needSendScore("Survey"), "Survey"), "0");
}

TEST_F(ScoreBookTest, ABookStaysAliveUntilItsAnswerArrives) {
    // A server that answers later, as the HTTP client does.
    class LateServer : public ProfileServer {
    public:
        // Keeps just the reply and returns, leaving the request open until the test calls it. A
        // second post would replace the first reply.
        void post(std::string_view, PayloadKey, const std::string&, Reply reply) override {
            pending = std::move(reply);
        }
        Reply pending;
    };
    auto* late = new LateServer();
    ProfileEnvironment::setServer(late);
    // Gives up the creator's reference. The environment holds its own, so `late` stays usable
    // below.
    late->release();

    GameScoreManager::sharedManager("Survey")->updateScore(60, "u1", "18", "Survey");
    Services::current().slots.scoreBooks.reset(); // the book would die here without the request holding it
    // A default response counts as a failure, so the 60 must remain pending. Running the callback
    // here touches the book after its slot was emptied.
    late->pending(ServerResponse{});
    // Drops the callback and with it the hold on the old book. The next line then asks for the
    // book by name again.
    late->pending = nullptr;
    EXPECT_EQ(GameScoreManager::sharedManager("Survey")->loadScoreToPush(), 60);
}

} // namespace
} // namespace vexbolt
