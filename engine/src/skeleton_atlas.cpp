// The text atlas reader (see skeleton_atlas.h for the format).
#include "engine/skeleton_atlas.h"
#include "engine/log.h"

#include <charconv>
#include <string>

namespace engine {
namespace {

// Carriage returns count as blanks here, so a file with Windows line ends parses the same as one
// without. A string of nothing but blanks comes back empty, which parse() relies on to recognise a
// separator line.
std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) {
        ++b;
    }
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) {
        --e;
    }
    return s.substr(b, e - b);
}

// Reads exactly `count` comma-separated integers.
bool parseInts(std::string_view text, int* out, int count) {
    // Each round takes the text up to the next comma, so "2, 4" with count 2 gives 2 and then 4.
    for (int i = 0; i < count; ++i) {
        size_t comma = text.find(',');
        std::string_view part = trim(text.substr(0, comma));
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out[i]);
        // from_chars stops at the first character that is not part of the number, so the end check
        // is what refuses "12px". Values too large for an int are refused through ec.
        if (ec != std::errc() || end != part.data() + part.size() || part.empty()) {
            return false;
        }
        // A comma must follow each number but the last, and must not follow the last. Both "1" and
        // "1,2,3" therefore fail when count is 2.
        if (i + 1 < count) {
            if (comma == std::string_view::npos) {
                return false;
            }
            text = text.substr(comma + 1);
        } else if (comma != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

} // namespace

// Works in two stages. The loop classifies each line as blank, name or property and fills the page
// or region opened last; the checks after it run once all values are known, since a region's
// properties may come in any order. A returned atlas has at least one page, pages of positive size
// and regions that lie inside their page. SkeletonJsonReader::attachment() divides by the page
// size without a test and depends on this.
std::optional<SkeletonAtlasData> SkeletonAtlasData::parse(std::string_view text, std::string_view source) {
    SkeletonAtlasData atlas;
    // True at the start and after a blank line: the next name then opens a page, not a region.
    bool expectPage = true;
    bool inRegion = false;
    int lineNumber = 0;
    auto fail = [&](std::string_view why) {
        logWarning("atlas " + std::string(source) + ": line " + std::to_string(lineNumber) + ": " +
                   std::string(why));
        return std::nullopt;
    };

    // The bound is <= because pos becomes end + 1: text without a final newline ends the loop at
    // size + 1, while text with one gets a last, empty line that does no harm.
    for (size_t pos = 0; pos <= text.size();) {
        size_t newline = text.find('\n', pos);
        size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::string_view line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNumber;
        if (line.empty()) {
            expectPage = true;
            continue;
        }
        // A colon is what tells a property from a name, so a page or region name cannot contain
        // one.
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            if (expectPage) {
                atlas.pages_.push_back({std::string(line), 0, 0});
                expectPage = false;
                // Without this reset, the new page's own properties would be applied to the last
                // region of the page before it.
                inRegion = false;
            } else {
                if (atlas.pages_.empty()) {
                    return fail("region before any page");
                }
                SkeletonAtlasRegion region;
                region.name = std::string(line);
                region.page = static_cast<int>(atlas.pages_.size()) - 1;
                atlas.regions_.push_back(std::move(region));
                inRegion = true;
            }
            continue;
        }
        // After a blank line a property has no owner until a page name appears, so it is refused,
        // not added to the previous page.
        if (atlas.pages_.empty() || expectPage) {
            return fail("property outside a page");
        }
        std::string_view key = trim(line.substr(0, colon));
        std::string_view value = trim(line.substr(colon + 1));
        if (!inRegion) {
            SkeletonAtlasPage& page = atlas.pages_.back();
            if (key == "size") {
                int v[2];
                if (!parseInts(value, v, 2) || v[0] <= 0 || v[1] <= 0) {
                    return fail("bad page size");
                }
                page.width = v[0];
                page.height = v[1];
            }
            // format, filter, repeat and pma describe the texture, not the layout.
            continue;
        }
        SkeletonAtlasRegion& r = atlas.regions_.back();
        int v[4];
        bool ok = true;
        if (key == "rotate") {
            // Other angles, such as 180, are refused because the texture coordinates are worked
            // out for just the upright and the quarter-turned layout.
            r.rotated = value == "true" || value == "90";
            ok = r.rotated || value == "false" || value == "0";
        } else if (key == "xy") {
            ok = parseInts(value, v, 2);
            r.x = v[0];
            r.y = v[1];
        } else if (key == "size") {
            ok = parseInts(value, v, 2);
            r.width = v[0];
            r.height = v[1];
        } else if (key == "bounds") {
            ok = parseInts(value, v, 4);
            r.x = v[0];
            r.y = v[1];
            r.width = v[2];
            r.height = v[3];
        } else if (key == "orig") {
            ok = parseInts(value, v, 2);
            r.originalWidth = v[0];
            r.originalHeight = v[1];
        } else if (key == "offset") {
            ok = parseInts(value, v, 2);
            r.offsetX = v[0];
            r.offsetY = v[1];
        } else if (key == "offsets") {
            ok = parseInts(value, v, 4);
            r.offsetX = v[0];
            r.offsetY = v[1];
            r.originalWidth = v[2];
            r.originalHeight = v[3];
        } else if (key == "index") {
            ok = parseInts(value, v, 1);
            r.index = v[0];
        }
        // Unknown keys leave ok true and are passed over; a known key with a malformed value
        // rejects the whole atlas.
        if (!ok) {
            return fail("bad value for " + std::string(key));
        }
    }

    if (atlas.pages_.empty()) {
        return fail("no page");
    }
    for (const SkeletonAtlasPage& page : atlas.pages_) {
        if (page.width <= 0 || page.height <= 0) {
            lineNumber = 0;
            return fail("page " + page.file + " has no size");
        }
    }
    for (SkeletonAtlasRegion& r : atlas.regions_) {
        // No original size was given, so the image is taken as untrimmed and its full size equals
        // the packed size.
        if (r.originalWidth == 0 && r.originalHeight == 0) {
            r.originalWidth = r.width;
            r.originalHeight = r.height;
        }
        const SkeletonAtlasPage& page = atlas.pages_[static_cast<size_t>(r.page)];
        // width and height describe the upright image. A rotated region of 30 by 50 covers 50 by
        // 30 on the page, so on a page 100 wide its x may be at most 50.
        int pageW = r.rotated ? r.height : r.width;
        int pageH = r.rotated ? r.width : r.height;
        // Subtractions, not sums: x + w of large values would overflow and pass.
        if (r.width <= 0 || r.height <= 0 || r.x < 0 || r.y < 0 || r.x > page.width || r.y > page.height ||
            pageW > page.width - r.x || pageH > page.height - r.y) {
            lineNumber = 0;
            return fail("region " + r.name + " lies outside its page");
        }
    }
    return atlas;
}

// The result points into regions_, so it is good only while this atlas lives and its list is
// unchanged. With duplicate names the first one wins.
const SkeletonAtlasRegion* SkeletonAtlasData::findRegion(std::string_view name) const {
    for (const SkeletonAtlasRegion& r : regions_) {
        if (r.name == name) {
            return &r;
        }
    }
    return nullptr;
}

} // namespace engine
