#pragma once

#include <cstddef>
#include <string_view>

namespace engine {

// The deepest nesting of arrays and objects accepted in JSON that comes from outside the program
// (saves, content, skeletons, object files, server answers, bridge messages). Every file the game
// writes or ships nests far less; deeper text is treated as damaged, so that no reader recurses
// deep enough to run out of stack.
inline constexpr size_t kMaxJsonDepth = 64;

// True when the arrays and objects of the JSON text nest no deeper than `maxDepth`. Brackets inside
// strings do not count. One pass over the text; says nothing about whether the text is valid JSON.
bool jsonDepthWithin(std::string_view text, size_t maxDepth = kMaxJsonDepth);

} // namespace engine
