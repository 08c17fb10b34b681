/*
 * Checks what the player sees of their typing: the line chart, the stats panel after a game, the
 * progress page and the difficulty setting. A typing record goes two ways, into the stored history
 * through bookGameResult and into the game over screen, whose stats button opens the panel. The
 * progress page is fed from the stored history. Settings live in a process-wide store, and
 * resetting it stands for a restart. Screenshots are taken only on request and play no part in the
 * checks.
 */
#include "screens/StatsLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "SettingsKeys.h"
#include "engine/display.h"
#include "engine/label.h"
#include "engine/render_tree.h"
#include "home_screens_fixture.h"
#include "model/Difficulty.h"
#include "profile/DifficultySetting.h"
#include "profile/GameResultBook.h"
#include "profile/TypingHistory.h"
#include "screens/Charts.h"
#include "screens/GameOverLayer.h"
#include "screens/SettingLayer.h"

namespace vexbolt::test {
namespace {

// A game of 40 s: words typed at a rising pace, "e" and "t" missed most.
TypingRecord sampleGame() {
    // The eight words have 41 letters. A miss follows each letter whose count n, from 0, leaves 3
    // when divided by 7: 3, 10, 17, 24, 31 and 38. That makes six misses, split evenly between "t"
    // and "e" because n has already been raised when its parity is tested.
    TypingRecord r;
    const char* words[] = {"cat", "tree", "keyboard", "rocket", "eagle", "tent", "queen", "letter"};
    double t = 0.5;
    int n = 0;
    for (const char* word : words) {
        const double start = t;
        for (const char* c = word; *c != '\0'; ++c) {
            r.recordPress(t, std::string(1, *c), true);
            if ((n++ % 7) == 3) {
                r.recordPress(t + 0.1, n % 2 ? "e" : "t", false);
            }
            // The gap shrinks from 0.88 s after the first letter to 0.08 s after the last. It
            // would reach zero at the 45th letter and then run backwards, so longer word lists
            // need a smaller step.
            t += 0.9 - 0.02 * n;
        }
        // The word's time includes the gap after its last letter but not the 0.3 s pause before
        // the next word.
        r.recordWord(word, t - start, t);
        t += 0.3;
    }
    // The last key falls just after 22 s, so the 40 s of play are set by hand. The speed and the
    // number of chart values asserted below rest on this figure.
    r.setPlaySeconds(40);
    return r;
}

class StatsLayerTest : public HomeScreenTest {
protected:
    // Members are destroyed only after TearDown, so without this reset the display would outlive
    // the base class's clean-up.
    void TearDown() override {
        display_.reset();
        HomeScreenTest::TearDown();
    }
    // With VEXBOLT_SHOTS=DIR set, saves the running scene at `w`x`h` pixels as DIR/NAME.png.
    void shoot(const std::string& name, int w = 450, int h = 800) {
        // Without the variable no display is opened, so an ordinary run needs no renderer.
        const char* dir = std::getenv("VEXBOLT_SHOTS");
        if (dir == nullptr) {
            return;
        }
        std::filesystem::create_directories(dir);
        display_ = engine::Display::open(engine::DisplayConfig{.width = w, .height = h, .headless = true});
        ASSERT_TRUE(display_);
        engine::renderStage(display_->renderer(), stage());
        EXPECT_TRUE(engine::captureFrame(display_->renderer(), std::string(dir) + "/" + name + ".png"));
    }
    // A game booked as it ends, then its game over screen.
    GameOverLayer* showGameOver(const TypingRecord& record) {
        // The same figures are handed over twice: once in the result that is booked into the
        // history, and once to the screen, which gets its own copy of the score and the record.
        // Keep both in step when changing them.
        GameResult result;
        result.score = 320;
        result.typingSpeed = 50.0f;
        result.goldEarned = 10;
        result.typing = record;
        bookGameResult(result);
        GameOverLayer* over = GameOverLayer::create();
        over->setGameInfo(kGameModeNormal, 320, 50.0f, 10);
        over->setTypingRecord(record);
        scene()->addChild(over, GameOverLayer::kZOrder);
        run(3);
        return over;
    }
    std::unique_ptr<engine::Display> display_;
};

// The points of a line chart stay inside its frame, off its axes and under the top value's number,
// from a single value to many, at the top and at zero.
TEST_F(StatsLayerTest, ChartPointsKeepOffTheFrameAndItsNumbers) {
    // The chart gives no access to its parts, so they are told apart by look: the top value's
    // number is the label that is not the caption, and a point is a child 10 by 10 in size. A
    // single value is a case of its own because it has no neighbour to space it from.
    const engine::Size size{400, 140};
    const std::vector<std::vector<double>> cases = {
        {7}, {0, 10}, {10, 0, 10}, {3, 9, 1, 12, 12, 0, 5, 8, 2, 11, 12, 4}};
    for (const std::vector<double>& values : cases) {
        SCOPED_TRACE(values.size());
        engine::Node* chart = createLineChart(values, size, 0, {80, 160, 255, 255}, "speed");
        scene()->addChild(chart);
        engine::Rect number{};
        std::vector<engine::Rect> points;
        for (engine::Node* child : chart->getChildren()) {
            const engine::Rect box = child->getBoundingBox();
            if (auto* label = dynamic_cast<engine::Label*>(child);
                label != nullptr && label->getString() != "speed") {
                number = box;
            } else if (std::fabs(box.size.width - 10) < 0.01f && std::fabs(box.size.height - 10) < 0.01f) {
                points.push_back(box);
            }
        }
        // Guards the search by size: if the markers changed size, no points would be found and the
        // bounds below would pass without checking anything.
        ASSERT_EQ(points.size(), values.size());
        // The rectangle starts out empty, so a height above zero shows that the number's label was
        // found.
        ASSERT_GT(number.size.height, 0);
        for (const engine::Rect& p : points) {
            EXPECT_GE(p.minX(), 3 + 2) << "on the left axis";
            EXPECT_GE(p.minY(), 3 + 2) << "on the baseline";
            EXPECT_LE(p.maxX(), size.width - 2) << "past the frame";
            EXPECT_LE(p.maxY(), number.minY()) << "over the top value";
        }
        chart->removeFromParent();
    }
}

TEST_F(StatsLayerTest, TheStatsButtonOpensThePanelWithTheGamesFigures) {
    const TypingRecord record = sampleGame();
    GameOverLayer* over = showGameOver(record);
    shoot("gameover_stats_button");
    tapButton(over->getPanel(), GameOverLayer::kTagStats);
    run(0.5);
    auto* stats = over->getChildByTag<StatsLayer>(GameOverLayer::kTagStats);
    ASSERT_NE(stats, nullptr);
    // 41 letters typed right and 6 misses: 87 %; 41 letters are 8.2 words in 40 s.
    EXPECT_EQ(stats->getAccuracyText(), "87%");
    // 8.2 words in two thirds of a minute make 12.3 a minute, shown as 12. A word here is five
    // letters, and the time is the full 40 s, not the moment of the last key.
    EXPECT_EQ(stats->getSpeedText(), "12 WPM");
    EXPECT_EQ(stats->getChartValues(), record.speedSeries(5.0));
    // 40 s in slices of 5 s give eight values; the slices after the last key count too.
    EXPECT_EQ(stats->getChartValues().size(), 8u);
    shoot("stats_panel");

    // Practise: a Normal practice game of the missed and slow words, for one energy.
    const int energy = user()->getCurrentLife();
    tapButton(stats->getPanel(), StatsLayer::kTagPractise);
    ASSERT_EQ(router_.practiceWords.size(), 1u);
    EXPECT_EQ(router_.practiceWords[0], record.practiceWords());
    EXPECT_EQ(user()->getCurrentLife(), energy - 1);
}

TEST_F(StatsLayerTest, ThePanelFitsNarrowAndWideScreens) {
    struct Shape {
        int w, h;
    };
    for (Shape shape : {Shape{360, 780}, Shape{768, 1024}}) {
        // The frame size is set before the panel is created, so that the panel is laid out for
        // this shape.
        stage().setFrameSize({static_cast<float>(shape.w), static_cast<float>(shape.h)});
        StatsLayer* stats = StatsLayer::create(sampleGame(), {});
        scene()->addChild(stats, StatsLayer::kZOrder);
        run(0.5);
        const engine::Rect box = stats->getPanel()->getBoundingBox();
        // A bounding box is in the parent's coordinates, so the parent, not the panel, converts
        // its corners to world space.
        const engine::Vec2 low = stats->getPanel()->getParent()->convertToWorldSpace(box.origin);
        const engine::Vec2 high = stats->getPanel()->getParent()->convertToWorldSpace(
            {box.origin.x + box.size.width, box.origin.y + box.size.height});
        // The visible area need not start at zero, so its origin is part of both limits.
        const engine::Vec2 origin = stage().getVisibleOrigin();
        const engine::Size visible = stage().getVisibleSize();
        EXPECT_GE(low.x, origin.x) << shape.w << "x" << shape.h;
        EXPECT_LE(high.x, origin.x + visible.width) << shape.w << "x" << shape.h;
        EXPECT_GE(low.y, origin.y);
        EXPECT_LE(high.y, origin.y + visible.height);
        shoot("stats_panel_" + std::to_string(shape.w) + "x" + std::to_string(shape.h), shape.w, shape.h);
        stats->removeFromParent();
    }
}

// The second game goes through the same helper and is kept, which shows that the empty record, and
// not the helper, held the first one back.
TEST_F(StatsLayerTest, AGameWithoutKeysHasNoStatsButtonAndIsNotKept) {
    GameOverLayer* over = showGameOver(TypingRecord{});
    EXPECT_EQ(find<engine::Button>(over->getPanel(), GameOverLayer::kTagStats), nullptr);
    EXPECT_TRUE(TypingHistory::load().empty()) << "0 WPM at 0 % says nothing of the player";
    showGameOver(sampleGame());
    EXPECT_EQ(TypingHistory::load().size(), 1u);
}

TEST_F(StatsLayerTest, TheMissedKeysViewTogglesToTheKeysPressedByMistake) {
    StatsLayer* stats = StatsLayer::create(sampleGame(), {});
    scene()->addChild(stats, StatsLayer::kZOrder);
    run(0.5);
    EXPECT_FALSE(stats->isShowingWrongKeys());
    // rfind with position 0 can match only at the start, so this checks that the text begins with
    // "raw ".
    EXPECT_EQ(stats->getDetailText().rfind("raw ", 0), 0u) << stats->getDetailText();
    tapButton(stats->getPanel(), StatsLayer::kTagKeyView);
    EXPECT_TRUE(stats->isShowingWrongKeys());
    shoot("stats_panel_wrong_keys");
    tapButton(stats->getPanel(), StatsLayer::kTagKeyView);
    EXPECT_FALSE(stats->isShowingWrongKeys());
}

// Stored games without a key press (0 WPM, 0 %) stay out of the trend; the daily goal counts the
// games of each local day and the streak of days that met it.
TEST_F(StatsLayerTest, TheProgressPageLeavesEmptyGamesOutAndCountsTheDailyGoal) {
    // tm_year counts from 1900 and tm_mon from 0, so this is noon on 10 June in local time, with
    // mktime working out daylight saving. Noon leaves hours on both sides, so stepping by 86400 s
    // still lands on the intended local day if a clock change lies between.
    std::tm noon{};
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 5;
    noon.tm_mday = 10;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const int64_t today = static_cast<int64_t>(std::mktime(&noon));
    const int64_t day = 86400;
    struct Case {
        const char* name;
        std::vector<int64_t> dates; // one typed game each
        int goal, today, streak;
    };
    // A day still short of the goal does not end the streak, it just adds nothing. In the fourth
    // case the goal is 3: yesterday's three games meet it and today has one, so the streak is 1.
    // In the fifth, yesterday counts, but the empty day before it stops the walk back to the game
    // three days ago.
    const Case cases[] = {
        {"none", {}, 3, 0, 0},
        {"met today and the two days before", {today - 2 * day, today - day, today, today + 60}, 1, 2, 3},
        {"today still open keeps yesterday's streak", {today - 2 * day, today - day, today}, 1, 1, 3},
        {"open today, met yesterday", {today - day - 60, today - day, today - day + 60, today}, 3, 1, 1},
        {"a missed day breaks it", {today - 3 * day, today - day}, 1, 0, 1},
        {"short of the goal", {today - day, today}, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TypingHistory::Game> games;
        for (int64_t date : c.dates) {
            // The fields are date, mode, score, accuracy and words per minute. If the empty game
            // that follows were counted, every daily figure would double: the second case would
            // give 4 for today instead of 2.
            games.push_back({date, 0, 10, 0.9, 30});
            games.push_back({date + 1, 0, 0, 0, 0}); // no key pressed: never counts
        }
        const TypingHistory::DailyGoal goal = TypingHistory::dailyGoal(games, c.goal, today + 3600);
        EXPECT_EQ(goal.today, c.today);
        EXPECT_EQ(goal.streak, c.streak);
        EXPECT_EQ(goal.goal, c.goal);
    }

    // The clock has to stand on this day before the page is made, because its goal line speaks of
    // "today".
    now_ = today;
    TypingHistory::save(
        {{today - day, 0, 10, 0.8, 20}, {today - day + 5, 0, 0, 0, 0}, {today, 0, 20, 0.9, 30}});
    ProgressLayer* progress = ProgressLayer::create(TypingHistory::load());
    scene()->addChild(progress, ProgressLayer::kZOrder);
    run(0.5);
    // The empty game was saved with the others, so it is the page that leaves it out.
    EXPECT_EQ(progress->getSpeedValues(), (std::vector<double>{20, 30}));
    // With a goal of 3, one game yesterday and one today meet it on neither day, hence no streak.
    EXPECT_EQ(progress->getGoalText(), "today 1 of 3 games   streak 0 days");
    // The goal steps from 3 to 5, then 10, then 1, so three taps reach 1. The same two games then
    // meet it on both days, which is why the streak turns from 0 to 2.
    tapButton(progress->getPanel(), ProgressLayer::kTagGoal);
    EXPECT_EQ(TypingHistory::dailyGoalGames(), 5);
    tapButton(progress->getPanel(), ProgressLayer::kTagGoal);
    tapButton(progress->getPanel(), ProgressLayer::kTagGoal);
    EXPECT_EQ(TypingHistory::dailyGoalGames(), 1) << "after 10 the goal walks back to 1";
    EXPECT_EQ(progress->getGoalText(), "today 1 of 1 game   streak 2 days");
    shoot("progress_goal");
}

TEST_F(StatsLayerTest, TheHistoryKeepsTheLastFiftyGamesAcrossARestart) {
    for (int i = 0; i < 53; ++i) {
        // Gives each game a later date of its own, so oldest and newest are clear.
        now_ += 60;
        TypingHistory::add({now_, i % 2, 100 + i, 0.5 + i / 200.0, 10.0 + i});
    }
    engine::SettingsStore::resetForTesting(); // a restart reads the file back
    const std::vector<TypingHistory::Game> games = TypingHistory::load();
    ASSERT_EQ(games.size(), TypingHistory::kMaxGames);
    // Scores run from 100 to 152. With room for fifty, 100, 101 and 102 drop out, and the last
    // game has i = 52, so its speed is 10 + 52 = 62.
    EXPECT_EQ(games.front().score, 103) << "the oldest three went";
    EXPECT_EQ(games.back().score, 152);
    EXPECT_NEAR(games.back().wordsPerMinute, 62.0, 1e-9);

    // The settings' Progress page shows them oldest first.
    SettingLayer* settings = SettingLayer::create();
    scene()->addChild(settings, 10);
    run(0.5);
    tapButton(settings, SettingLayer::kTagProgress);
    run(0.5);
    auto* progress = settings->getChildByTag<ProgressLayer>(SettingLayer::kTagProgress);
    ASSERT_NE(progress, nullptr);
    ASSERT_EQ(progress->getSpeedValues().size(), TypingHistory::kMaxGames);
    // The oldest game kept has i = 3, so 10 + 3 = 13 words per minute. The newest has accuracy 0.5
    // + 52 / 200 = 0.76, which the page gives in percent.
    EXPECT_NEAR(progress->getSpeedValues().front(), 13.0, 1e-9);
    EXPECT_NEAR(progress->getAccuracyValues().back(), 76.0, 1e-9);
    shoot("progress_page");
    shoot("progress_page_wide", 768, 1024);
}

TEST_F(StatsLayerTest, TheSettingsSwitchTheDifficultyAndKeepIt) {
    EXPECT_EQ(storedDifficulty(), Difficulty::Standard) << "the default";
    SettingLayer* settings = SettingLayer::create();
    scene()->addChild(settings, 10);
    run(0.5);
    ASSERT_NE(settings->getDifficultyLabel(), nullptr);
    EXPECT_EQ(settings->getDifficultyLabel()->getString(), "Difficulty: Standard");
    tapButton(settings->getPanel(), SettingLayer::kTagDifficulty);
    EXPECT_EQ(settings->getDifficultyLabel()->getString(), "Difficulty: Adaptive");
    shoot("settings_difficulty");
    // Dropping the store from memory means the next read can only find what the tap had written to
    // the file.
    engine::SettingsStore::resetForTesting(); // a restart reads it back
    EXPECT_EQ(storedDifficulty(), Difficulty::Adaptive);
    tapButton(settings->getPanel(), SettingLayer::kTagDifficulty);
    EXPECT_EQ(storedDifficulty(), Difficulty::Standard);
}

TEST_F(StatsLayerTest, ADamagedHistoryKeepsItsGoodEntriesAndMergesWithoutDuplicates) {
    // Three of the five entries must go: a score that is text, a bare number in place of an
    // object, and an accuracy of 1.5, above the full 1.0. Dates 1 and 4 remain.
    const char* text = R"([{"date":1,"mode":1,"score":5,"accuracy":0.5,"wpm":20},
        {"date":2,"mode":1,"score":"x","accuracy":0.5,"wpm":20}, 7,
        {"date":3,"mode":0,"score":9,"accuracy":1.5,"wpm":20},
        {"date":4,"mode":0,"score":9,"accuracy":0.9,"wpm":30}])";
    auto games = TypingHistory::parse(text);
    ASSERT_TRUE(games);
    ASSERT_EQ(games->size(), 2u);
    EXPECT_EQ((*games)[1].date, 4);
    // Text that is not a list gives no result at all, which differs from an empty list. The deep
    // nesting on the next line must also end as a plain failure and not exhaust the stack.
    EXPECT_FALSE(TypingHistory::parse("{}"));
    EXPECT_FALSE(TypingHistory::parse(std::string(100000, '[')));
    // load() turns an unreadable history into an empty one, so its callers need not handle a parse
    // failure.
    engine::SettingsStore::instance().setString(settings_key::kTypingHistory, "not json");
    EXPECT_TRUE(TypingHistory::load().empty());

    // The game of date 4 is in both lists and must appear once, so two and two merge to three, in
    // date order: 1, 4, 6.
    const std::vector<TypingHistory::Game> server = {{4, 0, 9, 0.9, 30}, {6, 1, 40, 0.8, 25}};
    const auto merged = TypingHistory::merge(*games, server);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].date, 1);
    EXPECT_EQ(merged[2].date, 6);
}

} // namespace
} // namespace vexbolt::test
