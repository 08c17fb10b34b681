#include "content/GameUtils.h"

namespace vexbolt {

std::string GameUtils::formatThousandSeparator(int n) {
    std::string text = std::to_string(n);
    // The sign is not a digit: groups are counted over the digits only.
    const size_t firstDigit = n < 0 ? 1 : 0;
    for (long k = static_cast<long>(text.size()) - 3; k > static_cast<long>(firstDigit); k -= 3) {
        text.insert(static_cast<size_t>(k), 1, ',');
    }
    return text;
}

} // namespace vexbolt
