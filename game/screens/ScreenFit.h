#pragma once

// Fitting groups of controls into the visible area. The design height is fixed and the width follows
// the window (from about 480 units on a tall phone to 900 on a tablet), so a group laid out for the
// usual 640 units is scaled down, never up, where it would not fit the visible width.

#include <functional>

#include "engine/geometry.h"
#include "engine/node.h"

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

// --- following the window ---
// The design height never changes, so a window resize changes the visible width only: what follows
// it is the x of a node, the width of what spans the screen and the scale that fits a group. Each
// helper below places the node now and adds a layout rule (engine::Node::addLayoutRule) that places
// it again after every resize. A node moving or scaling under an action when a resize comes (a
// dialog dropping in) is placed once more when its actions are over.

// Keeps `node`'s x at `fraction` of its parent's width plus the offset it stands at now (`node` is
// a child already). Null is ignored; gives `node`.
engine::Node* keepX(engine::Node* node, float fraction);
// `keepX(child, 0.5)` for every child of `parent` now but `except`: what stands on a panel laid out about its
// middle stays there when the panel grows or shrinks.
void keepChildrenCentred(engine::Node* parent, const engine::Node* except = nullptr);
// Gives `node` the visible width (at most `maxWidth`) now and after every resize, keeping its
// height, and keeps it at the middle of its parent (its anchor point stays where it is).
void spanVisibleWidth(engine::Node* node, float maxWidth = 1e9f);
// `fitInto(group, visibleArea(margin))` now (unless `now` is false: a panel popping in is fitted by
// its animation) and after every resize, once the group's children are laid out.
void keepFitting(engine::Node* group, float margin = 0, bool now = true);
// `coverArea(picture, visibleArea())` now and after every resize.
void keepCovering(engine::Node* picture);
// Runs `rule` now and again after every resize (a layout of its own for `node`).
void keepLayout(engine::Node* node, std::function<void()> rule,
                engine::Node::LayoutPass pass = engine::Node::LayoutPass::BeforeChildren);

} // namespace vexbolt
