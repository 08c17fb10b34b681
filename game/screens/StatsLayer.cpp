#include "screens/StatsLayer.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "engine/nine_slice.h"
#include "engine/stage.h"
#include "screens/Charts.h"
#include "screens/ScreenFit.h"
#include "screens/ScreenKit.h"

namespace vexbolt {

namespace {

constexpr engine::Color4B kBackdrop{0, 0, 0, 180};
constexpr engine::Color4B kSpeedLine{43, 127, 224, 255};
constexpr engine::Color4B kAccuracyLine{38, 168, 67, 255};
// The panel's size in design units; it is scaled down where the screen is narrower.
constexpr engine::Size kPanelSize{600, 1060};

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
    popIn(panel, 0.1f);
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

// A big figure with its caption under it.
void addFigure(engine::Node* panel, const std::string& value, const std::string& caption, float x, float y) {
    addText(panel, value, 54, {x, y});
    // Three figures share a row: a caption wider than its third of the panel takes two lines.
    if (engine::Label* label = addText(panel, caption, 26, {x, y - 30}, {0.5f, 1}, {200, 210, 255, 255})) {
        label->setWrapWidth(0.32f * panel->getContentSize().width);
    }
}

// The CLOSE button at the foot of a panel. Escape presses it; nothing is the default, so Enter
// never starts a practice game (it spends energy: only a tap should start it).
void addCloseButton(engine::Node* panel, int tag, engine::Button::TouchHandler handler) {
    if (engine::Button* closeButton = addButton(panel, "bt_close_stats.png", tag, std::move(handler))) {
        closeButton->setPosition(0.5f * kPanelSize.width, 95);
        closeButton->setKeyRole(engine::Button::KeyRole::Cancel);
    }
}

} // namespace

StatsLayer* StatsLayer::create(const TypingRecord& record,
                               std::function<void(const std::vector<std::string>&)> onPractise) {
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

    accuracyText_ = format("%.0f%%", record.accuracy() * 100);
    speedText_ = format("%.0f WPM", record.wordsPerMinute());
    addFigure(panel_, accuracyText_, "accuracy", 0.2f * w, h - 150);
    addFigure(panel_, speedText_, "words a minute", 0.5f * w, h - 150);
    addFigure(panel_, format("%.0f", record.lettersPerMinute()), "letters a minute", 0.8f * w, h - 150);

    chart_ = record.speedSeries(kChartInterval);
    engine::Node* chart = createLineChart(chart_, {w - 100, 220}, 0, kSpeedLine, "speed every 5 s (WPM)");
    chart->setPosition(50, h - 470);
    panel_->addChild(chart);

    addText(panel_, "missed keys", 26, {0.5f * w, h - 540});
    engine::Node* keyboard = createMissedKeyboard(record.missedKeys(), w - 100);
    keyboard->setPosition(50, h - 565 - keyboard->getContentSize().height);
    panel_->addChild(keyboard);

    std::string slowest;
    for (const TypingRecord::Word& word : record.slowestWords(3)) {
        slowest += (slowest.empty() ? "" : ",  ") + word.word + format(" %.1f s", word.seconds);
    }
    const float slowY = keyboard->getPositionY() - 40;
    addText(panel_, slowest.empty() ? "no words completed" : "slowest:  " + slowest, 24, {0.5f * w, slowY});

    auto handler = tapHandler([this](engine::Button* sender) { onClickItem(sender); });
    practiceWords_ = record.practiceWords();
    if (!practiceWords_.empty()) {
        if (engine::Button* practise = addButton(panel_, "bt_practice.png", kTagPractise, handler)) {
            practise->setPosition(0.5f * w, 200);
        }
    }
    addCloseButton(panel_, StatsLayer::kTagClose, handler);
    return true;
}

void StatsLayer::onClickItem(engine::Button* sender) {
    if (sender->getTag() == kTagPractise && onPractise_) {
        onPractise_(practiceWords_);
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

bool ProgressLayer::initWithGames(const std::vector<TypingHistory::Game>& games) {
    if (!initOverlay(kBackdrop)) {
        return false;
    }
    panel_ = addPanel(this);
    const float w = kPanelSize.width;
    const float h = kPanelSize.height;
    addText(panel_, "PROGRESS", 44, {0.5f * w, h - 60}, {0.5f, 0.5f}, {255, 255, 255, 255}, kDisplayFont);
    for (const TypingHistory::Game& game : games) {
        speed_.push_back(game.wordsPerMinute);
        accuracy_.push_back(game.accuracy * 100);
    }
    if (games.empty()) {
        addText(panel_, "Play a game to see your progress here.", 28, {0.5f * w, 0.6f * h});
    } else {
        const TypingHistory::Game& first = games.front();
        const TypingHistory::Game& last = games.back();
        addFigure(panel_, format("%.0f WPM", last.wordsPerMinute),
                  format("first game: %.0f WPM", first.wordsPerMinute), 0.3f * w, h - 150);
        addFigure(panel_, format("%.0f%%", last.accuracy * 100),
                  format("first game: %.0f%%", first.accuracy * 100), 0.7f * w, h - 150);
        engine::Node* speed = createLineChart(speed_, {w - 100, 240}, 0, kSpeedLine,
                                              "speed (WPM), last " + std::to_string(games.size()) +
                                                  (games.size() == 1 ? " game" : " games"));
        speed->setPosition(50, h - 490);
        panel_->addChild(speed);
        engine::Node* accuracy =
            createLineChart(accuracy_, {w - 100, 240}, 100, kAccuracyLine, "accuracy (%)");
        accuracy->setPosition(50, h - 820);
        panel_->addChild(accuracy);
    }
    addCloseButton(panel_, ProgressLayer::kTagClose,
                   tapHandler([this](engine::Button*) { close(panel_, popOut); }));
    return true;
}

} // namespace vexbolt
