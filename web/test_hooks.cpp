// What a browser test reads of the running game (the page's "test" parameter turns it on): where
// on the canvas the buttons and keys a player would tap are, and the profile's figures, so the
// test plays by tapping the screen like a player, at the real positions.
#include "test_hooks.h"

#include <deque>
#include <string>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/button.h"
#include "engine/stage.h"
#include "gameplay/Enemy.h"
#include "gameplay/GameLayer.h"
#include "keyboard_mapping.h"
#include "play_scene.h"
#include "profile/UserManager.h"
#include "screens/GameModeLayer.h"
#include "screens/GameOverLayer.h"
#include "screens/HomeLayer.h"

namespace vexbolt::web {

namespace {

bool gEnabled = false;

template <typename T> T* findNode(engine::Node* root) {
    if (root == nullptr) {
        return nullptr;
    }
    for (engine::Node* child : root->getChildren()) {
        if (auto* hit = dynamic_cast<T*>(child)) {
            return hit;
        }
        if (T* hit = findNode<T>(child)) {
            return hit;
        }
    }
    return nullptr;
}

bool shown(const engine::Node* node) {
    for (; node != nullptr; node = node->getParent()) {
        if (!node->isVisible()) {
            return false;
        }
    }
    return true;
}

engine::Button* findButton(engine::Node* root, int tag) {
    if (root == nullptr) {
        return nullptr;
    }
    std::deque<engine::Node*> queue{root};
    while (!queue.empty()) {
        engine::Node* node = queue.front();
        queue.pop_front();
        for (engine::Node* child : node->getChildren()) {
            if (!child->isVisible()) {
                continue;
            }
            if (auto* button = dynamic_cast<engine::Button*>(child);
                button != nullptr && child->getTag() == tag) {
                return button;
            }
            queue.push_back(child);
        }
    }
    return nullptr;
}

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// "name": [x, y] as fractions of the canvas (0,0 top left), for a node a finger can reach.
void writePoint(Writer& out, const char* name, const engine::Node* node) {
    if (node == nullptr || !shown(node)) {
        return;
    }
    engine::Stage& stage = engine::Stage::instance();
    const engine::Vec2 frame = stage.designToFrame().apply(desktop::centreOf(node));
    const engine::Size pixels = stage.getFrameSize();
    if (pixels.width <= 0 || pixels.height <= 0) {
        return;
    }
    out.Key(name);
    out.StartArray();
    out.Double(frame.x / pixels.width);
    out.Double(1.0 - frame.y / pixels.height);
    out.EndArray();
}

} // namespace

void enableTestHooks() {
    gEnabled = true;
}

std::string testState() {
    if (!gEnabled) {
        return "{}";
    }
    rapidjson::StringBuffer text;
    Writer out(text);
    out.StartObject();
    engine::Scene* scene = engine::Stage::instance().getRunningScene();
    // A dialog in the way, and the buttons Enter and Escape would press now (what closes it).
    out.Key("modal");
    out.Bool(engine::Stage::instance().getInput().topModalNode() != nullptr);
    // In the background (the page hidden): the stage's clock stands still.
    out.Key("paused");
    out.Bool(!engine::Stage::instance().isAnimating());
    writePoint(out, "enter", desktop::KeyboardMapping::menuButtonFor(engine::KeyCode::Enter));
    writePoint(out, "escape", desktop::KeyboardMapping::menuButtonFor(engine::KeyCode::Back));
    HomeLayer* home = findNode<HomeLayer>(scene);
    GameLayer* game = home == nullptr ? desktop::PlaySession::runningScreen() : nullptr;
    if (home != nullptr || game != nullptr) {
        // Only once the game has made the profile (on the home screen): made earlier, before the
        // packages are installed, it would find no content.
        UserManager* user = UserManager::getInstance();
        out.Key("login");
        out.Bool(user->getIsLogin());
        out.Key("name");
        out.String(user->getUserName().c_str());
        out.Key("gold");
        out.Int(user->getCurrentGold());
        out.Key("best");
        out.Int(user->getBestScoreForGame(kTypeRankingSurvey));
    }
    if (home != nullptr) {
        out.Key("screen");
        out.String("home");
        writePoint(out, "play", findButton(home, HomeLayer::kTagPlay));
        if (GameModeLayer* modes = findNode<GameModeLayer>(home)) {
            writePoint(out, "normal", findButton(modes->getPanel(), GameModeLayer::kTagNormal));
        }
    } else if (game != nullptr) {
        out.Key("screen");
        out.String("play");
        out.Key("ended");
        out.Bool(game->isGameEnded());
        out.Key("score");
        out.Int(game->getScore());
        out.Key("typed");
        out.Int(game->getLettersTyped());
        out.Key("tutorial");
        out.Bool(game->isTutorialActive());
        // The result's share button, once the game-over panel shows.
        if (GameOverLayer* over = findNode<GameOverLayer>(scene)) {
            writePoint(out, "share", findButton(over, GameOverLayer::kTagShare));
        }
        // The tutorial's bomb lesson waits for a tap on the bomb.
        if (game->isTutorialActive() && game->getTutorialStep() == 2 &&
            game->getChildByTag(GameLayer::kTagTutorial) != nullptr) {
            writePoint(out, "bomb", game->getBombButton());
        }
        // The next letter of the oldest enemy that has letters left, and the key to tap for it:
        // the letter's own key when its panel shows, else the shift or 123 key that shows it.
        for (const engine::RefPtr<Enemy>& enemy : game->getEnemies()) {
            const int typed = enemy->getTypedCount();
            if (enemy->getIsBoss() || enemy->getIsLanded() || typed >= enemy->getLetterCount()) {
                continue;
            }
            const std::string letter = enemy->getLetters().substr(static_cast<size_t>(typed), 1);
            engine::Button* key = game->keyForCharacter(letter);
            if (key == nullptr) {
                continue;
            }
            out.Key("word");
            out.String(enemy->getLetters().c_str());
            out.Key("at");
            out.Int(typed);
            out.Key("letter");
            out.String(letter.c_str());
            if (shown(key)) {
                writePoint(out, "key", key);
                // The letter after it, when its key shows on the same panel: a test presses both
                // with two fingers.
                if (typed + 1 < enemy->getLetterCount()) {
                    engine::Button* next =
                        game->keyForCharacter(enemy->getLetters().substr(static_cast<size_t>(typed) + 1, 1));
                    if (next != nullptr && next != key && shown(next)) {
                        writePoint(out, "nextKey", next);
                    }
                }
            } else {
                const bool symbol = !std::isalpha(static_cast<unsigned char>(letter[0]));
                writePoint(out, "key", symbol ? game->getNumberKey() : game->getShiftKey());
            }
            break;
        }
    } else {
        out.Key("screen");
        out.String("other");
    }
    out.EndObject();
    return text.GetString();
}

} // namespace vexbolt::web
