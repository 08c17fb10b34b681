/*
 * Renders SVG files to pixels, reads and writes PNG files, and copies pixel blocks between images.
 * Image holds straight RGBA bytes while cairo works on premultiplied ARGB words, so renderSvg()
 * and readPng() end in fromCairo() and writePng() begins with toCairo(). Failures return false
 * with a message in error. useOnlyFonts() changes the process-wide font configuration, so it has
 * to run before the SVGs whose text depends on it.
 */
#include "art_image.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>

namespace art {

bool useOnlyFonts(const std::vector<std::string>& fontFiles, std::string& error) {
    // A fresh configuration knows no system fonts, so text can be drawn with nothing but the files
    // added here. It becomes current only after every file has loaded.
    FcConfig* config = FcConfigCreate();
    for (const std::string& file : fontFiles) {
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
    // Cairo may hold back drawing; the flush makes the pixel memory current before it is read.
    cairo_surface_flush(surface);
    out.width = cairo_image_surface_get_width(surface);
    out.height = cairo_image_surface_get_height(surface);
    out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
    // Rows may be padded, so they are found by the stride and not by width times 4.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < out.width; ++x) {
            const uint32_t p = row[x];
            const unsigned a = p >> 24;
            uint8_t* d = out.pixel(x, y);
            // Skipping a clear pixel avoids dividing by zero and leaves it at the 0,0,0,0 set by
            // assign().
            if (a == 0) {
                continue;
            }
            // Undoes the premultiplication with rounding: 64 at alpha 128 gives (16320 + 64) / 128
            // = 128. The cap keeps a colour larger than its alpha from overflowing the byte.
            auto un = [a](unsigned c) { return static_cast<uint8_t>(std::min(255u, (c * 255 + a / 2) / a)); };
            d[0] = un((p >> 16) & 0xff);
            d[1] = un((p >> 8) & 0xff);
            d[2] = un(p & 0xff);
            d[3] = static_cast<uint8_t>(a);
        }
    }
}

// The caller must destroy the returned surface.
cairo_surface_t* toCairo(const Image& image) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* s = image.pixel(x, y);
            const unsigned a = s[3];
            // Premultiplies with rounding: 128 at alpha 128 gives 16511 / 255 = 64. Precision is
            // lost at low alpha, as 200 at alpha 1 becomes 1 and reads back as 255.
            auto pm = [a](unsigned c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pm(s[0]) << 16) | (pm(s[1]) << 8) | pm(s[2]);
        }
    }
    // Tells cairo that the pixels were changed behind its back.
    cairo_surface_mark_dirty(surface);
    return surface;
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
    // Fails for an SVG whose size cannot be worked out in pixels, such as one given in
    // percentages.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w <= 0 || h <= 0) {
        error = path + ": the SVG needs a width and a height in pixels";
        g_object_unref(handle);
        return false;
    }
    // Rounds up so a partial pixel is kept: 10.5 gives 11. The small subtraction absorbs
    // floating-point noise, as 100 * 1.1 comes out just above 110 and would otherwise give 111.
    const int pw = static_cast<int>(std::ceil(w * scale - 1e-6));
    const int ph = static_cast<int>(std::ceil(h * scale - 1e-6));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(surface);
    // The viewport keeps the unrounded size, so the drawing is not stretched to fill the
    // rounded-up surface.
    RsvgRectangle viewport{0, 0, w * scale, h * scale};
    const bool ok = rsvg_handle_render_document(handle, cr, &viewport, &gerror);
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

bool writePng(const std::string& path, const Image& image, std::string& error) {
    cairo_surface_t* surface = toCairo(image);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

bool readPng(const std::string& path, Image& out, std::string& error) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // On failure cairo returns an error surface and not null, so the status is what tells, and the
    // surface is still destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        error = path + ": " + cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return false;
    }
    // fromCairo() reads 32-bit words with alpha, so other formats, such as that of a PNG without
    // alpha, are first painted onto an ARGB32 surface.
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

// Overwrites all four channels without blending, so clear source pixels erase what was there.
// Parts outside dst are skipped: at x = -2 the first two source columns are dropped.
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

// Repeats the border pixels of a rectangle outward by pad. With x = 10, w = 4 and pad = 2, column
// 10 is copied to 9 and 8, and column 13 to 14 and 15. Copies stop at the image edge, but the
// rectangle itself must lie inside dst.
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
    // Must follow the sideways pass: these rows include the columns just filled, which is how the
    // corners get their pixels.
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
