#pragma once

// Text atlases for skeletons: the page images and the regions packed in them.
//
// Atlases are the classic text atlas: per page a blank line, the image file
// name, the page properties (size, format, filter, repeat), then one block per
// region: its name, then indented "rotate", "xy", "size", "orig", "offset",
// "index" (or the newer "bounds" and "offsets"). A rotated region is stored in
// the page turned 90 degrees counter-clockwise; its "size" is the unrotated size.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One image region of an atlas page.
struct SkeletonAtlasRegion {
    std::string name;
    int page = 0;
    // Top-left corner in the page, pixels, y down.
    int x = 0;
    int y = 0;
    // Packed size, unrotated (in the page it covers height x width when rotated).
    int width = 0;
    int height = 0;
    bool rotated = false;
    // Size of the image before blank borders were stripped, and where the
    // packed part sits in it (from the bottom-left corner).
    int originalWidth = 0;
    int originalHeight = 0;
    int offsetX = 0;
    int offsetY = 0;
    int index = -1;
};

struct SkeletonAtlasPage {
    std::string file; // image file name as written in the atlas
    int width = 0;
    int height = 0;
};

// A parsed text atlas.
class SkeletonAtlasData {
public:
    // Parses atlas text. Returns nothing, after one log line naming `source`,
    // when the text is malformed (no page, a region before any page, a bad number).
    static std::optional<SkeletonAtlasData> parse(std::string_view text, std::string_view source);

    const std::vector<SkeletonAtlasPage>& pages() const { return pages_; }
    const std::vector<SkeletonAtlasRegion>& regions() const { return regions_; }
    // The region named `name`; null when none.
    const SkeletonAtlasRegion* findRegion(std::string_view name) const;

private:
    std::vector<SkeletonAtlasPage> pages_;
    std::vector<SkeletonAtlasRegion> regions_;
};

} // namespace engine
