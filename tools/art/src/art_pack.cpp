/*
 * Lays out rectangles on an atlas page, describes the result as a plist, and trims pictures to
 * what shows. Packing tries candidate pages from the smallest area up, starting with a fresh free
 * list for each, and stops at the first that takes all the rectangles. Positions go back into the
 * caller's list in its own order, so an index still matches its picture. For trimming,
 * visibleBounds finds the rectangle that crop then copies out.
 */
#include "art_pack.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <numeric>

#include "codec/Markup.h"

namespace art {

namespace {

// The right and bottom edges are exclusive, and a rectangle contains its equal, which the pruning
// in `place` has to allow for.
struct Rect {
    int x, y, w, h;
    bool contains(const Rect& o) const {
        return o.x >= x && o.y >= y && o.x + o.w <= x + w && o.y + o.h <= y + h;
    }
};

// MaxRects with the best-short-side-fit rule: keeps every maximal free rectangle and puts each new rectangle
// where it leaves the least leftover on its shorter side.
class MaxRects {
public:
    MaxRects(int w, int h) { free_.push_back({0, 0, w, h}); }

    // Scores each free rectangle that is large enough and takes the top-left corner of the best,
    // without rotating. A 40x45 request in a 100x50 space leaves 60 and 5, so it scores 5, and the
    // 60 matters just for breaking ties.
    bool insert(int w, int h, int& outX, int& outY) {
        int bestShort = INT_MAX, bestLong = INT_MAX;
        Rect best{0, 0, 0, 0};
        for (const Rect& f : free_) {
            if (f.w >= w && f.h >= h) {
                const int dx = f.w - w, dy = f.h - h;
                const int s = std::min(dx, dy), l = std::max(dx, dy);
                if (s < bestShort || (s == bestShort && l < bestLong)) {
                    bestShort = s;
                    bestLong = l;
                    best = {f.x, f.y, w, h};
                }
            }
        }
        // No free rectangle was large enough; the free list is unchanged.
        if (bestShort == INT_MAX) {
            return false;
        }
        place(best);
        outX = best.x;
        outY = best.y;
        return true;
    }

private:
    // Replaces each free rectangle that `used` overlaps with up to four strips around it. Strips
    // keep the full height or width of the old rectangle, so they may overlap one another. Placing
    // 40x30 in the corner of a free 100x100 leaves 60x100 on the right and 100x70 below.
    void place(const Rect& used) {
        std::vector<Rect> next;
        for (const Rect& f : free_) {
            // Rectangles that merely share an edge do not overlap, so the free one is kept whole.
            if (used.x >= f.x + f.w || used.x + used.w <= f.x || used.y >= f.y + f.h ||
                used.y + used.h <= f.y) {
                next.push_back(f);
                continue;
            }
            if (used.x > f.x) {
                next.push_back({f.x, f.y, used.x - f.x, f.h});
            }
            if (used.x + used.w < f.x + f.w) {
                next.push_back({used.x + used.w, f.y, f.x + f.w - used.x - used.w, f.h});
            }
            if (used.y > f.y) {
                next.push_back({f.x, f.y, f.w, used.y - f.y});
            }
            if (used.y + used.h < f.y + f.h) {
                next.push_back({f.x, used.y + used.h, f.w, f.y + f.h - used.y - used.h});
            }
        }
        free_.clear();
        for (size_t i = 0; i < next.size(); ++i) {
            bool inside = false;
            for (size_t j = 0; j < next.size() && !inside; ++j) {
                // Drops a rectangle that lies inside another, as it offers no extra room. Two
                // equal ones contain each other, so the index test keeps the first; without it
                // both would vanish and their space would be lost.
                if (i != j && next[j].contains(next[i]) && !(next[i].contains(next[j]) && j > i)) {
                    inside = true;
                }
            }
            if (!inside) {
                free_.push_back(next[i]);
            }
        }
    }

