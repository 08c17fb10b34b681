#pragma once

#include <string>

namespace vexbolt {

class GameUtils {
public:
    // n in decimal with "," between groups of three digits: 1234567 -> "1,234,567".
    static std::string formatThousandSeparator(int n);
};

} // namespace vexbolt
