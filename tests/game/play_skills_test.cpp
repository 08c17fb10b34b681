/*
 * Checks the timed slow and freeze skills, their looping sounds, the double score and the rule for
 * extra lives. The fixture tests start skills, move the clock on with tick, and judge the sounds
 * from the recorded audio calls, not from PlaySkills itself. The last test starts no skill, so it
 * runs without the fixture.
 */
#include "gameplay/PlaySkills.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay_fixture.h"

namespace vexbolt {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

class PlaySkillsTest : public test::GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        for (const char* loop : {PlaySkills::kSlowLoop, PlaySkills::kFreezeLoop}) {
            test::writeFile(files_.file(loop), "");
        }
    }
    // Loops of `file` started and not stopped since.
    int loopsRunning(const std::string& file) const {
        // Replays the recorded calls in order: a looped start of the file adds its id, and a stop
        // takes that id out. Start 1, stop 1, start 2 leaves one id. Stops of other sounds match
        // no id here and change nothing.
        std::vector<int> ids;
        for (const auto& call : audio_->calls()) {
            if (call.name == "playEffect" && call.file == file && call.loop) {
                ids.push_back(call.id);
            } else if (call.name == "stopEffect") {
                std::erase(ids, call.id);
            }
        }
        return static_cast<int>(ids.size());
    }
    PlaySkills skills_;
};

TEST_F(PlaySkillsTest, TheFreezeHoldsAllButMiniBossesAndWinsOverTheSlow) {
    enum State { None, Slow, Freeze, Both };
    struct Case {
        State state;
        kEnemyKind kind;
        float share;
    };
    // A share of 1 is the full fall, 0.3 the slowed one and 0 a standstill. With both skills
    // running a mini boss gets 1, not 0.3: the freeze spares it and also hides the slow.
    const Case cases[] = {
        {None, kEnemyKindSingle, 1},    {None, kEnemyKindMiniBoss, 1},    {Slow, kEnemyKindSingle, 0.3f},
        {Slow, kEnemyKindTriple, 0.3f}, {Slow, kEnemyKindMiniBoss, 0.3f}, {Freeze, kEnemyKindSingle, 0},
        {Freeze, kEnemyKindDouble, 0},  {Freeze, kEnemyKindMiniBoss, 1},  {Both, kEnemyKindSingle, 0},
        {Both, kEnemyKindMiniBoss, 1},
    };
    for (const Case& c : cases) {
        // A new object for each case keeps a skill started in one row from leaking into the next.
        PlaySkills skills;
        if (c.state == Slow || c.state == Both) {
            skills.startSlow(5);
        }
        if (c.state == Freeze || c.state == Both) {
            skills.startFreeze(5);
        }
        EXPECT_FLOAT_EQ(skills.fallShare(c.kind), c.share) << "state " << c.state << ", kind " << c.kind;
        // With both running this is false, although the slow was started too.
        EXPECT_EQ(skills.isSlowed(), c.state == Slow);
        EXPECT_EQ(skills.isFrozen(), c.state == Freeze || c.state == Both);
        skills.stopLoops();
    }
}

// A skill ends in the frame after its seconds crossed zero, and only then stops its loop.
TEST_F(PlaySkillsTest, ASkillEndsTheFrameAfterItsSecondsRunOutAndStopsItsLoop) {
    // Two and a half frames: the ticks leave 1.5, 0.5 and -0.5 frames, and the fourth tick reports
    // the end. The odd half keeps float rounding from deciding the count.
    skills_.startFreeze(2 * kFrame + kFrame / 2);
    EXPECT_EQ(loopsRunning(PlaySkills::kFreezeLoop), 1);
    int frames = 0;
    PlaySkills::Ended ended;
    // The limit of ten keeps a freeze that fails to end from hanging the test.
    while (!ended.freeze && frames < 10) {
        ended = skills_.tick(kFrame);
        ++frames;
        if (!ended.freeze) {
            EXPECT_EQ(loopsRunning(PlaySkills::kFreezeLoop), 1) << "frame " << frames;
        }
    }
    EXPECT_EQ(frames, 4) << "three frames of freeze, the fourth ends it";
    EXPECT_FALSE(ended.slow);
    EXPECT_FALSE(skills_.isFrozen());
    EXPECT_EQ(loopsRunning(PlaySkills::kFreezeLoop), 0);
    EXPECT_FALSE(skills_.tick(kFrame).freeze) << "it ends once";
}

TEST_F(PlaySkillsTest, ANewRewardWhileOneRunsStartsItOverWithOneLoop) {
    skills_.startSlow(1);
    skills_.tick(0.5f);
    skills_.startSlow(1);
    // Half a second was used up, and the second start sets the clock back to 1 rather than adding
    // up to 1.5.
    EXPECT_FLOAT_EQ(skills_.getSlowSeconds(), 1);
    EXPECT_EQ(loopsRunning(PlaySkills::kSlowLoop), 1);
    skills_.startFreeze(1);
    skills_.stopLoops();
    EXPECT_EQ(loopsRunning(PlaySkills::kSlowLoop), 0);
    EXPECT_EQ(loopsRunning(PlaySkills::kFreezeLoop), 0);
    EXPECT_TRUE(skills_.isFrozen()) << "stopping the sound leaves the clock";
}

TEST(PlaySkillsRulesTest, DoubleScoreAndExtraLives) {
    PlaySkills skills;
    EXPECT_EQ(skills.pointsFor(104), 104);
    skills.setDoubleScore(true);
    EXPECT_EQ(skills.pointsFor(104), 208);
    struct Case {
        int lives, count, health, added;
    };
    // Health is the ceiling: 2 lives plus 5 with room for 3 adds 1. Already at or above it, as
    // with 4 of 3, adds 0 and takes nothing away, and so do a negative count and a health of zero.
    for (const Case& c : {Case{1, 1, 3, 1}, Case{2, 5, 3, 1}, Case{3, 1, 3, 0}, Case{4, 1, 3, 0},
                          Case{0, -1, 3, 0}, Case{0, 2, 0, 0}}) {
        EXPECT_EQ(PlaySkills::livesToAdd(c.lives, c.count, c.health), c.added)
            << c.lives << " + " << c.count << " of " << c.health;
    }
}

} // namespace
} // namespace vexbolt