    std::vector<Rect> free_;
};

bool tryPage(std::vector<PackRect>& rects, const std::vector<size_t>& order, int padding, int w, int h) {
    // Each rectangle grows by the padding on its right and bottom; the page grows the same way so that the
    // last column and row still fit flush against the edge.
    MaxRects bins(w + padding, h + padding);
    for (size_t i : order) {
        int x = 0, y = 0;
        // With padding 2, a 16-wide page becomes 18, and two 7-wide frames take 9 each: they land
        // at x = 0 and x = 9, and the second ends exactly at 16.
        if (!bins.insert(rects[i].width + padding, rects[i].height + padding, x, y)) {
            return false;
        }
        // Positions are written as the attempt goes on, so a page that fails leaves some behind;
        // the next attempt that succeeds overwrites them all.
        rects[i].x = x;
        rects[i].y = y;
    }
    return true;
}

} // namespace

// When this returns false, x and y in `rects` are not meaningful and the page size is left unset.
// An empty list succeeds with a 4x4 page if maxSide is at least 16.
bool packRects(std::vector<PackRect>& rects, int padding, int maxSide, int& pageWidth, int& pageHeight) {
    long long area = 0;
    int widest = 1, tallest = 1;
    for (const PackRect& r : rects) {
        area += static_cast<long long>(r.width + padding) * (r.height + padding);
        widest = std::max(widest, r.width);
        tallest = std::max(tallest, r.height);
    }
    std::vector<size_t> order(rects.size());
    std::iota(order.begin(), order.end(), 0);
    // Longest side first, while the free areas are still large. Sorting indexes leaves `rects` in
    // the caller's order, and the stable sort makes equal sizes pack the same way each time.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::max(rects[a].width, rects[a].height) > std::max(rects[b].width, rects[b].height);
    });
    std::vector<std::pair<int, int>> sizes;
    for (int w = 16; w <= maxSide; w *= 2) {
        for (int h = 16; h <= maxSide; h *= 2) {
            if (w >= widest && h >= tallest && static_cast<long long>(w) * h >= area) {
                sizes.push_back({w, h});
            }
        }
    }
    // Smallest area first, then the squarer shape: 64x64 comes before 32x128, though both hold
    // 4096 pixels.
    std::stable_sort(sizes.begin(), sizes.end(), [](auto a, auto b) {
        const long long aa = static_cast<long long>(a.first) * a.second;
        const long long bb = static_cast<long long>(b.first) * b.second;
        return aa != bb ? aa < bb : std::abs(a.first - a.second) < std::abs(b.first - b.second);
    });
    for (auto [w, h] : sizes) {
        if (tryPage(rects, order, padding, w, h)) {
            // The page ends where its frames end (sides rounded up to 4 pixels): the
            // renderer needs no power-of-two sides, and empty rows cost memory all game long.
            int usedW = 1, usedH = 1;
            for (const PackRect& r : rects) {
                usedW = std::max(usedW, r.x + r.width);
                usedH = std::max(usedH, r.y + r.height);
            }
            // Rounds up to a multiple of 4, so a used width of 37 gives 40.
            pageWidth = std::min(w, (usedW + 3) / 4 * 4);
            pageHeight = std::min(h, (usedH + 3) / 4 * 4);
            return true;
        }
    }
    return false;
}

bool writeAtlasPlist(const std::string& path, const std::string& textureFile,
                     const std::vector<AtlasFrame>& frames, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    out << "  <key>texture</key>\n  <string>" << vexbolt::escapeMarkup(textureFile) << "</string>\n";
    out << "  <key>frames</key>\n  <dict>\n";
    // Names are escaped because a character such as & or < would break the XML.
    for (const AtlasFrame& f : frames) {
        out << "    <key>" << vexbolt::escapeMarkup(f.name) << "</key>\n    <dict>"
            << "<key>x</key><integer>" << f.x << "</integer>"
            << "<key>y</key><integer>" << f.y << "</integer>"
            << "<key>w</key><integer>" << f.width << "</integer>"
            << "<key>h</key><integer>" << f.height << "</integer></dict>\n";
    }
    out << "  </dict>\n</dict>\n</plist>\n";
    out.close();
    // Checked after closing, so that a write error which shows up when buffered data is flushed is
    // caught too.
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

TrimRect visibleBounds(const Image& image, int margin) {
    // The bounds start inside out, so the first visible pixel sets all four, and x1 stays -1 if
    // there is none.
    int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.pixel(x, y)[3] != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0) {
        // The minimum keeps the rectangle inside a picture that has no width or height.
        return {0, 0, std::min(1, image.width), std::min(1, image.height)};
    }
    // Clamped to the picture, with x1 and y1 inclusive, hence the + 1 below. In an 8x6 picture
    // with one visible pixel at (7, 3) and margin 1, x runs from 6 to 7 and y from 2 to 4, giving
    // {6, 2, 2, 3}.
    x0 = std::max(0, x0 - margin);
    y0 = std::max(0, y0 - margin);
    x1 = std::min(image.width - 1, x1 + margin);
    y1 = std::min(image.height - 1, y1 + margin);
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

Image crop(const Image& image, const TrimRect& rect) {
    Image out;
    out.width = rect.width;
    out.height = rect.height;
    out.rgba.resize(static_cast<size_t>(rect.width) * rect.height * 4);
    for (int y = 0; y < rect.height; ++y) {
        // `rect` is not clipped, so it must be non-empty and lie within the picture. Source rows
        // advance by the picture's width, while the copy is packed at the rectangle's width.
        const uint8_t* from = image.pixel(rect.x, rect.y + y);
        std::copy(from, from + static_cast<size_t>(rect.width) * 4,
                  out.rgba.begin() + static_cast<ptrdiff_t>(y) * rect.width * 4);
    }
    return out;
}

} // namespace art
