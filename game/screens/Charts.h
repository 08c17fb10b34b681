#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/geometry.h"
#include "engine/node.h"
#include "model/TypingRecord.h"

namespace vexbolt {

// Pictures of typing statistics drawn with plain coloured rectangles, so they need no art and look
// the same at every size.

// A line chart of `values` (one point per entry, left to right) in a `size` box: a pale backdrop,
// a baseline, a grid line at the top value with its number above it, the points joined by line
// segments. The points keep clear of the frame's lines and of the number.
// `top` is the value the box's top stands for (0: the largest value, at least 1). With one value
// the point stands alone; with none the box stays empty. `caption` is written under the box.
engine::Node* createLineChart(const std::vector<double>& values, engine::Size size, double top,
                              engine::Color4B lineColor, const std::string& caption);

// A keyboard picture (three rows of the letter keys, a to z) `width` wide, each key shaded from
// white to red by how often it was missed relative to the most missed key. Keys not on it (digits,
// symbols) are left out of the picture.
engine::Node* createMissedKeyboard(const std::vector<std::pair<std::string, int>>& missed, float width);

// One cell per finger of touch typing in two rows `width` wide, the left hand's little finger to
// index above, the right hand's index to little below, each row headed by its hand: the finger's
// name and its accuracy on the keys it should have pressed ("-" for none), shaded like the missed
// keys by its misses against the finger missed most.
engine::Node* createFingerRows(const std::vector<TypingRecord::FingerCount>& fingers, float width);

// The shade of a key missed `count` times when the most missed key was missed `most` times: white
// for none, full red for the most.
engine::Color4B missShade(int count, int most);

} // namespace vexbolt
