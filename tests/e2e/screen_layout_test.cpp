#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "Services.h"
#include "desktop_fixture.h"
#include "engine/button.h"
#include "engine/display.h"
#include "engine/label.h"
#include "engine/nine_slice.h"
#include "engine/particles.h"
#include "engine/render_tree.h"
#include "engine/sprite.h"
#include "gameplay/Enemy.h"
#include "model/TypingRecord.h"
#include "profile/DailyChallenge.h"
#include "profile/ProfileEnvironment.h"
#include "profile/TypingHistory.h"
#include "screens/AccountLayer.h"
#include "screens/BonusLayer.h"
#include "screens/GameModeLayer.h"
#include "screens/GameOverLayer.h"
#include "screens/Language.h"
#include "screens/PauseLayer.h"
#include "screens/PopupLayer.h"
#include "screens/RankingLayer.h"
#include "screens/SettingLayer.h"
#include "screens/ShopItemLayer.h"
#include "screens/ShopLayer.h"
#include "screens/StatsLayer.h"
#include "shell/SplashScene.h"
#include "sign_in.h"

// Every screen and overlay at seven window shapes, from the narrowest phone (338x800: 480 units
// wide) through a tall phone (360x780: 525) and a tablet (768x1024: 852) to a landscape window
// (1280x720: 2020): no button and no text may stand outside the visible area, even in part, and
// no picture covering the screen is stretched. With VEXBOLT_SHOTS=DIR each case is also saved as
// DIR/fit-<window>-<screen>.png.

