#include "engine/label.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <map>
#include <tuple>

#include "engine/files.h"
#include "engine/log.h"

namespace engine {
namespace {

constexpr const char* kSystemFontName = "fonts/LiberationSans-Regular.ttf";
constexpr const char* kInstalledSystemFont =
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// Open fonts by file, point size and outline width; kept for the process's life.
TTF_Font* openFont(const std::string& path, int size, int outline) {
    static bool ready = false;
    if (!ready) {
        if (TTF_Init() != 0) {
            logError(std::string("label: cannot start the font library: ") + TTF_GetError());
            return nullptr;
        }
        ready = true;
    }
    static std::map<std::tuple<std::string, int, int>, TTF_Font*> fonts;
    auto key = std::make_tuple(path, size, outline);
    auto it = fonts.find(key);
    if (it != fonts.end()) {
        return it->second;
    }
    TTF_Font* font = TTF_OpenFont(path.c_str(), size);
    if (font == nullptr) {
        logError("label: cannot open font " + path + ": " + TTF_GetError());
        return nullptr;
    }
    TTF_SetFontOutline(font, outline);
    fonts.emplace(key, font);
    return font;
}

int pointSize(float size) {
    return std::max(1, static_cast<int>(std::lround(size)));
}

int textWidth(TTF_Font* font, const std::string& text) {
    int w = 0, h = 0;
    if (text.empty() || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) {
        return 0;
    }
    return w;
}

// Length in bytes of the UTF-8 sequence starting with `lead`.
size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead >> 5) == 0x6) {
        return 2;
    }
    if ((lead >> 4) == 0xE) {
        return 3;
    }
    if ((lead >> 3) == 0x1E) {
        return 4;
    }
    return 1;
}

// Greedy word wrap of one paragraph (no '\n') into lines no wider than `width`.
void wrapParagraph(TTF_Font* font, const std::string& text, int width, std::vector<std::string>& out) {
    if (width <= 0 || textWidth(font, text) <= width) {
        out.push_back(text);
        return;
    }
    std::string line;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t space = text.find(' ', pos);
        std::string word = text.substr(pos, space == std::string::npos ? std::string::npos : space - pos);
        pos = space == std::string::npos ? text.size() : space + 1;
        std::string candidate = line.empty() ? word : line + " " + word;
        if (textWidth(font, candidate) <= width) {
            line = std::move(candidate);
            continue;
        }
        if (!line.empty()) {
            out.push_back(line);
            line.clear();
        }
        // A word wider than the line breaks between characters.
        while (textWidth(font, word) > width) {
            size_t cut = 0;
            while (cut < word.size()) {
                size_t next = cut + utf8Length(static_cast<unsigned char>(word[cut]));
                if (cut > 0 && textWidth(font, word.substr(0, next)) > width) {
                    break;
                }
                cut = next;
            }
            out.push_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        line = word;
    }
    out.push_back(line);
}

int glowRadius(float fontSize) {
    return std::max(2, pointSize(fontSize) / 8);
}

} // namespace

std::string Label::systemFontPath() {
    std::string shipped = Files::instance().fullPathForFilename(kSystemFontName);
    return shipped.empty() ? std::string(kInstalledSystemFont) : shipped;
}

Label* Label::createWithTTF(std::string_view text, std::string_view fontFile, float fontSize, float wrapWidth,
                            TextAlign align) {
    Label* label = new Label();
    return createWithInit(label, label->initWithTTF(text, fontFile, fontSize, wrapWidth, align));
}

Label* Label::createWithSystemFont(std::string_view text, float fontSize) {
    return createWithTTF(text, systemFontPath(), fontSize);
}

bool Label::initWithTTF(std::string_view text, std::string_view fontFile, float fontSize, float wrapWidth,
                        TextAlign align) {
    setAnchorPoint({0.5f, 0.5f});
    text_ = text;
    wrapWidth_ = wrapWidth < 0 ? 0 : wrapWidth;
    align_ = align;
    return setFont(fontFile, fontSize);
}

bool Label::setFont(std::string_view fontFile, float fontSize) {
    std::string path = Files::instance().fullPathForFilename(fontFile);
    if (path.empty()) {
        logError("label: no font file " + std::string(fontFile));
        return false;
    }
    if (openFont(path, pointSize(fontSize), 0) == nullptr) {
        return false;
    }
    if (path == fontPath_ && fontSize == fontSize_) {
        return true;
    }
    fontPath_ = path;
    fontSize_ = fontSize;
    relayout();
    return true;
}

void Label::setString(std::string_view text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    relayout();
}

void Label::setTextColor(Color4B color) {
    if (!(color == textColor_)) {
        textColor_ = color;
        textureDirty_ = true;
    }
}

void Label::enableOutline(Color4B color, int width) {
    width = std::max(0, width);
    if (color == outlineColor_ && width == outlineWidth_) {
        return;
    }
    outlineColor_ = color;
    outlineWidth_ = width;
    relayout();
}

void Label::enableGlow(Color4B color) {
    if (glow_ && color == glowColor_) {
        return;
    }
    glow_ = true;
    glowColor_ = color;
    relayout();
}

void Label::disableGlow() {
    if (glow_) {
        glow_ = false;
        relayout();
    }
}

