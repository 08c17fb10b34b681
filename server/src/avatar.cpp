/*
 * Draws a player's picture as a PNG, white initials on a colour hashed from the id, and keeps
 * drawn pictures in a cache bounded by bytes that drops the least recently used first. avatarPng()
 * fills raw scanlines, deflates them and wraps them in PNG chunks; picture() calls it on a miss,
 * outside the lock. A second table remembers names by id for a limited time, so held() can find a
 * picture from the id alone. A generation number keeps a name read before a forgetName() from
 * being stored after it. One mutex guards the list, both maps and the counters.
 */
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "codec/PayloadCodec.h"
#include "handlers.h"

namespace vexbolt::server {

namespace {

// Width and height in pixels. Together with kDot it must leave room for two letters, which take 66
// pixels across.
constexpr int kSize = 96;
constexpr int kDot = 6; // pixels per font dot

// 5x7 dot glyphs, one byte per row, the leftmost dot in bit 4.
struct Glyph {
    char c;
    uint8_t rows[7];
};
// The '?' entry must stay last, because glyphOf() falls back to the last one. The order of the
// others does not matter, as the search is linear.
const Glyph kGlyphs[] = {
    {'A', {0b01110, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'B', {0b11110, 0b10001, 0b10001, 0b11110, 0b10001, 0b10001, 0b11110}},
    {'C', {0b01110, 0b10001, 0b10000, 0b10000, 0b10000, 0b10001, 0b01110}},
    {'D', {0b11110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b11110}},
    {'E', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b11111}},
    {'F', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'G', {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111}},
    {'H', {0b10001, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'I', {0b01110, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'J', {0b00111, 0b00010, 0b00010, 0b00010, 0b00010, 0b10010, 0b01100}},
    {'K', {0b10001, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010, 0b10001}},
    {'L', {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111}},
    {'M', {0b10001, 0b11011, 0b10101, 0b10101, 0b10001, 0b10001, 0b10001}},
    {'N', {0b10001, 0b10001, 0b11001, 0b10101, 0b10011, 0b10001, 0b10001}},
    {'O', {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'Q', {0b01110, 0b10001, 0b10001, 0b10001, 0b10101, 0b10010, 0b01101}},
    {'R', {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001}},
    {'S', {0b01111, 0b10000, 0b10000, 0b01110, 0b00001, 0b00001, 0b11110}},
    {'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'U', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'V', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100}},
    {'W', {0b10001, 0b10001, 0b10001, 0b10101, 0b10101, 0b10101, 0b01010}},
    {'X', {0b10001, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001, 0b10001}},
    {'Y', {0b10001, 0b10001, 0b10001, 0b01010, 0b00100, 0b00100, 0b00100}},
    {'Z', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b11111}},
    {'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
    {'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    {'3', {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110}},
    {'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    {'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
    {'6', {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    {'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    {'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    {'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
    {'?', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b00000, 0b00100}},
};

const Glyph& glyphOf(char c) {
    for (const Glyph& g : kGlyphs) {
        if (g.c == c) {
            return g;
        }
    }
    return kGlyphs[sizeof kGlyphs / sizeof kGlyphs[0] - 1];
}

// Gives 0 for whatever cannot be drawn, including the bytes of a UTF-8 letter outside ASCII. The
// explicit ranges keep the result independent of the locale.
char upperAlnum(char c) {
    if (c >= 'a' && c <= 'z') {
        return static_cast<char>(c - 'a' + 'A');
    }
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : 0;
}

// Up to two letters: the first of the first and of the last word of the name, else the first of
// the id, else "?".
std::string initials(const std::string& userId, const std::string& userName) {
    // A name that does not decode is used as it came. "ann%20b%20lee" decodes to "ann b lee": A
    // goes to `out`, B goes to `last`, and L then overwrites B, giving "AL".
    const std::string name = PayloadCodec::percentDecode(userName).value_or(userName);
    std::string out;
    char last = 0;
    bool wordStart = true;
    for (char c : name) {
        const char u = upperAlnum(c);
        if (c == ' ') {
            wordStart = true;
        } else if (wordStart && u != 0) {
            if (out.empty()) {
                out += u;
            } else {
                last = u;
            }
            wordStart = false;
        } else {
            // A word that opens with another character gives no letter, even if letters follow:
            // "(bob) lee" yields just "L". Only a space starts a new word, so "ann-lee" yields
            // "A".
            wordStart = false;
        }
    }
    if (last != 0) {
        out += last;
    }
    // The id is consulted only when the name gave no letter, and the loop ends at its first usable
    // character.
    for (size_t i = 0; out.empty() && i < userId.size(); ++i) {
        if (const char u = upperAlnum(userId[i])) {
            out += u;
        }
    }
    return out.empty() ? "?" : out;
}

// A deflate stream kept by each thread for the pictures it draws: making one allocates about
// 256 KB, and giving that back after every picture (the allocator returns it to the system, which
// flushes the page tables of every thread of the process) cost more than compressing the picture.
class Deflater {
public:
    // stream_ is zeroed by its initializer before this runs. deflateInit() reads the allocator
    // fields, where null selects zlib's own allocator.
    Deflater() { ready_ = deflateInit(&stream_, kLevel) == Z_OK; }
    ~Deflater() {
        if (ready_) {
            deflateEnd(&stream_);
        }
    }
    // A copy would share the same zlib state, and both destructors would then free it.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // `raw` deflated as compress2() at the same level makes it (the same bytes).
    std::string pack(const std::string& raw) {
        // compressBound() is the most that compressing this input in one go can take, so a single
        // deflate() call with Z_FINISH has room to reach the end of the stream.
        std::string packed(compressBound(raw.size()), '\0');
        // The reset clears the previous picture's state but keeps the allocated memory, which is
        // the point of holding on to the stream.
        if (ready_ && deflateReset(&stream_) == Z_OK) {
            stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
            stream_.avail_in = static_cast<uInt>(raw.size());
            stream_.next_out = reinterpret_cast<Bytef*>(packed.data());
            stream_.avail_out = static_cast<uInt>(packed.size());
            if (deflate(&stream_, Z_FINISH) == Z_STREAM_END) {
                packed.resize(stream_.total_out);
                return packed;
            }
        }
        // Reached when the kept stream could not be set up or did not finish. `packed` still has
        // its full size here, since it is shortened only on success.
        uLongf size = packed.size();
        compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  raw.size(), kLevel);
        packed.resize(size);
        return packed;
    }

private:
    static constexpr int kLevel = 6;
    z_stream stream_{};
    bool ready_ = false;
};

std::string deflated(const std::string& raw) {
    // One stream per thread needs no lock. It is made at the thread's first picture and freed when
    // the thread ends.
    thread_local Deflater deflater;
    return deflater.pack(raw);
}

uint32_t fnv1a(const std::string& s) {
    uint32_t h = 2166136261u;
    // Bytes are taken as unsigned, since a signed char from 0x80 up would be sign-extended and
    // flip the upper bits of the hash. The product wraps modulo 2^32, as the algorithm expects.
    for (unsigned char c : s) {
        h = (h ^ c) * 16777619u;
    }
    return h;
}

// A mid-dark colour of the hue the hash picks, so white letters read on it.
void colourOf(const std::string& userId, uint8_t rgb[3]) {
    // The hue runs from 0 to just under 6, one unit per sixth of the colour circle. A hash
    // remainder of 90 gives 1.5, so sector 1 with x = 0.55 * (1 - 0.5) = 0.275, and the colour is
    // (121, 191, 51). Adding m keeps the channels between 0.2 and 0.75 of full brightness.
    const double hue = (fnv1a(userId) % 360) / 60.0;
    const double c = 0.55, x = c * (1 - std::abs(std::fmod(hue, 2.0) - 1)), m = 0.2;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue)) {
    case 0:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    default:
        r = c, b = x;
        break;
    }
    rgb[0] = static_cast<uint8_t>((r + m) * 255);
    rgb[1] = static_cast<uint8_t>((g + m) * 255);
    rgb[2] = static_cast<uint8_t>((b + m) * 255);
}

// Most significant byte first, as PNG stores its integers: 96 becomes 00 00 00 60.
void put32(std::string& out, uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

// The length counts the data alone, while the checksum covers type and data together, so the two
// are joined before crc32(). `type` must have at least four characters, as exactly four are read.
void chunk(std::string& png, const char* type, const std::string& data) {
    put32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    put32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// FNV-1a over 64 bits: an entity tag that stays the same across restarts and builds.
std::string entityTag(const std::string& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h = (h ^ c) * 1099511628211ull;
    }
    char tag[24];
    // The quotes belong to the tag, as HTTP writes it. Two quotes, sixteen digits and the
    // terminator take 19 of the 24 bytes.
    std::snprintf(tag, sizeof tag, "\"%016llx\"", static_cast<unsigned long long>(h));
    return tag;
}

// What one kept picture costs: its texts, and about what the list node, the map node, the key's
// copy in the map and the shared picture's control block take besides.
size_t entryBytes(const std::string& key, const AvatarCache::Picture& picture) {
    constexpr size_t kBookkeeping = 192;
    return 2 * key.size() + picture.png.size() + picture.etag.size() + kBookkeeping;
}

} // namespace

// Id "1" with name "23" gives "1:123", while id "12" with name "3" gives "2:123".
std::string AvatarCache::keyOf(const std::string& userId, const std::string& userName) {
    // The id's length first, so no id and name pair can spell another's key.
    return std::to_string(userId.size()) + ":" + userId + userName;
}

std::shared_ptr<const AvatarCache::Picture> AvatarCache::picture(const std::string& userId,
                                                                 const std::string& userName) {
    const std::string key = keyOf(userId, userName);
    {
        // The lock is let go before the drawing below, so a miss does not hold up requests for
        // other pictures.
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = byKey_.find(key); it != byKey_.end()) {
            // splice() moves the node to the front without copying it, so the iterator kept in
            // byKey_ stays valid.
            recent_.splice(recent_.begin(), recent_, it->second);
            return it->second->picture;
        }
    }
    // Two requests that miss the same key at once both draw it; the second one's copy is dropped.
    auto drawn = std::make_shared<Picture>();
    drawn->png = avatarPng(userId, userName);
    drawn->etag = entityTag(drawn->png);
    const size_t size = entryBytes(key, *drawn);
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = byKey_.find(key); it != byKey_.end()) {
        return it->second->picture;
    }
    // A picture larger than the whole budget is handed out without being kept; the loop below
    // would otherwise throw out everything, this one included.
    if (size > maxBytes_) {
        return drawn;
    }
    recent_.push_front(Entry{key, drawn});
    byKey_.emplace(key, recent_.begin());
    bytes_ += size;
    // The new entry stands at the front and fits the budget alone, so the loop ends before
    // reaching it. A caller still holding a dropped picture keeps it alive through its shared
    // pointer.
    while (bytes_ > maxBytes_) {
        const Entry& oldest = recent_.back();
        // The cost is worked out again from the same key and picture, so it equals what was added.
        // `oldest` refers into the list node, which is why pop_back() comes last.
        bytes_ -= entryBytes(oldest.key, *oldest.picture);
        byKey_.erase(oldest.key);
        recent_.pop_back();
    }
    return drawn;
}

size_t AvatarCache::bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

// Looks up without drawing: null means that the name is unknown or too old, or that its picture is
// no longer kept. A hit counts as a use of the picture but does not renew the name's age.
std::shared_ptr<const AvatarCache::Picture> AvatarCache::held(const std::string& userId) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto name = names_.find(userId);
    if (name == names_.end() || std::chrono::steady_clock::now() - name->second.readAt > kNameAge) {
        return nullptr;
    }
    const auto it = byKey_.find(keyOf(userId, name->second.userName));
    if (it == byKey_.end()) {
        return nullptr;
    }
    recent_.splice(recent_.begin(), recent_, it->second);
    return it->second->picture;
}

// Meant to be taken before a name is read and then passed to noteName() with that name. If it was
// 7 and a forgetName() made it 8 meanwhile, the note carrying 7 is dropped.
uint64_t AvatarCache::nameGeneration() {
    std::lock_guard<std::mutex> lock(mutex_);
    return nameGeneration_;
}

void AvatarCache::noteName(const std::string& userId, const std::string& userName, uint64_t generation) {
    // Names older than their age are of no use: past this many the stale ones are swept, and when
    // that is not enough (a flood of players within one age) all of them.
    constexpr size_t kMaxNames = 16384;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    // The number is shared by all ids, so forgetting one player also drops notes under way for
    // others. That costs only a missed shortcut in held().
    if (generation != nameGeneration_) {
        return;
    }
    if (names_.size() >= kMaxNames) {
        for (auto it = names_.begin(); it != names_.end();) {
            it = now - it->second.readAt > kNameAge ? names_.erase(it) : std::next(it);
        }
        if (names_.size() >= kMaxNames) {
            names_.clear();
        }
    }
    names_[userId] = Name{userName, now};
}

void AvatarCache::forgetName(const std::string& userId) {
    std::lock_guard<std::mutex> lock(mutex_);
    names_.erase(userId);
    // Raised even when the id had no entry, because a read of its old name may still be under way.
    // Pictures drawn under the old name stay until they are pushed out.
    ++nameGeneration_;
}

// Depends on nothing but its two arguments, which is what lets the cache key be made of them
// alone.
std::string avatarPng(const std::string& userId, const std::string& userName) {
    uint8_t bg[3];
    colourOf(userId, bg);
    const std::string text = initials(userId, userName);
    // Scanlines: a filter byte then RGB pixels.
    std::string raw(static_cast<size_t>(kSize) * (1 + 3 * kSize), '\0');
    // A row is 1 + 3 * 96 = 289 bytes. Its first byte keeps the 0 from the string's construction,
    // PNG's "no filter", so pixel x starts at offset 1 + 3 * x within the row.
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            char* p = &raw[static_cast<size_t>(y) * (1 + 3 * kSize) + 1 + 3 * x];
            p[0] = static_cast<char>(bg[0]);
            p[1] = static_cast<char>(bg[1]);
            p[2] = static_cast<char>(bg[2]);
        }
    }
    // A letter takes six dot columns, five drawn and one gap, and the last gap is not counted. Two
    // letters are (2 * 6 - 1) * 6 = 66 pixels wide, so `left` is 15 and `top` is 27. Three would
    // need 102 pixels and make `left` negative, putting writes outside their rows, so initials()
    // must not return more than two.
    const int textWidth = (static_cast<int>(text.size()) * 6 - 1) * kDot;
    const int left = (kSize - textWidth) / 2, top = (kSize - 7 * kDot) / 2;
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph& g = glyphOf(text[i]);
        for (int row = 0; row < 7; ++row) {
            for (int col = 0; col < 5; ++col) {
                // Column 0 is bit 4, hence the shift by 4 - col.
                if ((g.rows[row] >> (4 - col) & 1) == 0) {
                    continue;
                }
                for (int dy = 0; dy < kDot; ++dy) {
                    for (int dx = 0; dx < kDot; ++dx) {
                        // The second letter's first column starts at 15 + 6 * 6 = 51, and its last
                        // pixel is at 80, inside the 96.
                        const int x = left + (static_cast<int>(i) * 6 + col) * kDot + dx;
                        const int y = top + row * kDot + dy;
                        char* p = &raw[static_cast<size_t>(y) * (1 + 3 * kSize) + 1 + 3 * x];
                        p[0] = p[1] = p[2] = static_cast<char>(0xFF);
                    }
                }
            }
        }
    }
    const std::string packed = deflated(raw);

    // The length is given because the signature is eight raw bytes, not text.
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put32(header, kSize);
    put32(header, kSize);
    // The explicit length keeps the zero bytes, at which a plain literal would end. With the two
    // sizes the header comes to the 13 bytes IHDR must have.
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, deflate, no interlace
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    return png;
}

} // namespace vexbolt::server
