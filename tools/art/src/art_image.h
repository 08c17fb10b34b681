#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace art {

// A straight-alpha RGBA picture, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    uint8_t* pixel(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* pixel(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Makes exactly the given font files visible to the SVG renderer (no system fonts), so that text art
// renders the same on every machine. Call once, before the first render.
bool useOnlyFonts(const std::vector<std::string>& fontFiles, std::string& error);

// Renders an SVG file at its own width/height times `scale`. False with `error` set on failure.
bool renderSvg(const std::string& path, double scale, Image& out, std::string& error);

// Writes a PNG; false with `error` set on failure.
bool writePng(const std::string& path, const Image& image, std::string& error);

// Reads a PNG into straight RGBA; false with `error` set on failure.
bool readPng(const std::string& path, Image& out, std::string& error);

// Copies `src` into `dst` with its top-left corner at (x, y); pixels falling outside are dropped.
void blit(const Image& src, Image& dst, int x, int y);

// Repeats the outermost pixels of the rectangle (x, y, w, h) of `dst` outwards by `pad` pixels, so that
// filtering at a frame's edge never samples a neighbour.
void extrude(Image& dst, int x, int y, int w, int h, int pad);

} // namespace art
