/*
 * Plays one game on the real play screen, frame by frame, and compares node boxes in world
 * coordinates with the visible area, the keyboard and the status strip. The fixture sets up files,
 * clock, audio, host and random seed, and the test then creates the session and runs its scene.
 * Its helpers pass time, tap, empty the board and place chosen enemies at chosen points. The
 * stages run in a fixed order on that one game, from the tutorial to the super boss, so a later
 * stage relies on the state the earlier ones leave behind.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "content/GameSettings.h"
#include "content/ModelManager.h"
#include "engine/atlas.h"
#include "engine/audio.h"
#include "engine/display.h"
#include "engine/files.h"
#include "engine/particles.h"
#include "engine/render_tree.h"
#include "engine/settings.h"
#include "engine/stage.h"
#include "gameplay/GameLayer.h"
#include "gameplay/GameObject.h"
#include "host.h"
#include "model/GameRandom.h"
#include "play_scene.h"
#include "profile/GameScoreManager.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"
#include "reset_world.h"
#include "run_until.h"
#include "services/AdsManager.h"
#include "services/SoundManager.h"
#include "test_paths.h"

// Where things stand on the play screen, with the real art, at two window shapes: the first
// enemy of the tutorial, the ice of a freeze, the slow haze, enemies and their dust on the
// ground, and the super boss through its fight. With VEXBOLT_SHOTS=DIR set each case is also
// saved as DIR/<shape>-<case>.png, for looking at.
namespace vexbolt::desktop {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct Shape {
    int width;
    int height;
};

// Maps the node's own content rectangle through its transform to the world, so boxes of nodes with
// different parents can be compared. Children that stick out beyond the content size are not
// counted.
engine::Rect worldBox(const engine::Node* node) {
    const engine::Size size = node->getContentSize();
    return node->nodeToWorldTransform().applyToRect({0, 0, size.width, size.height});
}

engine::Vec2 centreOf(const engine::Rect& box) {
    return {box.midX(), box.midY()};
}

class PlayLayoutTest : public ::testing::TestWithParam<Shape> {
protected:
    void SetUp() override {
        stage().setFrameSize({static_cast<float>(GetParam().width), static_cast<float>(GetParam().height)});
        engine::Files& files = engine::Files::instance();
        files.setResourceRoot(VEXBOLT_RESOURCE_DIR);
        files.setWritablePath(dir_.file("data"));
        // A fixed time keeps the profile code from depending on the day the test runs.
        ProfileEnvironment::setClock([] { return int64_t{1700000000}; });
        engine::Audio::setShared(std::make_unique<engine::RecordingAudio>(
            [] { return engine::Stage::instance().getTotalTime(); }));
        host_ = std::make_unique<DesktopHost>(HostOptions{.noVideo = true});
        host_->install();
        // Each window shape starts from the same seed, so a failure at one shape can be repeated.
        GameRandom::shared().seed(11);
        // Without the variable no display is opened, display_ stays null and shoot() does nothing;
        // the layout checks run either way.
        if (const char* shots = std::getenv("VEXBOLT_SHOTS")) {
            shotsDir_ = shots;
            std::filesystem::create_directories(shotsDir_);
            display_ = engine::Display::open(engine::DisplayConfig{
                .width = GetParam().width, .height = GetParam().height, .headless = true});
        }
    }
    // The world goes while the host and the session the screens use still exist.
    void TearDown() override {
        test::resetWorld();
        host_.reset();
        display_.reset();
        session_.reset();
    }

    engine::Stage& stage() { return engine::Stage::instance(); }
    // Null while no play screen is running. The test asserts it once after the first frame, and
    // the helpers below use it unchecked.
    GameLayer* screen() { return PlaySession::runningScreen(); }
    engine::Rect visible() {
        return {stage().getVisibleOrigin().x, stage().getVisibleOrigin().y, stage().getVisibleSize().width,
                stage().getVisibleSize().height};
    }
    // Passes time in steps of 1/60 s until `done` holds or `seconds` are used up; the result tells
    // whether the condition was met.
    bool runUntil(const std::function<bool()>& done, double seconds) {
        return test::runUntil(done, seconds, [this] { stage().step(kFrame); });
    }
    void run(double seconds) {
        // The condition is never true, so the whole time is spent, and the false that comes back
        // is expected and dropped.
        runUntil([] { return false; }, seconds);
    }
    void tap(const engine::Node* node) {
        const engine::Size size = node->getContentSize();
        // The middle is given in the node's own coordinates and turned into a world point, so the
        // tap lands on the node wherever its parents have put it. The frame after it lets the
        // screen react before the caller looks.
        stage().getInput().tap(node->convertToWorldSpace({size.width / 2, size.height / 2}));
        stage().step(kFrame);
    }
    void shoot(const std::string& name) {
        if (!display_) {
            return;
        }
        const std::string file = shotsDir_ + "/" + std::to_string(GetParam().width) + "x" +
                                 std::to_string(GetParam().height) + "-" + name + ".png";
        // Draws the stage as it stands without advancing it, so taking pictures does not change
        // the timing of the case.
        engine::renderStage(display_->renderer(), stage());
        EXPECT_TRUE(engine::captureFrame(display_->renderer(), file)) << file;
    }
    // Bombs the board and waits out the bomb's second, so a case starts on an empty screen.
    void clearBoard() {
        screen()->clearAllEnemy();
        // 1.1 s is 66 frames, six more than the bomb's second.
        run(1.1);
    }
    Enemy* place(kEnemyKind kind, const std::string& word, engine::Vec2 at) {
        Enemy* enemy = Enemy::createWithFile(kind);
        if (kind == kEnemyKindMiniBoss) {
            enemy->setListText({word, word});
        }
        screen()->addEnemy(enemy, {word});
        enemy->setTag(0); // calls no wave
        // Set after addEnemy, so this position is the one that holds when the next frame starts.
        enemy->setPosition(at);
        return enemy;
    }
    ::testing::AssertionResult inside(const engine::Rect& box, const engine::Rect& area) {
        // Half a unit of slack on each side absorbs rounding: with an area starting at x = 0, a
        // box starting at -0.4 is inside and one at -0.6 is not.
        if (box.minX() >= area.minX() - 0.5f && box.maxX() <= area.maxX() + 0.5f &&
            box.minY() >= area.minY() - 0.5f && box.maxY() <= area.maxY() + 0.5f) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "box (" << box.minX() << ", " << box.minY() << ") - (" << box.maxX() << ", " << box.maxY()
               << ") leaves (" << area.minX() << ", " << area.minY() << ") - (" << area.maxX() << ", "
               << area.maxY() << ")";
    }

    // Declared first and so destroyed last: the data folder outlasts the members below it.
    test::TempDir dir_;
    std::unique_ptr<DesktopHost> host_;
    std::unique_ptr<PlaySession> session_;
    std::unique_ptr<engine::Display> display_;
    std::string shotsDir_;
};

TEST_P(PlayLayoutTest, EverythingStandsWhereThePlayerCanSeeIt) {
    // Kept in the fixture, not in a local, because TearDown resets the world while the session
    // must still exist.
    session_ = std::make_unique<PlaySession>();
    // The 0 is the typing speed in letters per minute; the test presses the keys itself.
    engine::Scene* scene = session_->createScene("normal", 0);
    ASSERT_NE(scene, nullptr);
    stage().runWithScene(scene);
    stage().step(kFrame);
    ASSERT_NE(screen(), nullptr);
    ASSERT_TRUE(screen()->isTutorialActive()) << "a fresh profile plays the tutorial";
    // `view`, `ground` and `keyboard` are measured once and used from here on, so they hold only
    // while the window and the letter panel stay put.
    const engine::Rect view = visible();
    // The hero's ground: on top of the keyboard, 30 above its panel.
    const float ground = worldBox(screen()->getLetterPanel()).maxY() + 30;
    // The keyboard keeps its keys' shape on a wide screen: centred, at most a tablet's width.
    const engine::Rect keyboard = worldBox(screen()->getLetterPanel());
    EXPECT_NEAR(keyboard.midX(), view.midX(), 0.5f);
    const engine::Rect key = worldBox(screen()->keyForCharacter("q"));
    // A key may be at most 1.3 times as wide as it is high: one 50 high may be up to 65 wide.
    EXPECT_LE(key.size.width / key.size.height, 1.3f) << "keys " << key.size.width << "x" << key.size.height;
    EXPECT_GE(worldBox(screen()->getShiftKey()).minX(), keyboard.minX());
    EXPECT_LE(worldBox(screen()->getNumberKey()).maxX(), keyboard.maxX());

    // The tutorial's lesson starts with its enemy and word whole on the screen, under the top bar.
    ASSERT_TRUE(runUntil([&] { return screen()->getTutorialStep() == 1; }, 10));
    Enemy* first = screen()->getEnemies().front();
    engine::Rect underBar = view;
    // The origin is the lower left corner and y grows upwards, so taking from the height lowers
    // the top edge and leaves the bottom where it was.
    underBar.size.height -= GameLayer::kTopBarHeight;
    EXPECT_TRUE(inside(worldBox(first), underBar)) << "the first enemy";
    EXPECT_TRUE(inside(worldBox(first->getTextBar()), view)) << "its word";
    shoot("tutorial");
    // Types the word on the screen's own keys. touchDownKey returns the touch that touchEnded then
    // lifts, so press and release belong together, and a frame passes before the next letter.
    for (char c : first->getLetters()) {
        engine::Button* key = screen()->pressableKeyFor(std::string(1, c));
        ASSERT_NE(key, nullptr) << c;
        stage().getInput().touchEnded(screen()->touchDownKey(key));
        stage().step(kFrame);
    }
    ASSERT_TRUE(runUntil(
        [&] {
            return screen()->getTutorialStep() == 2 &&
                   screen()->getChildByTag(GameLayer::kTagTutorial) != nullptr;
        },
        6));
    // The bomb button is the last thing the tutorial waits for: the step and its tutorial node
    // must both be there before the tap, and the tutorial is over right after it.
    tap(screen()->getBombButton());
    ASSERT_FALSE(screen()->isTutorialActive());
    run(1.1);

    // The ice of a freeze sits on each enemy.
    clearBoard();
    Enemy* frozen[] = {
        place(kEnemyKindSingle, "cat", {view.minX() + view.size.width * 0.2f, view.midY()}),
        place(kEnemyKindDouble, "house", {view.midX(), view.midY() + 120}),
        place(kEnemyKindTriple, "keyboard", {view.minX() + view.size.width * 0.8f, view.midY()}),
    };
    screen()->freezeEffect();
    run(1.0);
    for (Enemy* enemy : frozen) {
        // The ice is a child of its enemy, found by tag. Comparing centres in world coordinates
        // takes in the enemy's own position and scale.
        auto* ice = enemy->getChildByTag<GameObject>(GameLayer::kTagPreview);
        ASSERT_NE(ice, nullptr);
        const engine::Vec2 iceCentre = centreOf(worldBox(ice));
        const engine::Vec2 enemyCentre = centreOf(worldBox(enemy));
        EXPECT_NEAR(iceCentre.x, enemyCentre.x, 1) << enemy->getLetters();
        EXPECT_NEAR(iceCentre.y, enemyCentre.y, 1) << enemy->getLetters();
    }
    shoot("freeze");

    // The slow haze is drawn behind the hero.
    screen()->slowEffect();
    run(0.3);
    // The children are read as being in drawing order, so a lower index is drawn earlier and lies
    // behind. The index `layers.size()` stands for "not found".
    const auto& layers = screen()->getChildren();
    size_t haze = layers.size();
    size_t hero = layers.size();
    for (size_t i = 0; i < layers.size(); ++i) {
        if (dynamic_cast<GameObject*>(layers[i]) != nullptr &&
            layers[i]->getLocalZOrder() == GameLayer::kZSlowEffect) {
            haze = i;
        }
        if (layers[i] == screen()->getHero()) {
            hero = i;
        }
    }
    ASSERT_LT(haze, layers.size());
    EXPECT_LT(haze, hero);
    shoot("slow");

    // Enemies land with their feet on the hero's ground, and the dust stands there too.
    ASSERT_TRUE(
        runUntil([&] { return screen()->getFreezeTimer() == 0 && screen()->getSlowTimer() == 0; }, 20));
    clearBoard();
    // Both start 150 above the ground, at 30% and 70% of the width, so that they have a fall to
    // finish and do not land on each other.
    Enemy* landers[] = {
        place(kEnemyKindSingle, "dog", {view.minX() + view.size.width * 0.3f, ground + 150}),
        place(kEnemyKindDouble, "mouse", {view.minX() + view.size.width * 0.7f, ground + 150}),
    };
    ASSERT_TRUE(runUntil([&] { return landers[0]->getIsLanded() && landers[1]->getIsLanded(); }, 10));
    for (Enemy* enemy : landers) {
        EXPECT_NEAR(worldBox(enemy).minY(), ground, 2) << enemy->getLetters();
    }
    shoot("landed");
    run(1.25);
    GameObject* dust = nullptr;
    for (engine::Node* child : screen()->getChildren()) {
        // The dust has no tag here; it is recognised as a GameObject at z-order 4. If both enemies
        // have raised some, the last one in the list is measured.
        if (auto* object = dynamic_cast<GameObject*>(child);
            object != nullptr && child->getLocalZOrder() == 4) {
            dust = object;
        }
    }
    ASSERT_NE(dust, nullptr);
    EXPECT_NEAR(worldBox(dust).minY(), ground, 2);
    shoot("landing");

    // The status strip: a plate across the top holding the score, the level, the lives and the
    // pause button; a new level shows its banner for a moment.
    const engine::Rect strip = worldBox(screen()->getStrip());
    EXPECT_NEAR(strip.minX(), view.minX(), 0.5f);
    EXPECT_NEAR(strip.maxX(), view.maxX(), 0.5f);
    EXPECT_NEAR(strip.maxY(), view.maxY(), 0.5f);
    EXPECT_NEAR(strip.size.height, GameLayer::kTopBarHeight, 0.5f);
    for (const engine::Node* part : std::initializer_list<const engine::Node*>{
             screen()->getScoreLabel(), screen()->getLevelLabel(), screen()->getPauseButton(),
             screen()->getChildByTag(GameLayer::kTagLifeIcon)}) {
        ASSERT_NE(part, nullptr);
        EXPECT_TRUE(inside(worldBox(part), strip));
        EXPECT_GT(part->getLocalZOrder(), GameLayer::kZStrip) << "drawn on the plate";
    }
    clearBoard();
    const int level = screen()->getLevel();
    EXPECT_EQ(screen()->getLevelLabel()->getString(), "LEVEL " + std::to_string(level));
    // Levels rise as enemies are created, so the loop calls for them without letting frames pass
    // and stops at the first new level.
    while (screen()->getLevel() == level) {
        screen()->createNewEnemy();
    }
    // One frame lets the label catch up with the level before its text is read.
    stage().step(kFrame);
    EXPECT_EQ(screen()->getLevelLabel()->getString(), "LEVEL " + std::to_string(level + 1));
    ASSERT_NE(screen()->getChildByTag(GameLayer::kTagLevelBanner), nullptr) << "a new level is announced";
    run(2);
    EXPECT_EQ(screen()->getChildByTag(GameLayer::kTagLevelBanner), nullptr) << "for a moment only";

    // The super boss is seen whole, under the pause button, for its whole fight.
    clearBoard();
    while (screen()->getLevel() < 10) {
        screen()->createNewEnemy();
    }
    // The reference keeps the boss alive through every clearBoard() below, so its box and counts
    // can still be read after the last release.
    engine::RefPtr<Enemy> boss(screen()->getCurrentSuperBoss());
    ASSERT_NE(boss, nullptr);
    engine::Rect below = view;
    // Moves the top edge down to the lower edge of the pause button: with the view starting at 0
    // and the button's lower edge at 700, the height becomes 700.
    below.size.height = worldBox(screen()->getPauseButton()).minY() - view.minY();
    run(1.6);
    EXPECT_TRUE(inside(worldBox(boss.get()), below)) << "after the entrance";
    shoot("boss");
    // One pass per release: remember how many children are still inside, wait for that number to
    // fall, check the screen, then clear it for the next pass.
    for (int release = 1; boss->getIsStillReleasing(); ++release) {
        const int left = boss->getChildrenToRelease();
        ASSERT_TRUE(runUntil([&] { return boss->getChildrenToRelease() < left; }, 5))
            << "release " << release;
        run(0.6);
        EXPECT_TRUE(inside(worldBox(boss.get()), below)) << "release " << release;
        // The strip counts the children still to type, and every enemy and effect passes under it.
        EXPECT_TRUE(screen()->getBossLabel()->isVisible());
        // The number is the total less those killed, so children already released but not yet
        // typed still count: 12 in total with 4 killed reads "BOSS: 8 LEFT".
        EXPECT_EQ(screen()->getBossLabel()->getString(),
                  "BOSS: " + std::to_string(boss->getChildrenTotal() - boss->getChildrenKilled()) + " LEFT");
        for (const engine::Node* child : screen()->getChildren()) {
            if (dynamic_cast<const Enemy*>(child) != nullptr ||
                dynamic_cast<const GameObject*>(child) != nullptr ||
                dynamic_cast<const engine::ParticleEmitter*>(child) != nullptr) {
                EXPECT_LT(child->getLocalZOrder(), GameLayer::kZStrip);
            }
        }
        // The flag is asked again after the release, so besides the first one only the release
        // that ends the series is saved.
        if (release == 1 || !boss->getIsStillReleasing()) {
            shoot("boss-release-" + std::to_string(release));
        }
        clearBoard();
    }
    EXPECT_TRUE(inside(worldBox(boss.get()), below)) << "after the last release";
}

// Every shape gets a fixture and a game of its own.
INSTANTIATE_TEST_SUITE_P(WindowShapes, PlayLayoutTest,
                         ::testing::Values(Shape{450, 800}, Shape{360, 800}, Shape{432, 960}, Shape{600, 800},
                                           Shape{1280, 720}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             // The name becomes the end of the test's name, such as 450x800. Names
                             // must differ within the suite, so a shape may be listed only once.
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

} // namespace
} // namespace vexbolt::desktop
