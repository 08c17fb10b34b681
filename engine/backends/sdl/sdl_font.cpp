/*
 * Measures text and turns single glyphs into trimmed coverage bitmaps through SDL_ttf. The loader
 * starts the library when needed, opens a plain face and hands it to a font object that owns it
 * from then on. Widths, line height and the check for a missing glyph use that plain face, while
 * outlined glyphs are drawn from further handles opened from the same path on first request. Both
 * the width cache and the outlined handles fill lazily without a lock, and even the const width
 * query writes, so threads sharing one font must take turns.
 */
#include "sdl/sdl_font.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>

#include "engine/log.h"
#include "platform.h"

namespace engine::sdl {
namespace {

class TtfFont final : public Font {
public:
    // Takes over `plain`; the path and size are kept so that withOutline can open the same face
    // again.
    TtfFont(std::string path, int pixelSize, TTF_Font* plain)
        : path_(std::move(path)), pixelSize_(pixelSize), plain_(plain) {}
    ~TtfFont() override {
        for (auto& [outline, font] : outlined_) {
            TTF_CloseFont(font);
        }
        TTF_CloseFont(plain_);
    }
    // A copy would close the same TTF_Font handles a second time.
    TtfFont(const TtfFont&) = delete;
    TtfFont& operator=(const TtfFont&) = delete;

    int lineHeight() const override { return TTF_FontLineSkip(plain_); }

    int textWidth(std::string_view utf8) const override {
        if (utf8.empty()) {
            return 0;
        }
        // Short texts (an enemy's letters, a score) are measured over and over; shaping one
        // costs more than the whole rest of making its label.
        const bool remembered = utf8.size() <= kRememberedLength;
        if (remembered) {
            if (auto it = widths_.find(utf8); it != widths_.end()) {
                return it->second;
            }
        }
        // SDL_ttf needs a terminated string, which a string_view does not promise. A failed
        // measurement counts as width 0 and is remembered like any other.
        std::string text(utf8);
        int w = 0, h = 0;
        const int width = TTF_SizeUTF8(plain_, text.c_str(), &w, &h) == 0 ? w : 0;
        if (remembered) {
            if (widths_.size() >= kRememberedTexts) {
                widths_.clear();
            }
            widths_.emplace(std::move(text), width);
        }
        return width;
    }

    bool renderGlyph(char32_t codepoint, int outline, GlyphBitmap& out) override {
        out = {};
        TTF_Font* font = withOutline(outline);
        // False means no glyph could be made; true with an empty `out` means the glyph exists but
        // shows nothing.
        if (font == nullptr || !TTF_GlyphIsProvided32(plain_, codepoint)) {
            return false;
        }
        // The glyph as SDL_ttf draws it in a line: a surface one line tall whose
        // left edge is the pen position (the outline pushes it `outline` up and left).
        SDL_Surface* rendered = TTF_RenderGlyph32_Blended(font, codepoint, SDL_Color{255, 255, 255, 255});
        if (rendered == nullptr) {
            return true; // nothing to draw (a space)
        }
        // RGBA32 puts the bytes in R, G, B, A order on either endianness, so alphaAt can read
        // alpha at offset 3.
        SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(rendered);
        if (surface == nullptr) {
            return false;
        }
        SDL_LockSurface(surface);
        auto alphaAt = [&](int x, int y) {
            return static_cast<const uint8_t*>(
                surface->pixels)[static_cast<size_t>(y) * surface->pitch + x * 4 + 3];
        };
        // Trimmed to the pixels that show.
        int x0 = surface->w, y0 = surface->h, x1 = -1, y1 = -1;
        for (int y = 0; y < surface->h; ++y) {
            for (int x = 0; x < surface->w; ++x) {
                if (alphaAt(x, y) != 0) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
            }
        }
        // The bounds start inverted (x1 = -1), so a fully transparent surface fails this test and
        // `out` stays empty. With visible columns 3 to 7 and outline 2, width is 5 and left is 1.
        if (x1 >= x0) {
            out.width = x1 - x0 + 1;
            out.height = y1 - y0 + 1;
            out.left = x0 - outline;
            out.top = y0 - outline;
            out.coverage.resize(static_cast<size_t>(out.width) * out.height);
            for (int y = 0; y < out.height; ++y) {
                for (int x = 0; x < out.width; ++x) {
                    out.coverage[static_cast<size_t>(y) * out.width + x] = alphaAt(x0 + x, y0 + y);
                }
            }
        }
        SDL_UnlockSurface(surface);
        SDL_FreeSurface(surface);
        return true;
    }

private:
    TTF_Font* withOutline(int outline) {
        if (outline <= 0) {
            return plain_;
        }
        auto it = outlined_.find(outline);
        if (it != outlined_.end()) {
            return it->second;
        }
        // The outline is a setting of the handle, so each width gets its own and the plain one
        // keeps its metrics. A failed open is not stored, so the next request tries again.
        TTF_Font* font = TTF_OpenFont(path_.c_str(), pixelSize_);
        if (font == nullptr) {
            logError("fonts: cannot open " + path_ + " again: " + TTF_GetError());
            return nullptr;
        }
        TTF_SetFontOutline(font, outline);
        outlined_.emplace(outline, font);
        return font;
    }

    std::string path_;
    int pixelSize_;
    TTF_Font* plain_;
    // Counted in UTF-8 bytes, not characters: eight two-byte letters just fit.
    static constexpr size_t kRememberedLength = 16;
    static constexpr size_t kRememberedTexts = 4096;
    // Widths of short texts, by text; emptied when full.
    struct TextHash {
        using is_transparent = void;
        // Together with equal_to<>, lets find() take a string_view without building a std::string.
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    mutable std::unordered_map<std::string, int, TextHash, std::equal_to<>> widths_;
    std::map<int, TTF_Font*> outlined_;
};

class TtfLoader final : public FontLoader {
public:
    std::unique_ptr<Font> open(const std::string& path, int pixelSize) override {
        // Later opens find the library running and skip the start.
        if (TTF_WasInit() == 0 && TTF_Init() != 0) {
            logError(std::string("fonts: cannot start the font library: ") + TTF_GetError());
            return nullptr;
        }
        TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
        if (font == nullptr) {
            logError("fonts: cannot open " + path + ": " + TTF_GetError());
            return nullptr;
        }
        return std::make_unique<TtfFont>(path, pixelSize, font);
    }
};

} // namespace

std::unique_ptr<FontLoader> makeFontLoader() {
    return std::make_unique<TtfLoader>();
}

} // namespace engine::sdl

namespace engine::platform {

std::unique_ptr<FontLoader> makeFontLoader() {
    return sdl::makeFontLoader();
}

} // namespace engine::platform
