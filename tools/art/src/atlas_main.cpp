// Renders SVG frames and packs them into one plist atlas page, or renders one standalone picture.
//
//   art_atlas atlas --map atlases.txt --atlas NAME --svg-dir DIR --out DIR [--font FILE]...
//   art_atlas picture --svg FILE --png FILE [--font FILE]...
//
// The map file lists each atlas as a "[name]" line followed by its frame names, one a line ("#" starts a
// comment). A frame "bt_play.png" is drawn from "bt_play.svg" in the SVG folder.
#include "art_image.h"
#include "art_map.h"
#include "art_pack.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kPadding = 2;
constexpr int kMaxPage = 2048;

int fail(const std::string& message) {
    std::fprintf(stderr, "art_atlas: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return fail("usage: art_atlas atlas|picture ...");
    }
    const std::string mode = argv[1];
    std::string map, atlas, svgDir, outDir, svg, png;
    std::vector<std::string> fonts;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--map") {
            map = value;
        } else if (key == "--atlas") {
            atlas = value;
        } else if (key == "--svg-dir") {
            svgDir = value;
        } else if (key == "--out") {
            outDir = value;
        } else if (key == "--svg") {
            svg = value;
        } else if (key == "--png") {
            png = value;
        } else if (key == "--font") {
            fonts.push_back(value);
        } else {
            return fail("unknown option " + key);
        }
    }
    std::string error;
    if (!art::useOnlyFonts(fonts, error)) {
        return fail(error);
    }
    if (mode == "picture") {
        art::Image image;
        if (svg.empty() || png.empty()) {
            return fail("picture needs --svg and --png");
        }
        if (!art::renderSvg(svg, 1.0, image, error) || !art::writePng(png, image, error)) {
            return fail(error);
        }
        return 0;
    }
    if (mode != "atlas" || map.empty() || atlas.empty() || svgDir.empty() || outDir.empty()) {
        return fail("atlas needs --map, --atlas, --svg-dir and --out");
    }
    std::vector<std::string> names;
    if (!art::readAtlasMap(map, atlas, names, error)) {
        return fail(error);
    }
    if (names.empty()) {
        return fail(map + ": atlas " + atlas + " lists no frame");
    }
    std::vector<art::Image> images(names.size());
    std::vector<art::PackRect> rects(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if (!art::renderSvg(svgDir + "/" + art::svgNameForFrame(names[i]), 1.0, images[i], error)) {
            return fail(error);
        }
        rects[i].width = images[i].width;
        rects[i].height = images[i].height;
    }
    int pageW = 0, pageH = 0;
    if (!art::packRects(rects, kPadding, kMaxPage, pageW, pageH)) {
        return fail("the frames of " + atlas + " do not fit one " + std::to_string(kMaxPage) + " px page");
    }
    art::Image page;
    page.width = pageW;
    page.height = pageH;
    page.rgba.assign(static_cast<size_t>(pageW) * pageH * 4, 0);
    std::vector<art::AtlasFrame> frames;
    for (size_t i = 0; i < names.size(); ++i) {
        art::blit(images[i], page, rects[i].x, rects[i].y);
        art::extrude(page, rects[i].x, rects[i].y, rects[i].width, rects[i].height, kPadding / 2);
        frames.push_back({names[i], rects[i].x, rects[i].y, rects[i].width, rects[i].height});
    }
    const std::string texture = atlas + ".png";
    if (!art::writePng(outDir + "/" + texture, page, error) ||
        !art::writeAtlasPlist(outDir + "/" + atlas + ".plist", texture, frames, error)) {
        return fail(error);
    }
    return 0;
}
