/*
 * Files practice words by length and hands them out, oldest first, according to which list an
 * enemy draws from. A list is recognised by its address, not its contents, so callers must pass
 * the reference that group() returned; a copy matches no group and gets no practice word.
 */
#include "gameplay/GameLayerState.h"

namespace vexbolt {

namespace {

// The practice queues: words a single, double or triple enemy can carry (2 to 10 letters, no
// space), and long words and phrases for mini-bosses.
constexpr const char* kShortQueue = "short";
constexpr const char* kLongQueue = "long";

const char* practiceQueue(const std::string& word) {
    if (word.size() < 2) {
        return nullptr;
    }
    return word.size() <= 10 && word.find(' ') == std::string::npos ? kShortQueue : kLongQueue;
}

} // namespace

const std::vector<std::string>& WordTable::group(const std::string& name) const {
    // Static, so the returned reference stays valid after the call; nameOf() gives "?" for this
    // list.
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
    if (const char* queue = practiceQueue(word)) {
        practice[queue].push_back(word);
    }
}

std::string WordTable::takePractice(const std::vector<std::string>& words) {
    const std::string name = nameOf(words);
    // A mini-boss's list takes only from the long queue and the other groups only from the short
    // one, so neither falls back on the other.
    const char* queueName = name == "level4" ? kLongQueue : name == "?" ? nullptr : kShortQueue;
    auto queue = queueName != nullptr ? practice.find(queueName) : practice.end();
    if (queue == practice.end() || queue->second.empty()) {
        return {};
    }
    std::string word = std::move(queue->second.front());
    queue->second.erase(queue->second.begin());
    return word;
}

bool WordTable::longPracticeWaits() const {
    auto queue = practice.find(kLongQueue);
    return queue != practice.end() && !queue->second.empty();
}

bool WordTable::firstEmptyReport(const std::string& group) {
    // operator[] adds an unseen group as false, which makes its first report count as new.
    bool& reported = reportedEmpty[group];
    const bool first = !reported;
    reported = true;
    return first;
}

} // namespace vexbolt