namespace vexbolt::desktop {
namespace {

using engine::KeyCode;

struct Window {
    int width;
    int height;
};

class ScreenFitTest;

struct Screen {
    const char* name;
    // Opens the screen on the running scene; fails the test when it cannot.
    std::function<void(ScreenFitTest&)> open;
};

class ScreenFitTest : public DesktopGameTest,
                      public ::testing::WithParamInterface<std::tuple<Screen, Window>> {
public:
    void SetUp() override {
        DesktopGameTest::SetUp();
        const Window window = shape();
        stage().setFrameSize({static_cast<float>(window.width), static_cast<float>(window.height)});
        if (const char* shots = std::getenv("VEXBOLT_SHOTS")) {
            shotsDir_ = shots;
            std::filesystem::create_directories(shotsDir_);
            display_ = engine::Display::open(
                engine::DisplayConfig{.width = window.width, .height = window.height, .headless = true});
        }
    }
    void TearDown() override {
        display_.reset();
        DesktopGameTest::TearDown();
    }
    // The window this case is about, or the one `restartAt` opened.
    Window shape() const { return restartedAt_ ? *restartedAt_ : std::get<1>(GetParam()); }
    // Starts the program again from nothing (a new profile too) in a window of `window`.
    void restartAt(Window window) {
        TearDown();
        std::filesystem::remove_all(dir_.file("data"));
        restartedAt_ = window;
        SetUp();
    }
    // The window is resized to `window`, as its own resize event tells the stage.
    void resizeTo(Window window) {
        stage().resizeFrame({static_cast<float>(window.width), static_cast<float>(window.height)});
        restartedAt_ = window;
        if (display_) {
            display_ = engine::Display::open(
                engine::DisplayConfig{.width = window.width, .height = window.height, .headless = true});
        }
    }

    HomeLayer* home() { return findNode<HomeLayer>(scene()); }
    // The program's own start, `seconds` into it: the splash, then the loading screen.
    void launch(double seconds) {
        session_ = std::make_unique<PlaySession>();
        engine::Scene* first = session_->createStartUp(Services::current(), 0);
        ASSERT_NE(first, nullptr);
        stage().runWithScene(first);
        run(seconds);
    }
    // The home screen, the login prompt closed unless `keepPrompt`.
    void openHome(bool keepPrompt = false) {
        ASSERT_NO_FATAL_FAILURE(start("home"));
        if (!keepPrompt) {
            ASSERT_NO_FATAL_FAILURE(dismissLoginPrompt());
        }
    }
    // The home screen with the overlay `make` builds on it.
    void openOverHome(const std::function<engine::Node*()>& make, int z = HomeLayer::kOverlayZOrder) {
        ASSERT_NO_FATAL_FAILURE(openHome());
        engine::Node* overlay = make();
        ASSERT_NE(overlay, nullptr);
        home()->addChild(overlay, z);
    }
    void openShopTab(int tab) {
        ASSERT_NO_FATAL_FAILURE(openOverHome([] { return ShopLayer::create(); }));
        run(0.6);
        ASSERT_NE(findNode<ShopLayer>(home())->openShopTab(tab), nullptr);
    }
    void openGameOver(bool withBonus) {
        ASSERT_NO_FATAL_FAILURE(start("normal"));
        GameOverLayer* over = GameOverLayer::create();
        ASSERT_NE(over, nullptr);
        // A five-digit score over a best of zero: the count-up ends on "NEW BEST".
        over->setGameInfo(kGameModeNormal, 99999, 321.5f, 98765);
        play()->addChild(over, GameOverLayer::kZOrder);
        if (!withBonus) {
            if (engine::Node* bonus = findNode<BonusLayer>(over)) {
                bonus->removeFromParent();
            }
        } else if (findNode<BonusLayer>(over) == nullptr) {
            over->addChild(BonusLayer::create(), BonusLayer::kZOrder);
        }
        run(2.5);
    }
    static TypingRecord sampleRecord() {
        TypingRecord record;
        double t = 0;
        for (const char* word : {"alpha", "bravo", "charlie", "delta", "extraordinary"}) {
            for (const char* c = word; *c != '\0'; ++c) {
                t += 0.2;
                record.recordPress(t, std::string(1, *c), *c != 'a');
            }
            record.recordWord(word, 1.5, t);
        }
        record.setPlaySeconds(t);
        return record;
    }
    static std::vector<TypingHistory::Game> sampleHistory() {
        std::vector<TypingHistory::Game> games;
        for (int i = 0; i < 12; ++i) {
            games.push_back({1700000000 + i * 86400, i % 2, 1000 * i + 999999, 0.5 + 0.04 * i, 20.0 + 3 * i});
        }
        return games;
    }
    static engine::Array* rankingRows() {
        engine::Array* rows = engine::Array::create();
        for (int i = 0; i < 8; ++i) {
            auto* row = engine::Dictionary::create();
            row->setObject("name", engine::StringBox::create("Maximilian Alexander " + std::to_string(i)));
            row->setObject("score", engine::IntegerBox::create(987654321 - i * 1000));
            row->setObject("image", engine::StringBox::create(""));
            rows->add(row);
        }
        return rows;
    }

    void shoot(const std::string& name) {
        if (!display_) {
            return;
        }
        const Window window = shape();
        const std::string file = shotsDir_ + "/fit-" + std::to_string(window.width) + "x" +
                                 std::to_string(window.height) + "-" + name + ".png";
        engine::renderStage(display_->renderer(), stage());
        EXPECT_TRUE(engine::captureFrame(display_->renderer(), file)) << file;
    }

    std::string shotsDir_;
    std::unique_ptr<engine::Display> display_;
    std::optional<Window> restartedAt_;
};

engine::Button* buttonTagged(engine::Node* root, int tag) {
    for (engine::Node* child : root->getChildren()) {
        if (auto* button = dynamic_cast<engine::Button*>(child);
            button != nullptr && button->getTag() == tag) {
            return button;
        }
        if (engine::Button* found = buttonTagged(child, tag)) {
            return found;
        }
    }
    return nullptr;
}

// Where `node` comes in the drawing of the tree under `root` (later is drawn over earlier); -1 when
// it is not in it.
int drawingIndex(const engine::Node* root, const engine::Node* node) {
    int index = 0;
    int found = -1;
    std::function<void(const engine::Node*)> walk = [&](const engine::Node* at) {
        if (at == node) {
            found = index;
        }
        ++index;
        for (const engine::Node* child : at->getChildren()) {
            walk(child);
        }
    };
    walk(root);
    return found;
}

engine::Rect worldBox(const engine::Node* node) {
    const engine::Size size = node->getContentSize();
    return node->nodeToWorldTransform().applyToRect({0, 0, size.width, size.height});
}

engine::Rect intersection(const engine::Rect& a, const engine::Rect& b) {
    const float x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const float x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

std::string describe(const engine::Node* node) {
    std::ostringstream out;
    if (const auto* label = dynamic_cast<const engine::Label*>(node)) {
        out << "text \"" << label->getString() << "\"";
    } else {
        out << "button tag " << node->getTag();
    }
    if (!node->getName().empty()) {
        out << " named " << node->getName();
    }
    if (const engine::Node* parent = node->getParent()) {
        out << " (parent " << typeid(*parent).name() << " tag " << parent->getTag() << ")";
    }
    return out.str();
}

// Every visible button and text under `node` whose box leaves `area`. A part hidden by a clipping
// ancestor (a scrolled list, another hangar page) is not on the screen and is not checked.
void collectOutside(const engine::Node* node, const engine::Rect& area, engine::Rect clip,
                    std::vector<std::string>& out) {
    // Enemies come in from above the top edge and fall through the keyboard: they cross the edges
    // by design.
    if (!node->isVisible() || node->getOpacity() == 0 || dynamic_cast<const Enemy*>(node) != nullptr) {
        return;
    }
    const bool checked = dynamic_cast<const engine::Button*>(node) != nullptr ||
                         dynamic_cast<const engine::Label*>(node) != nullptr;
    if (checked) {
        const engine::Rect box = worldBox(node);
        const engine::Rect shown = intersection(box, clip);
        const bool empty = box.size.width <= 0 || box.size.height <= 0;
        if (!empty && shown.size.width > 0 && shown.size.height > 0) {
            constexpr float kSlack = 0.5f;
            if (shown.minX() < area.minX() - kSlack || shown.maxX() > area.maxX() + kSlack ||
                shown.minY() < area.minY() - kSlack || shown.maxY() > area.maxY() + kSlack) {
                std::ostringstream line;
                line << describe(node) << " at x " << shown.minX() << ".." << shown.maxX() << ", y "
                     << shown.minY() << ".." << shown.maxY();
                out.push_back(line.str());
            }
        }
    }
    if (node->clipsChildren()) {
        clip = intersection(clip, worldBox(node));
    }
    for (const engine::Node* child : node->getChildren()) {
        collectOutside(child, area, clip, out);
    }
}

// Whether no message dialog under `node` is still dropping in or lifting out. A dialog that answers
// a network request (the loading screen's) can open at any frame, so a fixed wait may catch it
// half-way in above the top edge.
bool dialogsSettled(engine::Node* node) {
    if (auto* dialog = dynamic_cast<PopupLayer*>(node); dialog != nullptr && dialog->getPanel() != nullptr &&
                                                        dialog->getPanel()->getNumberOfRunningActions() > 0) {
        return false;
    }
    for (engine::Node* child : node->getChildren()) {
        if (!dialogsSettled(child)) {
            return false;
        }
    }
    return true;
}

// The screen as it stands now passes the layout check: every button and text inside the visible
// area and at least 14 px tall, full-screen pictures unstretched and covering it, the logo in view.
void checkLayout(ScreenFitTest& test, const Screen& screen, const std::string& shot) {
    engine::Stage& stage = test.stage();
    ASSERT_TRUE(stage.isFrameSizeAdopted()) << "the screen was laid out for another window";
    const engine::Size visible = stage.getVisibleSize();
    const engine::Vec2 origin = stage.getVisibleOrigin();
    const engine::Rect area{origin.x, origin.y, visible.width, visible.height};
    std::vector<std::string> outside;
    collectOutside(test.scene(), area, {-1e6f, -1e6f, 2e6f, 2e6f}, outside);
    test.shoot(shot);
    std::string all;
    for (const std::string& line : outside) {
        all += "\n  " + line;
    }
    EXPECT_TRUE(outside.empty()) << outside.size() << " outside x 0.." << visible.width << ", y 0.."
                                 << visible.height << ":" << all;

    // A picture covering the whole screen (a background) keeps its shape: one scale on both axes
    // and, nine-sliced, the content size of its frame. Small frames stretched over the screen
    // (a backdrop's plain swatch) are not pictures.
    int covering = 0;
    std::function<void(engine::Node*)> pictures = [&](engine::Node* node) {
        for (engine::Node* child : node->getChildren()) {
            if (!child->isVisible()) {
                continue;
            }
            engine::SpriteFrame* frame = nullptr;
            if (auto* sprite = dynamic_cast<engine::Sprite*>(child)) {
                frame = sprite->getSpriteFrame();
            } else if (auto* slices = dynamic_cast<engine::NineSliceSprite*>(child)) {
                frame = slices->getSpriteFrame();
            }
            const engine::Size size = child->getContentSize();
            const engine::Rect box =
                child->nodeToWorldTransform().applyToRect({0, 0, size.width, size.height});
            if (frame != nullptr && box.minX() <= area.minX() + 1 && box.maxX() >= area.maxX() - 1 &&
                box.minY() <= area.minY() + 1 && box.maxY() >= area.maxY() - 1) {
                const engine::Size original = frame->getOriginalSize();
                if (original.width < 256 || original.height < 256) {
                    pictures(child);
                    continue;
                }
                ++covering;
                const float drawnAspect = box.size.width / box.size.height;
                EXPECT_NEAR(drawnAspect, original.width / original.height, 0.01f * drawnAspect)
                    << typeid(*child).name() << " covering the screen is stretched";
            }
            pictures(child);
        }
    };
    pictures(test.scene());

    // The logo is its own picture, whole in view under the top of the visible area.
    const std::string name = screen.name;
    if (name == "home" || name == "splash") {
        const engine::Node* logo = nullptr;
        float top = 0;
        if (name == "home") {
            logo = test.home()->getChildByTag(HomeLayer::kTagLogo);
            top = HomeLayer::kLogoTop;
        } else if (SplashScene* splash = findNode<SplashScene>(test.scene())) {
            logo = splash->getChildByTag(SplashScene::kTagLogo);
            top = SplashScene::kLogoTop;
        }
        ASSERT_NE(logo, nullptr) << "no logo on " << name;
        const engine::Size size = logo->getContentSize();
        const engine::Rect box = logo->nodeToWorldTransform().applyToRect({0, 0, size.width, size.height});
        EXPECT_GE(box.minX(), area.minX());
        EXPECT_LE(box.maxX(), area.maxX());
        EXPECT_NEAR(box.maxY(), area.maxY() - top, 1);
    }

    // Every text shown is at least 14 pixels tall on the screen.
    const float pixelsPerUnit = stage.getContentScale();
    std::vector<std::string> small;
    std::function<void(engine::Node*)> texts = [&](engine::Node* node) {
        for (engine::Node* child : node->getChildren()) {
            if (!child->isVisible() || child->getOpacity() == 0) {
                continue;
            }
            if (auto* label = dynamic_cast<engine::Label*>(child);
                label != nullptr && !label->getString().empty()) {
                const engine::AffineTransform t = label->nodeToWorldTransform();
                const float px = label->getFontSize() * std::hypot(t.c, t.d) * pixelsPerUnit;
                if (px < 13.5f) {
                    small.push_back("\"" + label->getString().substr(0, 30) + "\" " + std::to_string(px) +
                                    " px");
                }
            }
            texts(child);
        }
    };
    texts(test.scene());
    std::string smallList;
    for (const std::string& line : small) {
        smallList += "\n  " + line;
    }
    EXPECT_TRUE(small.empty()) << small.size() << " texts under 14 px:" << smallList;
    // Full-screen pictures leave no black band at any shape.
    for (const char* name : {"splash", "loading", "home", "play", "play_time_attack"}) {
        if (std::string(screen.name) == name) {
            EXPECT_GT(covering, 0) << "no picture covers the whole screen";
        }
    }
}

// Where everything drawn stands: each visible node with a size, in drawing order, with its box on
// the screen. Enemies and what flies about (particles, bullets) move by themselves and are left out.
std::vector<std::string> layoutOf(const engine::Node* root) {
    std::vector<std::string> boxes;
    std::function<void(const engine::Node*, const std::string&)> walk = [&](const engine::Node* node,
                                                                            const std::string& path) {
        if (!node->isVisible() || dynamic_cast<const Enemy*>(node) != nullptr ||
            dynamic_cast<const engine::ParticleEmitter*>(node) != nullptr) {
            return;
        }
        const engine::Size size = node->getContentSize();
        if (const auto* label = dynamic_cast<const engine::Label*>(node)) {
            // A text that changes by itself (a status, a count-up) keeps its anchor and its size.
            const engine::AffineTransform t = label->nodeToWorldTransform();
            const engine::Vec2 at =
                t.apply({label->getAnchorPoint().x * size.width, label->getAnchorPoint().y * size.height});
            std::ostringstream line;
            line << path << " text at " << std::lround(at.x) << ", " << std::lround(at.y) << " size "
                 << std::lround(label->getFontSize() * std::hypot(t.c, t.d));
            boxes.push_back(line.str());
        } else if (size.width > 0 && size.height > 0) {
            const engine::Rect box = worldBox(node);
            std::ostringstream line;
            line << path << " " << typeid(*node).name() << " x " << std::lround(box.minX()) << ".."
                 << std::lround(box.maxX()) << " y " << std::lround(box.minY()) << ".."
                 << std::lround(box.maxY());
            boxes.push_back(line.str());
        }
        int index = 0;
        for (const engine::Node* child : node->getChildren()) {
            walk(child, path + "/" + std::to_string(index++));
        }
    };
    walk(root, "");
    return boxes;
}

TEST_P(ScreenFitTest, NoButtonOrTextLeavesTheVisibleArea) {
    const Screen& screen = std::get<0>(GetParam());
    ASSERT_NO_FATAL_FAILURE(screen.open(*this));
    run(1.0); // overlays pop or drop in, labels count up
    ASSERT_TRUE(runUntil([this] { return dialogsSettled(scene()); }, 2.0)) << "a dialog never came to rest";
    checkLayout(*this, screen, screen.name);
}

// The window is resized while the screen is shown, as its own resize event tells the stage: at the
// new shape the screen passes the layout check at once and stands exactly as a build for that window
// puts it. From landscape to a narrow phone or back (2020 and 525 units wide), so a part left behind
// stands off-screen or off-centre.
TEST_P(ScreenFitTest, FollowsAWindowResizeAtOnce) {
    const Screen& screen = std::get<0>(GetParam());
    const Window window = std::get<1>(GetParam());
    const Window other = window.width > window.height ? Window{360, 780} : Window{1280, 720};
    const auto openAndSettle = [&] {
        ASSERT_NO_FATAL_FAILURE(screen.open(*this));
        run(1.0);
        ASSERT_TRUE(runUntil([this] { return dialogsSettled(scene()); }, 2.0))
            << "a dialog never came to rest";
    };
    ASSERT_NO_FATAL_FAILURE(restartAt(other));
    ASSERT_NO_FATAL_FAILURE(openAndSettle());
    resizeTo(window);
    ASSERT_NO_FATAL_FAILURE(checkLayout(*this, screen, std::string(screen.name) + "-resized"));
    const std::vector<std::string> resized = layoutOf(scene());

    ASSERT_NO_FATAL_FAILURE(restartAt(window));
    ASSERT_NO_FATAL_FAILURE(openAndSettle());
    const std::vector<std::string> built = layoutOf(scene());
    std::string moved;
    for (size_t i = 0; i < std::max(built.size(), resized.size()); ++i) {
        const std::string a = i < built.size() ? built[i] : "(none)";
        const std::string b = i < resized.size() ? resized[i] : "(none)";
        if (a != b) {
            moved += "\n  built   " + a + "\n  resized " + b;
        }
    }
    EXPECT_TRUE(moved.empty()) << "not where a build for this window puts it:" << moved;
}

const Screen kScreens[] = {
    {"splash", [](ScreenFitTest& t) { t.launch(0.5); }},
    {"loading",
     [](ScreenFitTest& t) { t.launch(SplashScene::kShowSeconds + SplashScene::kFadeSeconds + 0.2); }},
    {"home", [](ScreenFitTest& t) { t.openHome(); }},
    {"login_prompt", [](ScreenFitTest& t) { t.openHome(true); }},
    {"sign_in",
     [](ScreenFitTest& t) {
         ASSERT_NO_FATAL_FAILURE(t.openHome(true));
         t.press(KeyCode::Enter);
         ASSERT_NE(findNode<SignInDialog>(t.scene()), nullptr);
     }},
    {"sign_in_code",
     [](ScreenFitTest& t) {
         ASSERT_NO_FATAL_FAILURE(t.openHome(true));
         t.press(KeyCode::Enter);
         SignInDialog* dialog = findNode<SignInDialog>(t.scene());
         ASSERT_NE(dialog, nullptr);
         dialog->enterCode();
         for (char c : std::string("0123-4567-89ab-cdef-0011-2233-4455-6677-8899-aabb-ccdd")) {
             t.type(c);
         }
         t.press(KeyCode::Enter);
         EXPECT_FALSE(dialog->getError().empty()) << "eleven groups are not a code";
     }},
    {"mode_selection",
     [](ScreenFitTest& t) {
         ASSERT_NO_FATAL_FAILURE(t.openHome());
         t.press(KeyCode::Enter);
         ASSERT_NE(findNode<GameModeLayer>(t.scene()), nullptr);
     }},
    {"language",
     [](ScreenFitTest& t) {
         ASSERT_NO_FATAL_FAILURE(t.openHome());
         t.press(KeyCode::Enter);
         GameModeLayer* modes = findNode<GameModeLayer>(t.scene());
         ASSERT_NE(modes, nullptr);
         engine::Button* language = buttonTagged(modes, GameModeLayer::kTagLanguage);
         ASSERT_NE(language, nullptr);
         t.keys_->tapButton(language);
         t.run(0.6);
         ASSERT_NE(findNode<Language>(t.scene()), nullptr);
     }},
    {"no_energy_dialog",
     [](ScreenFitTest& t) {
         ASSERT_NO_FATAL_FAILURE(t.openHome());
         UserManager::getInstance()->decreaseLife(UserManager::getInstance()->getCurrentLife());
         t.press(KeyCode::Enter);
         t.press(KeyCode::Enter);
         ASSERT_NE(findNode<PopupLayer>(t.scene()), nullptr);
     }},
    {"hangar", [](ScreenFitTest& t) { t.openOverHome([] { return ShopLayer::create(); }); }},
    {"shop_gold", [](ScreenFitTest& t) { t.openShopTab(ShopItemLayer::kTabGold); }},
    {"shop_energy", [](ScreenFitTest& t) { t.openShopTab(ShopItemLayer::kTabEnergy); }},
    {"shop_gems", [](ScreenFitTest& t) { t.openShopTab(ShopItemLayer::kTabGem); }},
    {"settings", [](ScreenFitTest& t) { t.openOverHome([] { return SettingLayer::create(); }); }},
    {"account",
     [](ScreenFitTest& t) {
         t.openOverHome([] {
             UserManager::getInstance()->setUserInfo("0123456789abcdef", "Ann%20Lee", "", "", "");
             UserManager::getInstance()->setSecret("00112233445566778899aabbccddeeff");
             return AccountLayer::create();
         });
     }},
    {"account_logged_out", [](ScreenFitTest& t) { t.openOverHome([] { return AccountLayer::create(); }); }},
    {"progress",
     [](ScreenFitTest& t) {
         t.openOverHome([] { return ProgressLayer::create(ScreenFitTest::sampleHistory()); });
     }},
    {"leaderboard",
     [](ScreenFitTest& t) {
         RankingLayer* board = nullptr;
         ASSERT_NO_FATAL_FAILURE(
             t.openOverHome([&] { return board = RankingLayer::create(); }, RankingLayer::kZOrder));
         board->setRankingData(ScreenFitTest::rankingRows());
         t.run(1.0);
         // Centred, with its tabs inside the panel they stand on.
         const auto box = [](const engine::Node* node) {
             const engine::Size size = node->getContentSize();
             return node->nodeToWorldTransform().applyToRect({0, 0, size.width, size.height});
         };
         EXPECT_NEAR(box(board->getBoard()).midX(), t.stage().getVisibleSize().width * 0.5f, 1);
         for (int tag : {RankingLayer::kTagNormal, RankingLayer::kTagTimeAttack, RankingLayer::kTagSpeed}) {
             const engine::Button* tab = board->getTab(tag);
             ASSERT_NE(tab, nullptr);
             const engine::Rect panel = box(tab->getParent()), drawn = box(tab);
             EXPECT_TRUE(drawn.minX() >= panel.minX() && drawn.maxX() <= panel.maxX()) << "tab " << tag;
         }
     }},
    {"leaderboard_daily",
     [](ScreenFitTest& t) {
         RankingLayer* board = nullptr;
         ASSERT_NO_FATAL_FAILURE(
             t.openOverHome([&] { return board = RankingLayer::create(); }, RankingLayer::kZOrder));
         DailyChallenge::Board daily;
         daily.challenge = {"2027-01-02", "en", 7, ProfileEnvironment::now() + 35999};
         for (int i = 0; i < 8; ++i) {
             daily.rows.push_back(
                 {i + 1, 987654321 - i * 1000, "Maximilian Alexander " + std::to_string(i), ""});
         }
         daily.total = 12345;
         daily.ownRank = 12344;
         board->setDailyBoard(daily);
         t.run(1.0);
         // DAILY stands on the board between the title and the list, drawn no wider than the board.
         const auto box = [](const engine::Node* node) {
             const engine::Size size = node->getContentSize();
             return node->nodeToWorldTransform().applyToRect({0, 0, size.width, size.height});
         };
         const engine::Button* tab = board->getTab(RankingLayer::kTagDaily);
         ASSERT_NE(tab, nullptr);
         const engine::Rect drawn = box(tab), panel = box(board->getBoard());
         const engine::Rect list = box(board->getTab(RankingLayer::kTagNormal)->getParent());
         EXPECT_TRUE(drawn.minX() >= panel.minX() && drawn.maxX() <= panel.maxX());
         EXPECT_GE(drawn.minY(), list.maxY() - 1) << "above the list";
         ASSERT_TRUE(board->getDailyInfo()->isVisible());
         // The countdown runs on the device's clock, so only its hours are sure.
         EXPECT_EQ(board->getDailyInfo()->getString().rfind("You: #12344 of 12345  \u00b7  next in 9:59:", 0),
                   0u)
             << board->getDailyInfo()->getString();
     }},
    {"play", [](ScreenFitTest& t) { ASSERT_NO_FATAL_FAILURE(t.start("normal")); }},
    {"play_time_attack", [](ScreenFitTest& t) { ASSERT_NO_FATAL_FAILURE(t.start("timeattack")); }},
    {"pause",
     [](ScreenFitTest& t) {
         ASSERT_NO_FATAL_FAILURE(t.start("normal"));
         t.run(1.5); // the pause button wakes when play starts
         t.press(KeyCode::Back);
         ASSERT_NE(findNode<PauseLayer>(t.scene()), nullptr);
     }},
    {"game_over", [](ScreenFitTest& t) { t.openGameOver(false); }},
    {"game_over_bonus", [](ScreenFitTest& t) { t.openGameOver(true); }},
    {"game_over_daily",
     [](ScreenFitTest& t) {
         // A daily practice game: its line stands between the gold and play again.
         DailyChallenge::shared().arm({"2027-01-02", "en", 7, 0}, true);
         ASSERT_NO_FATAL_FAILURE(t.openGameOver(false));
         GameOverLayer* over = findNode<GameOverLayer>(t.scene());
         ASSERT_TRUE(over != nullptr && over->getDailyLabel() != nullptr);
     }},
    {"game_over_ranking",
     [](ScreenFitTest& t) {
         // Signed in: RANKING on the game over opens the leaderboard at once.
         UserManager::getInstance()->setUserInfo("0123456789abcdef", "Ann%20Lee", "", "", "");
         ASSERT_NO_FATAL_FAILURE(t.openGameOver(false));
         GameOverLayer* over = findNode<GameOverLayer>(t.scene());
         ASSERT_NE(over, nullptr);
         engine::Button* ranking = buttonTagged(over, GameOverLayer::kTagRanking);
         ASSERT_NE(ranking, nullptr);
         t.keys_->tapButton(ranking);
         t.run(0.6);
         RankingLayer* board = findNode<RankingLayer>(t.scene());
         ASSERT_NE(board, nullptr);
         EXPECT_GT(drawingIndex(t.scene(), board), drawingIndex(t.scene(), t.play()->getStrip()))
             << "the play screen's status strip covers the top of the board";
     }},
    {"stats",
     [](ScreenFitTest& t) {
         ASSERT_NO_FATAL_FAILURE(t.start("normal"));
         t.play()->addChild(StatsLayer::create(ScreenFitTest::sampleRecord(), {}), 50);
     }},
};

void PrintTo(const Screen& screen, std::ostream* out) {
    *out << screen.name;
}
void PrintTo(const Window& window, std::ostream* out) {
    *out << window.width << "x" << window.height;
}

const Window kWindows[] = {{338, 800}, {360, 780},  {360, 720}, {450, 800},
                           {432, 960}, {768, 1024}, {1280, 720}};

INSTANTIATE_TEST_SUITE_P(EveryScreen, ScreenFitTest,
                         ::testing::Combine(::testing::ValuesIn(kScreens), ::testing::ValuesIn(kWindows)),
                         [](const ::testing::TestParamInfo<std::tuple<Screen, Window>>& info) {
                             const Window window = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(window.width) + "x" + std::to_string(window.height);
                         });

} // namespace
} // namespace vexbolt::desktop
