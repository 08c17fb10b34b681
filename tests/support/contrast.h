#pragma once

#include <algorithm>
#include <cmath>

#include "engine/geometry.h"

namespace vexbolt::test {

// The contrast ratio of two colours as readability guidelines define it (1 to 21; body text wants
// 4.5 at least), from their relative luminance.
inline double contrastRatio(engine::Color4B a, engine::Color4B b) {
    auto luminance = [](engine::Color4B c) {
        auto channel = [](unsigned char v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace vexbolt::test