void Label::setAlignment(TextAlign align) {
    if (align != align_) {
        align_ = align;
        textureDirty_ = true;
    }
}

void Label::setWrapWidth(float width) {
    width = width < 0 ? 0 : width;
    if (width != wrapWidth_) {
        wrapWidth_ = width;
        relayout();
    }
}

int Label::padding() const {
    return std::max(outlineWidth_, glow_ ? glowRadius(fontSize_) : 0);
}

void Label::relayout() {
    textureDirty_ = true;
    lines_.clear();
    lineWidths_.clear();
    TTF_Font* font = openFont(fontPath_, pointSize(fontSize_), 0);
    if (font == nullptr) {
        setContentSize({});
        return;
    }
    lineHeight_ = static_cast<float>(TTF_FontLineSkip(font));
    int pad = padding();
    int wrap = wrapWidth_ > 0 ? std::max(1, static_cast<int>(wrapWidth_) - 2 * pad) : 0;
    if (!text_.empty()) {
        size_t start = 0;
        while (true) {
            size_t newline = text_.find('\n', start);
            std::string paragraph =
                text_.substr(start, newline == std::string::npos ? newline : newline - start);
            wrapParagraph(font, paragraph, wrap, lines_);
            if (newline == std::string::npos) {
                break;
            }
            start = newline + 1;
        }
    }
    float widest = 0;
    for (const std::string& line : lines_) {
        lineWidths_.push_back(static_cast<float>(textWidth(font, line)));
        widest = std::max(widest, lineWidths_.back());
    }
    if (lines_.empty()) {
        setContentSize({});
        return;
    }
    float width = wrapWidth_ > 0 ? std::ceil(wrapWidth_) : widest + 2 * pad;
    setContentSize({width, lineHeight_ * static_cast<float>(lines_.size()) + 2 * pad});
}

void Label::renderTexture() {
    textureDirty_ = false;
    Size size = getContentSize();
    int w = static_cast<int>(std::ceil(size.width)), h = static_cast<int>(std::ceil(size.height));
    TTF_Font* font = openFont(fontPath_, pointSize(fontSize_), 0);
    if (font == nullptr || w <= 0 || h <= 0) {
        texture_.reset();
        return;
    }
    SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (canvas == nullptr) {
        return;
    }
    SDL_FillRect(canvas, nullptr, 0);
    int pad = padding();
    // Layers back to front: glow, outline, fill. The canvas holds premultiplied
    // colour while compositing (SDL's blend over a transparent canvas), undone below.
    struct Layer {
        int outline;
        Color4B color;
    };
    std::vector<Layer> layers;
    if (glow_) {
        layers.push_back({glowRadius(fontSize_), glowColor_});
    }
    if (outlineWidth_ > 0) {
        layers.push_back({outlineWidth_, outlineColor_});
    }
    layers.push_back({0, textColor_});
    for (const Layer& layer : layers) {
        TTF_Font* layerFont =
            layer.outline > 0 ? openFont(fontPath_, pointSize(fontSize_), layer.outline) : font;
        if (layerFont == nullptr) {
            continue;
        }
        SDL_Color color{layer.color.r, layer.color.g, layer.color.b, 255};
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].empty()) {
                continue;
            }
            SDL_Surface* glyphs = TTF_RenderUTF8_Blended(layerFont, lines_[i].c_str(), color);
            if (glyphs == nullptr) {
                continue;
            }
            float lineWidth = lineWidths_[i];
            float x = static_cast<float>(pad);
            if (align_ == TextAlign::Center) {
                x = (static_cast<float>(w) - lineWidth) / 2;
            } else if (align_ == TextAlign::Right) {
                x = static_cast<float>(w - pad) - lineWidth;
            }
            SDL_Rect at{static_cast<int>(std::lround(x)) - layer.outline,
                        pad + static_cast<int>(i * lineHeight_) - layer.outline, glyphs->w, glyphs->h};
            SDL_SetSurfaceBlendMode(glyphs, SDL_BLENDMODE_BLEND);
            SDL_SetSurfaceAlphaMod(glyphs, layer.color.a);
            SDL_BlitSurface(glyphs, nullptr, canvas, &at);
            SDL_FreeSurface(glyphs);
        }
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    SDL_LockSurface(canvas);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row =
            static_cast<const uint8_t*>(canvas->pixels) + static_cast<size_t>(y) * canvas->pitch;
        uint8_t* outRow = pixels.data() + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = row + x * 4;
            uint8_t* q = outRow + x * 4;
            uint8_t a = p[3];
            q[3] = a;
            for (int c = 0; c < 3; ++c) {
                q[c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255, p[c] * 255 / a));
            }
        }
    }
    SDL_UnlockSurface(canvas);
    SDL_FreeSurface(canvas);
    if (texture_) {
        texture_->update(w, h, std::move(pixels));
    } else {
        texture_ = Texture::create(w, h, std::move(pixels));
    }
    ++renderCount_;
}

void Label::draw(Renderer& renderer, const DrawState& state) {
    if (textureDirty_) {
        renderTexture();
    }
    if (texture_) {
        Size size = getContentSize();
        renderer.drawQuad(
            texture_.get(), {0, 0, texture_->size().width, texture_->size().height},
            {0, size.height - texture_->size().height, texture_->size().width, texture_->size().height},
            state);
    }
}

} // namespace engine
