/*
 * Moves pictures between files and straight-alpha pixel buffers, and edits those buffers in place.
 * SVG rendering and PNG loading both end on a cairo surface that fromCairo converts, so the two
 * sources give the same pixel layout. Writing goes through libpng and encodes in memory before the
 * output file is opened. blit and extrude finish a page together: blit places a frame and extrude
 * then reads its placed edge pixels, so extrude has to run second. Font setup changes process-wide
 * state that later renders depend on.
 */
#include "art_image.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <fstream>

namespace art {

bool useOnlyFonts(const std::vector<std::string>& fontFiles, std::string& error) {
    // The new configuration starts empty and reads no system setup, so an empty list leaves the
    // renderer without fonts.
    FcConfig* config = FcConfigCreate();
    for (const std::string& file : fontFiles) {
        // One bad file rejects the whole list, and the current configuration stays as it was.
        if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()))) {
            error = "cannot load font " + file;
            FcConfigDestroy(config);
            return false;
        }
    }
    if (!FcConfigSetCurrent(config)) {
        error = "cannot install the font configuration";
        FcConfigDestroy(config);
        return false;
    }
    return true;
}

namespace {

// Cairo's ARGB32 is premultiplied, native-endian 32-bit words.
void fromCairo(cairo_surface_t* surface, Image& out) {
    // Pending drawing must reach memory before the pixel data is read directly.
    cairo_surface_flush(surface);
    out.width = cairo_image_surface_get_width(surface);
    out.height = cairo_image_surface_get_height(surface);
    out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
    // Cairo may pad its rows, so they are found by stride and not by width times 4.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < out.width; ++x) {
            const uint32_t p = row[x];
            const unsigned a = p >> 24;
            uint8_t* d = out.pixel(x, y);
            // Skipping keeps the zeros from assign and avoids a division by zero below.
            if (a == 0) {
                continue;
            }
            // Premultiplied colour is colour * a / 255, so this divides it back, adding a / 2 to
            // round to nearest. For c = 64 and a = 128, (16320 + 64) / 128 gives 128. The clamp
            // covers a c larger than a, whose result would not fit a byte.
            auto un = [a](unsigned c) { return static_cast<uint8_t>(std::min(255u, (c * 255 + a / 2) / a)); };
            d[0] = un((p >> 16) & 0xff);
            d[1] = un((p >> 8) & 0xff);
            d[2] = un(p & 0xff);
            d[3] = static_cast<uint8_t>(a);
        }
    }
}

} // namespace

bool renderSvg(const std::string& path, double scale, Image& out, std::string& error) {
    GError* gerror = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &gerror);
    if (!handle) {
        error = path + ": " + (gerror ? gerror->message : "cannot read");
        if (gerror) {
            g_error_free(gerror);
        }
        return false;
    }
    gdouble w = 0, h = 0;
    // A document whose size cannot be turned into pixels, such as one given in percentages, is
    // refused here.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w <= 0 || h <= 0) {
        error = path + ": the SVG needs a width and a height in pixels";
        g_object_unref(handle);
        return false;
    }
    // Rounding up keeps a fractional last column, while the 1e-6 absorbs floating-point noise:
    // 100.2 gives 101 pixels, but 100.0000001 gives 100.
    const int pw = static_cast<int>(std::ceil(w * scale - 1e-6));
    const int ph = static_cast<int>(std::ceil(h * scale - 1e-6));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(surface);
    // The viewport keeps the unrounded size, so the drawing is not stretched to fill the
    // rounded-up surface.
    RsvgRectangle viewport{0, 0, w * scale, h * scale};
    const bool ok = rsvg_handle_render_document(handle, cr, &viewport, &gerror);
    // The context and the handle are released before the result is checked, so both outcomes share
    // this cleanup; the surface is still needed by fromCairo.
    cairo_destroy(cr);
    g_object_unref(handle);
    if (!ok) {
        error = path + ": " + (gerror ? gerror->message : "cannot render");
        if (gerror) {
            g_error_free(gerror);
        }
        cairo_surface_destroy(surface);
        return false;
    }
    fromCairo(surface, out);
    cairo_surface_destroy(surface);
    return true;
}

namespace {

// Writes `image` through `png` (set up by encodePng) with colour type `type`, `filters` and
// `strategy`. On its own so that none of its values live across encodePng's setjmp.
void writeRows(png_structp png, png_infop info, const Image& image, int type, int filters, int strategy) {
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_set_compression_mem_level(png, 9);
    png_set_compression_strategy(png, strategy);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_write_info(png, info);
    // RGB copies the first three of a pixel's four bytes and drops alpha, so the caller must pick
    // it for opaque pictures alone.
    const int channels = type == PNG_COLOR_TYPE_RGB ? 3 : 4;
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * channels);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::copy_n(image.pixel(x, y), channels, &row[static_cast<size_t>(x) * channels]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
}

// One encoding of `image` as a PNG: colour type `type` (RGB when every pixel is opaque, else RGBA),
// deflate at its best level with `filters` and `strategy`. Empty when libpng fails.
std::string encodePng(const Image& image, int type, int filters, int strategy) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // One test covers both failures, since `info` is also null when `png` is.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    // libpng reports an error by jumping back here from the call it was in. The partial output is
    // dropped and the caller sees an empty string.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t size) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), size);
        },
        nullptr);
    writeRows(png, info, image, type, filters, strategy);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace

bool writePng(const std::string& path, const Image& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0) {
        error = path + ": an empty picture";
        return false;
    }
    // The same pixels, as few bytes as a few usual encodings give: a package crosses the network.
    // Fully transparent pixels hold no colour (see fromCairo), so they compress to runs.
    bool opaque = true;
    // Starts at the first alpha byte and steps a pixel at a time, stopping at the first value
    // below 255.
    for (size_t i = 3; i < image.rgba.size() && opaque; i += 4) {
        opaque = image.rgba[i] == 255;
    }
    const int type = opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
    std::string best;
    // Two filter choices times two strategies make four attempts. A failed one is skipped, and on
    // equal sizes the earlier one stays.
    for (const int filters : {PNG_ALL_FILTERS, PNG_FILTER_NONE}) {
        for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED}) {
            std::string encoded = encodePng(image, type, filters, strategy);
            if (!encoded.empty() && (best.empty() || encoded.size() < best.size())) {
                best = std::move(encoded);
            }
        }
    }
    if (best.empty()) {
        error = path + ": cannot encode the PNG";
        return false;
    }
    // Opened after encoding has succeeded, so an encoding failure leaves an existing file
    // untouched.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(best.data(), static_cast<std::streamsize>(best.size()));
    out.close();
    // A failed open, write or close leaves the stream in a failed state, so this one check covers
    // all three.
    if (!out) {
        error = path + ": cannot write";
        return false;
    }
    return true;
}

bool readPng(const std::string& path, Image& out, std::string& error) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // Cairo returns an error surface instead of null, so the status has to be asked for, and the
    // surface is destroyed even then.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        error = path + ": " + cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return false;
    }
    // An opaque PNG, for instance, loads as RGB24, whose top byte is undefined, yet fromCairo
    // reads alpha from there. Painting onto an ARGB32 surface gives those pixels alpha 255.
    if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        cairo_surface_t* argb =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface),
                                       cairo_image_surface_get_height(surface));
        cairo_t* cr = cairo_create(argb);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        surface = argb;
    }
    fromCairo(surface, out);
    cairo_surface_destroy(surface);
    return true;
}

// Overwrites all four channels without blending, so transparent source pixels also replace what
// was there. With x = -2, source columns 0 and 1 are dropped and column 2 lands in column 0.
void blit(const Image& src, Image& dst, int x, int y) {
    for (int sy = 0; sy < src.height; ++sy) {
        const int dy = y + sy;
        if (dy < 0 || dy >= dst.height) {
            continue;
        }
        for (int sx = 0; sx < src.width; ++sx) {
            const int dx = x + sx;
            if (dx < 0 || dx >= dst.width) {
                continue;
            }
            std::copy_n(src.pixel(sx, sy), 4, dst.pixel(dx, dy));
        }
    }
}

// The rectangle must be non-empty and inside `dst`, because its edge pixels are read unchecked;
// the copies outside it are clipped. With x = 10, w = 4 and pad = 2, columns 8 and 9 repeat column
// 10, and columns 14 and 15 repeat column 13. The band is overwritten, so neighbours that both
// extrude need a gap of at least twice `pad`.
void extrude(Image& dst, int x, int y, int w, int h, int pad) {
    for (int i = 1; i <= pad; ++i) {
        for (int yy = y; yy < y + h; ++yy) {
            if (x - i >= 0) {
                std::copy_n(dst.pixel(x, yy), 4, dst.pixel(x - i, yy));
            }
            if (x + w - 1 + i < dst.width) {
                std::copy_n(dst.pixel(x + w - 1, yy), 4, dst.pixel(x + w - 1 + i, yy));
            }
        }
    }
    // Runs after the side columns are filled and spans them too, which gives the corners their
    // colour.
    for (int i = 1; i <= pad; ++i) {
        for (int xx = std::max(0, x - pad); xx < std::min(dst.width, x + w + pad); ++xx) {
            if (y - i >= 0) {
                std::copy_n(dst.pixel(xx, y), 4, dst.pixel(xx, y - i));
            }
            if (y + h - 1 + i < dst.height) {
                std::copy_n(dst.pixel(xx, y + h - 1), 4, dst.pixel(xx, y + h - 1 + i));
            }
        }
    }
}

} // namespace art
