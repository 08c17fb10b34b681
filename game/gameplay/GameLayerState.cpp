#include "gameplay/GameLayerState.h"

namespace vexbolt {

namespace {

// The group a practice word of `length` letters belongs to, as the word lists are split; null for
// lengths that are not practised.
const char* practiceGroup(size_t length) {
    return length >= 2 && length <= 4    ? "level1"
           : length >= 5 && length <= 6  ? "level2"
           : length >= 7 && length <= 10 ? "level3"
                                         : nullptr;
}

} // namespace

const std::vector<std::string>& WordTable::group(const std::string& name) const {
    static const std::vector<std::string> kEmpty;
    auto it = groups.find(name);
    return it != groups.end() ? it->second : kEmpty;
}

std::string WordTable::nameOf(const std::vector<std::string>& words) const {
    for (const auto& [name, list] : groups) {
        if (&list == &words) {
            return name;
        }
    }
    return "?";
}

void WordTable::addPractice(const std::string& word) {
    const char* name = practiceGroup(word.size());
    if (name != nullptr && word.find(' ') == std::string::npos) {
        practice[name].push_back(word);
    }
}

std::string WordTable::takePractice(const std::vector<std::string>& words) {
    auto queue = practice.find(nameOf(words));
    if (queue == practice.end() || queue->second.empty()) {
        return {};
    }
    std::string word = std::move(queue->second.front());
    queue->second.erase(queue->second.begin());
    return word;
}

bool WordTable::firstEmptyReport(const std::string& group) {
    bool& reported = reportedEmpty[group];
    const bool first = !reported;
    reported = true;
    return first;
}

} // namespace vexbolt
