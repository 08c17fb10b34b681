#pragma once

#include <string>
#include <vector>

#include "art_image.h"

namespace art {

// One rectangle to place on a page; x and y are filled in by `packRects`.
struct PackRect {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
};

// Places every rectangle on the smallest page (searched over power-of-two sides, at most maxSide
// square) that holds them all with `padding` pixels between any two rectangles, then trims the page
// to the frames' extent (sides rounded up to 4). Returns false when they do not fit.
bool packRects(std::vector<PackRect>& rects, int padding, int maxSide, int& pageWidth, int& pageHeight);

// A rectangle of a picture, pixels from its top-left corner.
struct TrimRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The part of `image` holding every pixel that is not fully transparent, grown by `margin`
// transparent pixels on each side (within the image), so that filtering at the trimmed edge samples
// what it sampled in the whole picture. A wholly transparent picture keeps its top-left pixel.
TrimRect visibleBounds(const Image& image, int margin);

// The pixels of `rect` (inside `image`) as a picture of their own.
Image crop(const Image& image, const TrimRect& rect);

// One frame of a plist atlas, in texture pixels.
struct AtlasFrame {
    std::string name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Writes the atlas description read by the engine's atlas loader.
bool writeAtlasPlist(const std::string& path, const std::string& textureFile,
                     const std::vector<AtlasFrame>& frames, std::string& error);

} // namespace art
