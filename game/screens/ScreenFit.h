#pragma once

// Fitting groups of controls into the visible area. The design height is fixed and the width follows
// the window (from about 480 units on a tall phone to 900 on a tablet), so a group laid out for the
// usual 640 units is scaled down, never up, where it would not fit the visible width.

#include "engine/geometry.h"

namespace engine {
class Node;
}

namespace vexbolt {

// The largest scale, at most 1, at which something `size` big fits `room` (a zero side of `size`
// does not constrain).
float fitScale(engine::Size size, engine::Size room);

// The box `group` covers in its own (unscaled) space: its content box and the boxes of its visible
// descendants. A clipping descendant counts with its own box only, so the off-screen pages of a page
// view or the scrolled rows of a list do not count.
engine::Rect groupExtent(const engine::Node* group);

// The largest scale, at most 1, at which `group`, scaled about its anchor point, keeps its extent
// inside `area` (given in the space of the group's parent).
float fitScale(const engine::Node* group, const engine::Rect& area);

// The stage's visible area, less `margin` on each side.
engine::Rect visibleArea(float margin = 0);

// Scales `group` to `fitScale(group, area)`: 1 where it fits, smaller where it would not.
void fitInto(engine::Node* group, const engine::Rect& area);

// A full-screen picture: scales `picture` by one factor, keeping its shape, just enough to cover
// `area` whole (cropping the overhang at two opposite sides), and centres it there.
void coverArea(engine::Node* picture, const engine::Rect& area);

} // namespace vexbolt
