/*
 * Builds pictures of typing statistics as trees of plain coloured rectangles and text labels. Each
 * create function makes a holder node with a content size, hangs its parts on it through rect()
 * and createLabel(), and returns it without a parent for the caller to place. Parts are added from
 * back to front: backdrops and borders first, then what must stay visible over them. The key and
 * finger pictures first find the largest miss count and then shade each cell against it through
 * missShade(), so the redness compares cells within one picture and not between two pictures.
 */
#include "screens/Charts.h"

#include <algorithm>
#include <cmath>

#include "screens/ScreenKit.h"

namespace vexbolt {

namespace {

// Charts stand on the dark dialog board: light lines and text.
constexpr engine::Color4B kBackdrop{255, 255, 255, 40};
constexpr engine::Color4B kAxis{230, 235, 255, 255};
constexpr engine::Color4B kGrid{230, 235, 255, 80};
constexpr engine::Color4B kText{210, 220, 255, 255};
// Key borders and letters on the white keys.
constexpr engine::Color4B kInk{29, 37, 71, 255};
// Lower case, because countOf matches against these letters; the key captions are turned to
// capitals when drawn.
constexpr const char* kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
// A chart's points: half their side, and how far their centres keep from the frame's edges (past
// the 3-unit axes, with a gap).
constexpr float kPointHalf = 5;
// Comes to 12: 3 for the axis, 5 for half a point and 4 of free space between them.
constexpr float kPlotMargin = 3 + kPointHalf + 4;

// `at` is the lower left corner in the parent's coordinates. The layer is already a child of
// `parent` on return, so callers may ignore the result.
engine::ColorLayer* rect(engine::Node* parent, engine::Color4B color, engine::Vec2 at, engine::Size size) {
    engine::ColorLayer* layer = engine::ColorLayer::create(color, size.width, size.height);
    layer->setPosition(at);
    parent->addChild(layer);
    return layer;
}

// A segment from `a` to `b`, `thickness` wide: a thin rectangle turned about its left end.
void segment(engine::Node* parent, engine::Vec2 a, engine::Vec2 b, float thickness, engine::Color4B color) {
    // From (0, 0) to (30, 40) dx is 30, dy is 40 and the length 50. The holder stands on `a` and
    // carries the rotation, so the strip inside can be laid out as if the line were level.
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    engine::Node* holder = engine::Node::create();
    holder->setPosition(a);
    // Rotation turns clockwise; a rising line turns the other way.
    holder->setRotation(-std::atan2(dy, dx) * 180.0f / 3.14159265f);
    // Lowered by half the thickness so that the middle of the strip, not its lower edge, runs
    // through both points.
    rect(holder, color, {0, -thickness / 2}, {length, thickness});
    parent->addChild(holder);
}

// The text of a value after roundFigure() has rounded it.
std::string number(double v) {
    return std::to_string(roundFigure(v));
}

} // namespace

// White also covers a `most` of zero or less, which keeps the division below from dividing by
// zero.
engine::Color4B missShade(int count, int most) {
    if (count <= 0 || most <= 0) {
        return {255, 255, 255, 255};
    }
    // Capped at 1 because createMissedKeyboard adds up both cases of a letter, and that sum can be
    // larger than `most`. Past 1 the fade would run below its full value.
    const float t = std::min(1.0f, static_cast<float>(count) / static_cast<float>(most));
    // From a light rose for one miss to full red for the most missed key.
    const auto fade = [t](float light, float full) {
        // The cast drops the fraction. With 2 misses of at most 4, t is 0.5 and green and blue
        // become 200 - 160 * 0.5 = 120.
        return static_cast<uint8_t>(light + (full - light) * t);
    };
    // Red stays at 255 and only green and blue fall, so a single miss is already visibly off
    // white.
    return {255, fade(200, 40), fade(200, 40), 255};
}

// The parts are added in drawing order: frame, grid line, texts, segments, points. `top` is
// settled first, because both the number on the grid line and the height of the points depend on
// it.
engine::Node* createLineChart(const std::vector<double>& values, engine::Size size, double top,
                              engine::Color4B lineColor, const std::string& caption) {
    engine::Node* chart = engine::Node::create();
    chart->setContentSize(size);
    rect(chart, kBackdrop, {0, 0}, size);
    rect(chart, kAxis, {0, 0}, {size.width, 3});
    rect(chart, kAxis, {0, 0}, {3, size.height});
    // Starting from 1 gives a usable divisor when there are no values or they are all zero. Values
    // 0.2 and 0.5 give a top of 1, while 3 and 8 give 8.
    if (top <= 0) {
        top = 1;
        for (double v : values) {
            top = std::max(top, v);
        }
    }
    // The top value's number stands in a band along the top; the points keep inside the frame,
    // clear of the axes and under that band, so none covers a line or a number.
    engine::Label* topLabel = createLabel(number(top), 28);
    // In a box 200 high with a label 30 high the band is 30 + 5 + 6 = 41 and plotTop 159. The
    // label then stands from 167 to 197, inside the box and clear of a point on the grid line,
    // which reaches up to 164.
    const float band = topLabel != nullptr ? topLabel->getContentSize().height + kPointHalf + 6 : 0;
    // A box too low for the band still gets a plotTop of at least kPlotMargin, so the plot's
    // height never turns negative.
    const float plotTop = std::max(kPlotMargin, size.height - band);
    rect(chart, kGrid, {0, plotTop - 1}, {size.width, 2});
    if (topLabel != nullptr) {
        topLabel->setAnchorPoint({0, 0});
        topLabel->setPosition(8, plotTop + kPointHalf + 3);
        topLabel->setTextColor(kText);
        chart->addChild(topLabel);
    }
    if (engine::Label* label = createLabel(caption, 28, engine::TextAlign::Center)) {
        label->setAnchorPoint({0.5f, 1});
        // The caption hangs below the box, outside the content size set above, so the caller has
        // to leave room for it.
        label->setPosition(size.width / 2, -8);
        label->setTextColor(kText);
        chart->addChild(label);
    }
    const size_t n = values.size();
    // In a box narrower than two margins `right` falls back to `left`, and the points stand above
    // each other instead of running backwards.
    const float left = kPlotMargin, right = std::max(left, size.width - kPlotMargin);
    const float bottom = std::min(kPlotMargin, plotTop);
    auto point = [&](size_t i) {
        // A single value is centred, which also avoids dividing by n - 1 = 0. With three values in
        // a box 212 wide, left is 12 and right 200, so the points stand at 12, 106 and 200.
        const float x = n == 1 ? size.width / 2
                               : left + (right - left) * static_cast<float>(i) / static_cast<float>(n - 1);
        // With a `top` given by the caller, larger values are drawn on the grid line and negative
        // ones at the bottom, so no point leaves the plot.
        const float share = static_cast<float>(std::clamp(values[i] / top, 0.0, 1.0));
        return engine::Vec2{x, bottom + share * (plotTop - bottom)};
    };
    // Written as i + 1 < n because n - 1 would wrap round to a huge number when there are no
    // values.
    for (size_t i = 0; i + 1 < n; ++i) {
        segment(chart, point(i), point(i + 1), 4, lineColor);
    }
    // Drawn after the segments so that the squares cover the joints between them.
    for (size_t i = 0; i < n; ++i) {
        const engine::Vec2 p = point(i);
        rect(chart, lineColor, {p.x - kPointHalf, p.y - kPointHalf}, {2 * kPointHalf, 2 * kPointHalf});
    }
    return chart;
}

// `most` is taken over the whole list, including keys that are not in the picture. If a digit was
// missed most, no letter need reach full red.
engine::Node* createMissedKeyboard(const std::vector<std::pair<std::string, int>>& missed, float width) {
    int most = 0;
    for (const auto& [key, count] : missed) {
        most = std::max(most, count);
    }
    auto countOf = [&missed](char letter) {
        int n = 0;
        for (const auto& [key, count] : missed) {
            // Adds the lower and upper case entries of a letter: {"a", 3} and {"A", 2} make 5 for
            // the A key. Keys longer than one byte match no letter.
            if (key.size() == 1 && (key[0] == letter || key[0] == letter - 'a' + 'A')) {
                n += count;
            }
        }
        return n;
    };
    const float gap = width * 0.01f;
    // Ten keys and nine gaps fill the width exactly: at 500 the gap is 5 and a key 45.5 wide. The
    // shorter rows below still fit with their indent.
    const float key = (width - 9 * gap) / 10;
    const float height = 3 * key + 2 * gap;
    engine::Node* board = engine::Node::create();
    board->setContentSize({width, height});
    for (int row = 0; row < 3; ++row) {
        const std::string letters = kRows[row];
        // Each row sits half a key further right, as on a real keyboard.
        const float indent = row * (key + gap) * 0.5f;
        for (size_t i = 0; i < letters.size(); ++i) {
            // Row 0 is the top one, so y falls as `row` grows; the last row ends at y = 0.
            const engine::Vec2 at{indent + i * (key + gap), height - (row + 1) * key - row * gap};
            const int count = countOf(letters[i]);
            // The border is a larger rectangle behind the key, so the outermost keys reach 2 units
            // past the board's content size.
            rect(board, kInk, {at.x - 2, at.y - 2}, {key + 4, key + 4});
            rect(board, missShade(count, most), at, {key, key});
            if (engine::Label* label = createLabel(std::string(1, static_cast<char>(letters[i] - 'a' + 'A')),
                                                   key * 0.6f, engine::TextAlign::Center)) {
                label->setAnchorPoint({0.5f, 0.5f});
                label->setPosition(at.x + key / 2, at.y + key / 2);
                label->setTextColor(kInk);
                board->addChild(label);
            }
        }
    }
    return board;
}

// `fingers` runs from the left little finger (0) to the right little finger (7), the order of
// kNames. The shading compares misses, while the printed share compares hits with presses, so a
// much used finger can be both red and accurate.
engine::Node* createFingerRows(const std::vector<TypingRecord::FingerCount>& fingers, float width) {
    // A row a hand, the hand's name on its left: eight cells in one row would need a text too small
    // to read on a phone.
    static constexpr const char* kHands[] = {"left", "right"};
    static constexpr const char* kNames[TypingRecord::kFingers] = {"little", "ring",   "middle", "index",
                                                                   "index",  "middle", "ring",   "little"};
    constexpr size_t kPerHand = TypingRecord::kFingers / 2;
    constexpr float kTextSize = 24;
    constexpr float kHandWidth = 70;
    constexpr float kCellHeight = 58;
    constexpr float kRowGap = 8;
    int most = 0;
    for (const TypingRecord::FingerCount& f : fingers) {
        most = std::max(most, f.misses);
    }
    const float gap = width * 0.01f;
    // What the hand's name and the three gaps leave is shared by four cells: at width 500 that is
    // (500 - 70 - 15) / 4 = 103.75.
    const float cell =
        (width - kHandWidth - static_cast<float>(kPerHand - 1) * gap) / static_cast<float>(kPerHand);
    const float height = 2 * kCellHeight + kRowGap;
    engine::Node* rows = engine::Node::create();
    rows->setContentSize({width, height});
    for (size_t hand = 0; hand < 2; ++hand) {
        // The left hand goes on top, at y = 66, and the right hand at 0.
        const float y = hand == 0 ? kCellHeight + kRowGap : 0;
        if (engine::Label* label = createLabel(kHands[hand], kTextSize)) {
            label->setAnchorPoint({0, 0.5f});
            label->setPosition(0, y + kCellHeight / 2);
            label->setTextColor(kText);
            rows->addChild(label);
        }
        for (size_t k = 0; k < kPerHand; ++k) {
            const size_t i = hand * kPerHand + k;
            // A list shorter than eight is filled up with default counts instead of being read
            // past its end.
            const TypingRecord::FingerCount f = i < fingers.size() ? fingers[i] : TypingRecord::FingerCount{};
            const engine::Vec2 at{kHandWidth + static_cast<float>(k) * (cell + gap), y};
            rect(rows, kInk, {at.x - 2, at.y - 2}, {cell + 4, kCellHeight + 4});
            rect(rows, missShade(f.misses, most), at, {cell, kCellHeight});
            const int presses = f.hits + f.misses;
            // 3 hits and 1 miss give "75%". The dash keeps a finger without presses from dividing
            // by zero and from looking like 0%.
            const std::string share =
                presses == 0 ? "-" : std::to_string(roundFigure(100.0 * f.hits / presses)) + "%";
            // The second line points into `share`, which must therefore live until the labels are
            // made. The floats are heights within the cell: the name at 72%, the share at 28%.
            const std::pair<const char*, float> lines[] = {{kNames[i], 0.72f}, {share.c_str(), 0.28f}};
            for (const auto& [text, line] : lines) {
                if (engine::Label* label = createLabel(text, kTextSize, engine::TextAlign::Center)) {
                    label->setAnchorPoint({0.5f, 0.5f});
                    label->setPosition(at.x + cell / 2, y + kCellHeight * line);
                    label->setTextColor(kInk);
                    rows->addChild(label);
                }
            }
        }
    }
    return rows;
}

} // namespace vexbolt
