/*
 * Turns times into UTC day numbers and back, derives each challenge's seed from them and builds
 * the JSON answer. Dates are handled as one integer, the days since 1970-01-01, so comparing and
 * stepping days is plain arithmetic. The seed is a keyed hash of the day's text and the language,
 * so a submitted score is checked by computing the seed again, with nothing stored. Apart from the
 * secret file that resolveSecret reads or makes, no state is kept.
 */
#include "daily.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <mbedtls/md.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace vexbolt::server::daily {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March here, so a leap day falls at the very end of its year.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March: 1 April gives (153 * 1 + 2) / 5 + 0 = 31, the length of March.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01,
    // so 1970-01-01 gives 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t* year, unsigned* month, unsigned* day) {
    z += 719468;
    // Integer division truncates towards zero, so a negative value is shifted first to round down;
    // doe then stays in 0..146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days. The last one keeps the era's final day in year 399:
    // (146096 - 100 + 4 - 1) / 365 = 399, where 146000 / 365 would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0: doy 306 gives 1532 / 153 = 10, which becomes January of the
    // next civil year.
    const unsigned mp = (5 * doy + 2) / 153;
    *day = doy - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int64_t>(yoe) + era * 400 + (*month <= 2);
}

constexpr size_t kSecretBytes = 32;

std::string hex(const unsigned char* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void writeString(Writer& w, const std::string& s) {
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

} // namespace

// Plain division would put second -1 into day 0; adding 86399 before dividing gives -(86400 /
// 86400) = -1.
int64_t dayOf(int64_t epochSecond) {
    return epochSecond >= 0 ? epochSecond / kSecondsPerDay
                            : -((-epochSecond + kSecondsPerDay - 1) / kSecondsPerDay);
}

std::string dayText(int64_t day) {
    int64_t y = 0;
    unsigned m = 0;
    unsigned d = 0;
    civilFromDays(day, &y, &m, &d);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    return text;
}

std::optional<int64_t> parseDay(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    // Only digits reach the conversions below, so a sign or a space is refused and stoll and stoul
    // cannot throw.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
    }
    const int64_t y = std::stoll(text.substr(0, 4));
    const unsigned m = static_cast<unsigned>(std::stoul(text.substr(5, 2)));
    const unsigned d = static_cast<unsigned>(std::stoul(text.substr(8, 2)));
    if (m < 1 || m > 12 || d < 1 || d > 31) {
        return std::nullopt;
    }
    const int64_t day = daysFromCivil(y, m, d);
    // 2023-02-29 gets the same day number as 2023-03-01 and comes back as that text, so it is
    // refused.
    if (dayText(day) != text) { // 31 April, 29 February of a common year
        return std::nullopt;
    }
    return day;
}

bool validLanguage(const std::string& language) {
    if (language.empty() || language.size() > 16) {
        return false;
    }
    for (char c : language) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) {
            return false;
        }
    }
    return true;
}

uint64_t seed(const std::string& secret, int64_t day, const std::string& language) {
    if (secret.empty()) {
        throw std::runtime_error("the daily secret is empty");
    }
    const std::string message = dayText(day) + "/" + language;
    unsigned char mac[32];
    const int rc = mbedtls_md_hmac(
        mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), reinterpret_cast<const unsigned char*>(secret.data()),
        secret.size(), reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac);
    if (rc != 0) {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v = (v << 8) | mac[i];
    }
    // The first eight bytes of the hash are read high byte first, and the low 11 bits dropped. The
    // largest seed is thus 2^53 - 1, which a double holds exactly and which is also the upper
    // limit insertDailyPoint accepts.
    return v >> 11; // 53 bits
}

std::string resolveSecret(const std::string& configured, const std::string& dataDir) {
    if (!configured.empty()) {
        return configured;
    }
    const std::string path = (dataDir.empty() ? std::string(".") : dataDir) + "/daily_secret";
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::string text;
            // getline drops the line end written at creation, so a stored secret measures exactly
            // 64 characters.
            std::getline(in, text);
            if (text.size() != kSecretBytes * 2) {
                throw std::runtime_error(path + ": not a daily secret (64 hexadecimal digits)");
            }
            return text;
        }
    }
    unsigned char bytes[kSecretBytes];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        throw std::runtime_error(std::string("no random bytes for the daily secret: ") +
                                 std::strerror(errno));
    }
    const std::string text = hex(bytes, sizeof bytes);
    // Made exclusively and private: a second server starting at the same time reads the first's.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            return resolveSecret(configured, dataDir);
        }
        throw std::runtime_error(path + ": cannot create: " + std::strerror(errno));
    }
    const std::string line = text + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    // A partly written file is removed, or the next start would find a secret of the wrong length
    // and refuse it.
    if (!written) {
        ::unlink(path.c_str());
        throw std::runtime_error(path + ": cannot write");
    }
    return text;
}

std::optional<std::string> refusal(const std::string& secret, int64_t day, const std::string& language,
                                   uint64_t givenSeed, int64_t now) {
    if (givenSeed != seed(secret, day, language)) {
        return "not the seed of that day's challenge";
    }
    if (now < day * kSecondsPerDay) {
        return "that day's challenge has not begun";
    }
    // The end is exclusive: day 1 is accepted from second 86400 up to, but not including, 2 *
    // 86400 + 600 = 173400.
    if (now >= (day + 1) * kSecondsPerDay + kGraceSeconds) {
        return "that day's challenge is over";
    }
    return std::nullopt;
}

std::string challengeJson(const std::string& secret, const std::string& language, int64_t day, int64_t now,
                          const DailyBoard* board) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("status");
    w.Bool(true);
    w.Key("day");
    writeString(w, dayText(day));
    w.Key("language");
    writeString(w, language);
    w.Key("seed");
    writeString(w, std::to_string(seed(secret, day, language)));
    w.Key("seconds_left");
    // Counted from now and not from day, so a past day's board still tells the time to the next
    // challenge. At midnight exactly it is a full 86400, never 0.
    w.Int64((dayOf(now) + 1) * kSecondsPerDay - now);
    if (board != nullptr) {
        w.Key("total");
        w.Int64(board->total);
        w.Key("board");
        w.StartArray();
        for (const DailyEntry& row : board->rows) {
            w.StartObject();
            w.Key("rank");
            w.Int64(row.rank);
            w.Key("point");
            writeString(w, std::to_string(row.point));
            w.Key("username");
            writeString(w, row.userName);
            w.Key("avatar");
            writeString(w, row.avatar);
            w.EndObject();
        }
        w.EndArray();
        if (board->own) {
            w.Key("me");
            w.StartObject();
            w.Key("rank");
            w.Int64(board->own->rank);
            w.Key("point");
            writeString(w, std::to_string(board->own->point));
            w.EndObject();
        }
    }
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace vexbolt::server::daily
