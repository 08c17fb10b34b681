/*
 * Takes a snapshot of the profile and the play screen into a plain struct, then turns that struct
 * into JSON and writes it to disk. collectReport fills the profile and game values; the scene
 * name, seed, stage time and autoplay counts are left for the caller to set. reportJson works from
 * the struct alone, so the game does not have to be running when the text is made. writeReport
 * builds the complete text first and only then hands it to the file layer.
 */
#include "report.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "content/HeroModel.h"
#include "engine/files.h"
#include "engine/log.h"
#include "gameplay/GameLayer.h"
#include "model/GameModes.h"
#include "profile/DailyChallenge.h"
#include "profile/UserManager.h"

namespace vexbolt::desktop {

void collectReport(RunReport& report, const GameLayer* screen) {
    // The profile part is read before the check on the screen, so it is filled even when no game
    // is open.
    UserManager* user = UserManager::getInstance();
    report.profileGold = user->getCurrentGold();
    HeroModel* hero = user->getUserCurrentHero();
    report.profileBombs = hero != nullptr ? hero->getSkill() : 0;
    report.hasGame = screen != nullptr;
    // The game fields keep the values they already had; a fresh report keeps its defaults.
    if (screen == nullptr) {
        return;
    }
    report.mode = gameModeRules(screen->getMode()).name;
    report.score = screen->getScore();
    report.lives = screen->getLives();
    report.level = screen->getLevel();
    report.lettersTyped = screen->getLettersTyped();
    report.playTime = screen->getPlayTime();
    report.typingSpeed = screen->getTypingSpeed();
    report.goldEarned = screen->getGoldEarned();
    report.difficulty = screen->getDifficulty() == Difficulty::Adaptive ? "adaptive" : "standard";
    report.firstLifeLostAt = screen->getFirstLifeLostAt();
    report.firstLifeLostLevel = screen->getFirstLifeLostLevel();
    report.adaptiveSpeed = screen->getAdaptiveSpeed();
    report.ended = screen->isGameEnded();
    report.gameOverShown = screen->isGameOverShown();
    // Taken from the hero of the play screen, whereas profileBombs above comes from the profile's
    // current hero.
    report.bombsLeft = screen->getCurrentHero() != nullptr ? screen->getCurrentHero()->getSkill() : 0;
    report.typing = screen->getTypingRecord();
    report.enemyWords = screen->getEnemyWords();
    // Without a current daily game the day stays as it was, empty in a fresh report, and
    // reportJson then leaves out the "daily" object.
    if (const DailyChallenge::Game* daily = DailyChallenge::shared().currentGame()) {
        report.dailyDay = daily->day;
        report.dailySeed = daily->seed;
        report.dailyCounted = daily->counted;
    }
    // Set on the report's own copy of the record, so it has to follow the assignment above, which
    // would overwrite it.
    report.typing.setPlaySeconds(screen->getPlayTime());
}

std::string reportJson(const RunReport& report) {
    rapidjson::StringBuffer buffer;
    // Each Key call must be followed by exactly one value, and each Start by its End, or the text
    // is not valid JSON. With its default flags the writer produces no value for NaN or infinity,
    // so the doubles passed in need to be finite.
    rapidjson::Writer<rapidjson::StringBuffer> json(buffer);
    json.StartObject();
    json.Key("scene");
    json.String(report.scene.c_str());
    json.Key("seed");
    // Signed, because -1 stands for no seed given.
    json.Int64(report.seed);
    json.Key("seconds");
    json.Double(report.seconds);
    json.Key("game");
    json.Bool(report.hasGame);
    // Without a game the keys from "mode" to "daily" are absent rather than zero, so a reader
    // should test "game" before looking for them.
    if (report.hasGame) {
        json.Key("mode");
        json.String(report.mode.c_str());
        json.Key("score");
        json.Int(report.score);
        json.Key("lives");
        json.Int(report.lives);
        json.Key("level");
        json.Int(report.level);
        json.Key("lettersTyped");
        json.Int(report.lettersTyped);
        json.Key("playTime");
        json.Double(report.playTime);
        json.Key("typingSpeed");
        json.Double(report.typingSpeed);
        json.Key("goldEarned");
        json.Int(report.goldEarned);
        json.Key("ended");
        json.Bool(report.ended);
        json.Key("gameOverShown");
        json.Bool(report.gameOverShown);
        json.Key("bombsLeft");
        json.Int(report.bombsLeft);
        json.Key("difficulty");
        json.String(report.difficulty.c_str());
        json.Key("firstLifeLostAt");
        json.Double(report.firstLifeLostAt);
        json.Key("firstLifeLostLevel");
        json.Int(report.firstLifeLostLevel);
        json.Key("adaptiveSpeed");
        json.Double(report.adaptiveSpeed);
        const TypingRecord& typing = report.typing;
        json.Key("typing");
        json.StartObject();
        json.Key("presses");
        json.Int(static_cast<int>(typing.presses().size()));
        json.Key("hits");
        json.Int(typing.hits());
        json.Key("accuracy");
        json.Double(typing.accuracy());
        json.Key("typingSeconds");
        json.Double(typing.typingSeconds());
        json.Key("rawWordsPerMinute");
        json.Double(typing.rawWordsPerMinute());
        json.Key("wordsPerMinute");
        json.Double(typing.wordsPerMinute());
        json.Key("lettersPerMinute");
        json.Double(typing.lettersPerMinute());
        json.Key("missedKeys");
        json.StartArray();
        // An array of key and count objects keeps the order that mostMissedKeys returns, which
        // members of a single JSON object would not guarantee to a reader.
        for (const auto& [key, count] : typing.mostMissedKeys()) {
            json.StartObject();
            json.Key("key");
            json.String(key.c_str());
            json.Key("misses");
            json.Int(count);
            json.EndObject();
        }
        json.EndArray();
        json.Key("words");
        json.StartArray();
        for (const TypingRecord::Word& word : typing.words()) {
            json.StartObject();
            json.Key("word");
            json.String(word.word.c_str());
            json.Key("seconds");
            json.Double(word.seconds);
            json.Key("misses");
            json.Int(word.misses);
            json.Key("landed");
            json.Bool(word.landed);
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
        json.Key("enemyWords");
        json.StartArray();
        for (const std::string& word : report.enemyWords) {
            json.String(word.c_str());
        }
        json.EndArray();
        // The day doubles as the marker of a daily game: an empty day means no "daily" object.
        if (!report.dailyDay.empty()) {
            json.Key("daily");
            json.StartObject();
            json.Key("day");
            json.String(report.dailyDay.c_str());
            json.Key("seed");
            // The seed uses the full unsigned 64-bit range; written as a signed number, a value of
            // 2^63 or more would come out negative.
            json.Uint64(report.dailySeed);
            json.Key("counted");
            json.Bool(report.dailyCounted);
            json.EndObject();
        }
    }
    // Outside the game block: these values are written for every report.
    json.Key("profileGold");
    json.Int(report.profileGold);
    json.Key("profileBombs");
    json.Int(report.profileBombs);
    json.Key("autoplayLetters");
    json.Int(report.autoplayLetters);
    json.Key("autoplayBombs");
    json.Int(report.autoplayBombs);
    json.Key("autoplaySlips");
    json.Int(report.autoplaySlips);
    json.EndObject();
    // The explicit size avoids a second scan for the terminator, and the added newline ends the
    // file as a text line.
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

bool writeReport(const std::string& path, const RunReport& report) {
    if (!engine::Files::writeFileAtomically(path, reportJson(report))) {
        engine::logError("report: cannot write " + path);
        return false;
    }
    return true;
}

} // namespace vexbolt::desktop
