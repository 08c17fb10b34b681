#include "screens/StatsLayer.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "engine/nine_slice.h"
#include "engine/stage.h"
#include "profile/ProfileEnvironment.h"
#include "screens/Charts.h"
#include "screens/ScreenFit.h"
#include "screens/ScreenKit.h"

namespace vexbolt {

namespace {

constexpr engine::Color4B kBackdrop{0, 0, 0, 180};
constexpr engine::Color4B kSpeedLine{43, 127, 224, 255};
constexpr engine::Color4B kAccuracyLine{38, 168, 67, 255};
// The panel's size in design units; it is scaled down where the screen is narrower.
constexpr engine::Size kPanelSize{600, 1100};
// The smallest text on the panels: 14 px on the narrowest phone, where the panel is scaled down.
constexpr float kSmallText = 24;

constexpr engine::Color4B kCaption{200, 210, 255, 255};

// A figure as every typing figure is shown: rounded to a whole number.
std::string figure(double value) {
    return std::to_string(roundFigure(value));
}

// The pattern must hold exactly one floating-point conversion, since one double is passed. Text
// beyond 63 characters is cut off. For example, "%.0f%%" with 92.6 gives "93%".
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// The overlay's panel: the dialog board at the centre of the visible area, popping in (and
// settling smaller where the visible area is narrower than the panel).
engine::Node* addPanel(engine::Node* overlay) {
    const engine::Rect visible = visibleArea();
    // Without the dialog art the figures stand on a plain panel.
    engine::Node* panel = hasArt("pop_up.png") ? static_cast<engine::Node*>(createNineSlice("pop_up.png"))
                                               : engine::ColorLayer::create({40, 50, 110, 255});
    panel->setAnchorPoint({0.5f, 0.5f});
    panel->setContentSize(kPanelSize);
    panel->setPosition(visible.midX(), visible.midY());
    panel->setScale(0.1f);
    overlay->addChild(panel);
    keepX(panel, 0.5f);
    popIn(panel, 0.1f);
    keepFitting(panel, 0, false);
    return panel;
}

engine::Label* addText(engine::Node* panel, const std::string& text, float size, engine::Vec2 at,
                       engine::Vec2 anchor = {0.5f, 0.5f}, engine::Color4B color = {255, 255, 255, 255},
                       std::string_view font = kScreenFont) {
    engine::Label* label = createLabel(text, size, engine::TextAlign::Center, 0, font);
    if (label != nullptr) {
        label->setAnchorPoint(anchor);
        label->setPosition(at);
        label->setTextColor(color);
        panel->addChild(label);
    }
    return label;
}

// A big figure with its caption under it; a caption wider than `column` takes two lines.
void addFigure(engine::Node* panel, const std::string& value, const std::string& caption, float x, float y,
               float column) {
    addText(panel, value, 54, {x, y});
    if (engine::Label* label = addText(panel, caption, kSmallText, {x, y - 32}, {0.5f, 1}, kCaption)) {
        label->setWrapWidth(column);
    }
}

// A button for a line of text, `size` big and centred at `at`: a key of the keyboard art, or a pale
// plate where that art is not loaded. The caller adds the label, white as on the keyboard's keys.
bool keyArt() {
    return hasArt("key.png");
}
engine::Button* addTextButton(engine::Node* panel, int tag, engine::Size size, engine::Vec2 at,
                              engine::Button::TouchHandler handler) {
    engine::Button* button = createButton("key.png", {}, "key.png");
    button->setNineSlice(true);
    button->setContentSize(size);
    button->setTag(tag);
    button->setTouchHandler(std::move(handler));
    button->setPosition(at);
    if (!keyArt()) {
        button->addChild(engine::ColorLayer::create({255, 255, 255, 40}, size.width, size.height), -1);
    }
    panel->addChild(button);
    return button;
}

// The CLOSE button at the foot of a panel. Escape presses it; nothing is the default, so Enter
// never starts a practice game (it spends energy: only a tap should start it).
void addCloseButton(engine::Node* panel, int tag, engine::Button::TouchHandler handler) {
    if (engine::Button* closeButton = addButton(panel, "bt_close_stats.png", tag, std::move(handler))) {
        closeButton->setPosition(0.5f * kPanelSize.width, 85);
        closeButton->setKeyRole(engine::Button::KeyRole::Cancel);
    }
}

} // namespace

StatsLayer* StatsLayer::create(const TypingRecord& record,
                               std::function<void(const std::vector<std::string>&)> onPractise) {
    // The callback is stored before the init runs. The init is evaluated as an argument, so the
    // panel is already built, or has failed, when createWithInit takes over the layer.
    auto* layer = new StatsLayer();
    layer->onPractise_ = std::move(onPractise);
    return engine::createWithInit(layer, layer->initWithRecord(record));
}

bool StatsLayer::initWithRecord(const TypingRecord& record) {
    if (!initOverlay(kBackdrop)) {
        return false;
    }
    panel_ = addPanel(this);
    const float w = kPanelSize.width;
    const float h = kPanelSize.height;
    addText(panel_, "YOUR TYPING", 44, {0.5f * w, h - 60}, {0.5f, 0.5f}, {255, 255, 255, 255}, kDisplayFont);

    // Three figures share a row, each caption kept to its third of the panel.
    accuracyText_ = figure(record.accuracy() * 100) + "%";
    speedText_ = figure(record.wordsPerMinute()) + " WPM";
    const float column = 0.3f * w;
    addFigure(panel_, accuracyText_, "accuracy", 0.2f * w, h - 140, column);
    addFigure(panel_, speedText_, "words a minute", 0.5f * w, h - 140, column);
    addFigure(panel_, figure(record.lettersPerMinute()), "letters a minute", 0.8f * w, h - 140, column);
    const std::optional<double> steady = record.consistency(kChartInterval);
    detailText_ = "raw " + figure(record.rawWordsPerMinute()) + " WPM   consistency " +
                  (steady ? figure(*steady) + "%" : std::string("-"));
    addText(panel_, detailText_, kSmallText, {0.5f * w, h - 222}, {0.5f, 0.5f}, kCaption);

    chart_ = record.speedSeries(kChartInterval);
    engine::Node* chart = createLineChart(chart_, {w - 100, 140}, 0, kSpeedLine, "speed every 5 s (WPM)");
    chart->setPosition(50, h - 390);
    panel_->addChild(chart);

    // The keyboard's toggle names what it shows, with the tap's hint on a line of its own.
    missedKeys_ = record.missedKeys();
    wrongKeys_ = record.wronglyPressedKeys();
    keyboardY_ = h - 522;
    keyboardWidth_ = w - 100;
    auto handler = tapHandler([this](engine::Button* sender) { onClickItem(sender); });
    const engine::Size toggleSize{w - 100, 70};
    engine::Button* toggle = addTextButton(panel_, kTagKeyView, toggleSize, {0.5f * w, h - 475}, handler);
    if ((keyViewLabel_ = createLabel("", kSmallText, engine::TextAlign::Center)) != nullptr) {
        keyViewLabel_->setPosition(0.5f * toggleSize.width, 0.5f * toggleSize.height);
        keyViewLabel_->setTextColor({255, 255, 255, 255});
        toggle->addChild(keyViewLabel_);
    }
    showKeyView(false);

    engine::Node* fingers = createFingerRows(record.fingerCounts(), w - 100);
    fingers->setPosition(50, keyboard_->getPositionY() - 14 - fingers->getContentSize().height);
    panel_->addChild(fingers);

    // The slowest words under the fingers, in two lines where three long words need them.
    std::string slowest;
    for (const TypingRecord::Word& word : record.slowestWords(3)) {
        slowest += (slowest.empty() ? "" : ",  ") + word.word + format(" %.1f s", word.seconds);
    }
    if (engine::Label* label =
            addText(panel_, slowest.empty() ? "no words completed" : "slowest:  " + slowest, kSmallText,
                    {0.5f * w, fingers->getPositionY() - 10}, {0.5f, 1})) {
        label->setWrapWidth(w - 60);
    }

    practiceWords_ = record.practiceWords();
    if (!practiceWords_.empty()) {
        if (engine::Button* practise = addButton(panel_, "bt_practice.png", kTagPractise, handler)) {
            practise->setPosition(0.5f * w, 178);
        }
    }
    addCloseButton(panel_, StatsLayer::kTagClose, handler);
    return true;
}

void StatsLayer::showKeyView(bool wrongKeys) {
    showingWrongKeys_ = wrongKeys;
    if (keyboard_ != nullptr) {
        keyboard_->removeFromParent();
    }
    keyboard_ = createMissedKeyboard(wrongKeys ? wrongKeys_ : missedKeys_, keyboardWidth_);
    keyboard_->setPosition(50, keyboardY_ - keyboard_->getContentSize().height);
    panel_->addChild(keyboard_);
    if (keyViewLabel_ != nullptr) {
        keyViewLabel_->setString(wrongKeys ? "keys pressed by mistake\n(tap: keys missed)"
                                           : "keys missed\n(tap: keys pressed by mistake)");
    }
}

void StatsLayer::onClickItem(engine::Button* sender) {
    if (sender->getTag() == kTagPractise && onPractise_) {
        onPractise_(practiceWords_);
        return;
    }
    if (sender->getTag() == kTagKeyView) {
        showKeyView(!showingWrongKeys_);
        return;
    }
    if (sender->getTag() == kTagClose) {
        close(panel_, popOut);
    }
}

ProgressLayer* ProgressLayer::create(const std::vector<TypingHistory::Game>& games) {
    auto* layer = new ProgressLayer();
    return engine::createWithInit(layer, layer->initWithGames(games));
}

bool ProgressLayer::initWithGames(const std::vector<TypingHistory::Game>& all) {
    if (!initOverlay(kBackdrop)) {
        return false;
    }
    panel_ = addPanel(this);
    const float w = kPanelSize.width;
    const float h = kPanelSize.height;
    addText(panel_, "PROGRESS", 44, {0.5f * w, h - 60}, {0.5f, 0.5f}, {255, 255, 255, 255}, kDisplayFont);
    history_ = all;
    const std::vector<TypingHistory::Game> games = TypingHistory::typedGames(all);
    for (const TypingHistory::Game& game : games) {
        speed_.push_back(game.wordsPerMinute);
        accuracy_.push_back(game.accuracy * 100);
    }
    if (games.empty()) {
        if (engine::Label* label =
                addText(panel_, "Play a game to see your progress here.", 28, {0.5f * w, 0.6f * h})) {
            label->setWrapWidth(w - 100);
        }
    } else {
        const TypingHistory::Game& first = games.front();
        const TypingHistory::Game& last = games.back();
        addFigure(panel_, figure(last.wordsPerMinute) + " WPM",
                  "first game: " + figure(first.wordsPerMinute) + " WPM", 0.3f * w, h - 150, 0.38f * w);
        addFigure(panel_, figure(last.accuracy * 100) + "%",
                  "first game: " + figure(first.accuracy * 100) + "%", 0.7f * w, h - 150, 0.38f * w);
        engine::Node* speed = createLineChart(speed_, {w - 100, 200}, 0, kSpeedLine,
                                              "speed (WPM), last " + std::to_string(games.size()) +
                                                  (games.size() == 1 ? " game" : " games"));
        speed->setPosition(50, h - 460);
        panel_->addChild(speed);
        engine::Node* accuracy =
            createLineChart(accuracy_, {w - 100, 200}, 100, kAccuracyLine, "accuracy (%)");
        accuracy->setPosition(50, h - 740);
        panel_->addChild(accuracy);
    }
    auto handler = tapHandler([this](engine::Button* sender) {
        if (sender->getTag() == kTagGoal) {
            nextGoal();
        } else {
            close(panel_, popOut);
        }
    });
    engine::Button* goal = addTextButton(panel_, kTagGoal, {w - 100, 70}, {0.5f * w, 225}, handler);
    if ((goalLabel_ = createLabel("", kSmallText, engine::TextAlign::Center)) != nullptr) {
        goalLabel_->setPosition(0.5f * (w - 100), 35);
        goalLabel_->setTextColor({255, 255, 255, 255});
        goal->addChild(goalLabel_);
    }
    showGoal();
    addCloseButton(panel_, ProgressLayer::kTagClose, handler);
    return true;
}

void ProgressLayer::nextGoal() {
    // The goals offered, in the order a tap walks through them.
    static constexpr int kGoals[] = {1, 3, 5, 10};
    const int now = TypingHistory::dailyGoalGames();
    int next = kGoals[0];
    for (int g : kGoals) {
        if (g > now) {
            next = g;
            break;
        }
    }
    TypingHistory::setDailyGoalGames(next);
    showGoal();
}

void ProgressLayer::showGoal() {
    goal_ = TypingHistory::dailyGoal(history_, TypingHistory::dailyGoalGames(), ProfileEnvironment::now());
    goalText_ = "today " + std::to_string(std::min(goal_.today, goal_.goal)) + " of " +
                std::to_string(goal_.goal) + (goal_.goal == 1 ? " game" : " games") + "   streak " +
                std::to_string(goal_.streak) + (goal_.streak == 1 ? " day" : " days");
    if (goalLabel_ != nullptr) {
        goalLabel_->setString(goalText_ + "\n(tap to change the daily goal)");
    }
}

} // namespace vexbolt
