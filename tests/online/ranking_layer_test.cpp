#include "screens/RankingLayer.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "engine/atlas.h"
#include "engine/display.h"
#include "engine/label.h"
#include "engine/nine_slice.h"
#include "engine/render_tree.h"
#include "online_fixture.h"
#include "profile/ImageHelper.h"
#include "screens/PopupLayer.h"

namespace vexbolt {
namespace {

// With VEXBOLT_SHOTS=DIR set, the overlay is also saved as PNG files into DIR for a look.
class RankingLayerTest : public test::OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        loadAtlases({"vexbolt_texture_0.plist", "vexbolt_texture_1.plist", "vexbolt_texture_2.plist",
                     "vexbolt_texture_3.plist"});
        // Two players with a score in each list, registered from their own devices.
        const struct {
            const char* id;
            const char* name;
            int normal, timeAttack, speed;
        } players[] = {{"ann", "Ann Lee", 1200, 40, 180}, {"bob", "Bob", 900, 75, 210}};
        for (const auto& p : players) {
            newDevice();
            logIn(p.id, p.name);
            user()->updateScore(p.normal, kTypeRankingSurvey, playFor(p.normal));
            user()->updateScore(p.timeAttack, kTypeRankingTimeAttack, playFor(p.timeAttack));
            user()->updateScore(p.speed, kTypeRankingSpeed, {1000, 60.0});
            settle();
        }
        if (const char* shots = std::getenv("VEXBOLT_SHOTS")) {
            shots_ = shots;
            display_ = engine::Display::open({.width = 450, .height = 800, .headless = true});
        }
    }
    void TearDown() override {
        display_.reset();
        OnlineTest::TearDown();
    }
    void shoot(const std::string& name) {
        if (display_) {
            stage().setFrameSize(display_->pixelSize());
            engine::renderStage(display_->renderer(), stage());
            engine::captureFrame(display_->renderer(), shots_ + "/" + name + ".png");
        }
    }
    RankingLayer* open(int mode) {
        RankingLayer* ranking = RankingLayer::create();
        scene()->addChild(ranking, RankingLayer::kZOrder);
        ranking->setGameMode(mode);
        settle();
        return ranking;
    }
    // What row `i` shows: rank, name and score texts, and its background's frame.
    struct Row {
        std::string rank, name, score;
        bool green = false;
    };
    static Row rowAt(RankingLayer* ranking, size_t i) {
        Row row;
        engine::TableViewCell* cell = ranking->getTableView()->cellAtIndex(i);
        if (cell == nullptr) {
            return row;
        }
        engine::Node* background = cell->getChildByTag(RankingLayer::kTagRowBackground);
        auto text = [&](int tag) {
            auto* label = dynamic_cast<engine::Label*>(background->getChildByTag(tag));
            return label != nullptr ? label->getString() : std::string("?");
        };
        row.rank = text(RankingLayer::kTagRowRank);
        row.name = text(RankingLayer::kTagRowName);
        row.score = text(RankingLayer::kTagRowScore);
        auto* nine = dynamic_cast<engine::NineSliceSprite*>(background);
        row.green = nine != nullptr && nine->getSpriteFrame() != nullptr &&
                    nine->getSpriteFrame() == engine::Atlases::instance().findFrame("green_label.png");
        return row;
    }
    size_t avatarFiles() const {
        const std::string folder = engine::Files::instance().writablePath() + "images";
        size_t n = 0;
        if (std::filesystem::exists(folder)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
                n += entry.is_regular_file();
            }
        }
        return n;
    }

    std::string shots_;
    std::unique_ptr<engine::Display> display_;
};

TEST_F(RankingLayerTest, EachTabShowsItsListWithAvatarsFetchedOnce) {
    RankingLayer* ranking = open(kGameModeNormal);
    ASSERT_TRUE(ranking->getTableView()->isVisible());
    ASSERT_EQ(ranking->getTableView()->getCellCount(), 2u);
    Row first = rowAt(ranking, 0);
    EXPECT_EQ(first.rank, "1");
    EXPECT_EQ(first.name, "Ann Lee") << "names arrive percent-encoded and are shown decoded";
    EXPECT_EQ(first.score, "1,200");
    EXPECT_TRUE(first.green);
    EXPECT_EQ(rowAt(ranking, 1).name, "Bob");
    EXPECT_FALSE(ranking->getTab(RankingLayer::kTagNormal)->isEnabled());
    EXPECT_TRUE(ranking->getTab(RankingLayer::kTagTimeAttack)->isEnabled());
    EXPECT_EQ(server_.requestsTo("/avatars/", 2), 2u);
    EXPECT_EQ(avatarFiles(), 2u);
    run(0.5); // the avatars fade in
    shoot("ranking_normal");

    struct Case {
        int tab;
        const char* leader;
        const char* score;
    };
    for (const Case& c :
         {Case{RankingLayer::kTagTimeAttack, "Bob", "75"}, Case{RankingLayer::kTagSpeed, "Bob", "210"},
          Case{RankingLayer::kTagNormal, "Ann Lee", "1,200"}}) {
        SCOPED_TRACE(c.tab);
        tap(ranking->getTab(c.tab));
        settle();
        EXPECT_EQ(rowAt(ranking, 0).name, c.leader);
        EXPECT_EQ(rowAt(ranking, 0).score, c.score);
        for (int tag : {RankingLayer::kTagNormal, RankingLayer::kTagTimeAttack, RankingLayer::kTagSpeed}) {
            EXPECT_EQ(ranking->getTab(tag)->isEnabled(), tag != c.tab);
        }
    }
    shoot("ranking_normal_again");
    ranking->removeFromParent();
    open(kGameModeTimeAttack);
    EXPECT_EQ(server_.requestsTo("/avatars/", 2), 2u) << "every later row takes its avatar from the cache";
}

TEST_F(RankingLayerTest, TwoTabsTappedQuicklyProbeTwiceAndTheLastOneWins) {
    RankingLayer* ranking = open(kGameModeNormal);
    const size_t probes = server_.requestsTo("GET /ping", 1);
    tap(ranking->getTab(RankingLayer::kTagTimeAttack));
    tap(ranking->getTab(RankingLayer::kTagSpeed));
    settle();
    EXPECT_EQ(server_.requestsTo("GET /ping", probes + 2), probes + 2);
    EXPECT_EQ(ranking->getGameMode(), RankingLayer::kModeSpeed);
    EXPECT_FALSE(ranking->getTab(RankingLayer::kTagSpeed)->isEnabled());
    EXPECT_EQ(rowAt(ranking, 0).score, "210");
}

TEST_F(RankingLayerTest, OfflineItSaysSoAndKeepsItsRows) {
    RankingLayer* ranking = open(kGameModeNormal);
    ASSERT_EQ(ranking->getTableView()->getCellCount(), 2u);
    server_.stop();
    tap(ranking->getTab(RankingLayer::kTagTimeAttack));
    settle();
    auto* popup = childOf<PopupLayer>(ranking);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getMessageLabel()->getString(), RankingLayer::kNoInternetMessage);
    EXPECT_EQ(ranking->getTableView()->getCellCount(), 2u);
    EXPECT_EQ(rowAt(ranking, 0).name, "Ann Lee");
    run(0.5);
    shoot("ranking_offline");
}

} // namespace
} // namespace vexbolt
