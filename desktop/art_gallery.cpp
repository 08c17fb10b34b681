/*
 * Builds a scene that steps through pages of art on a fixed clock and starts over after the last
 * one. init() sets the search paths and runs the page-adding methods, which all go through
 * newPage(), so pages_ and the page view grow in step and one index serves both. Start times are
 * added up once the list is complete. From then on update() turns elapsed time into a page and, on
 * skeleton pages, into the animation each Cycler plays. Atlases load first because later pages
 * take frames from them.
 */
#include "art_gallery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/atlas.h"
#include "engine/files.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/nine_slice.h"
#include "engine/page_view.h"
#include "engine/skeleton.h"
#include "engine/sprite.h"
#include "screens/ScreenKit.h"

namespace vexbolt::desktop {
namespace {

using namespace engine;

// How long each still page stays up, and how long each skeleton animation plays before the next.
constexpr float kPageSeconds = 2.0f;
// A skeleton page lasts this long times the largest animation count on it, so five animations give
// 10 seconds.
constexpr float kAnimationSeconds = 2.0f;
constexpr float kHeaderHeight = 64.0f;
constexpr float kMargin = 12.0f;
constexpr float kCaptionSize = 15.0f;
constexpr Color4B kPageColor{28, 30, 40, 255};
constexpr Color4B kCellColor{66, 70, 88, 255};
constexpr Color4B kTitleColor{255, 228, 120, 255};
constexpr Color4B kCaptionColor{225, 228, 240, 255};

// The atlases in the order the game loads them; the first ships in the resource root.
const char* const kAtlases[] = {"vexbolt_texture_0.plist", "vexbolt_texture_1.plist",
                                "vexbolt_texture_2.plist", "vexbolt_texture_3.plist", "effect.plist"};

// Frames the screens stretch as nine-slice images, with the sizes they are stretched to here.
struct StretchSpec {
    const char* frame;
    float widthFactor;
    float heightFactor;
};
// The factors multiply the frame's original size and the result is rounded: 101 by 50 with 1.1 and
// 1.5 becomes 111 by 75.
const StretchSpec kStretched[] = {
    {"pop_up.png", 1.1f, 1.5f},    {"bg_mode.png", 2.4f, 2.8f},      {"khung_setting.png", 1.2f, 1.3f},
    {"bg_hangar.png", 2.5f, 3.5f}, {"bg_shop_item.png", 1.0f, 1.1f}, {"bg_over.png", 1.1f, 1.3f},
    {"bg_board.png", 2.2f, 2.6f},  {"label.png", 2.0f, 1.0f},        {"green_label.png", 2.0f, 1.0f},
    {"bar.png", 1.6f, 1.0f},       {"bg_text.png", 0.6f, 1.0f},      {"bg_text.png", 2.2f, 1.0f},
    {"key.png", 1.0f, 1.0f},       {"key.png", 1.25f, 0.9f},         {"bg_keyboard.png", 3.0f, 2.6f},
};

// Skeleton pages: file base names, and whether a mirrored copy is shown beside each.
struct SkeletonPageSpec {
    const char* title;
    std::vector<const char*> skeletons;
    // Ignored when mirrored is set: addSkeletonPage() then uses two columns, so that each copy
    // lands beside its original.
    int columns;
    bool mirrored;
};

Label* caption(const std::string& text, float size, Color4B color, float wrapWidth = 0) {
    Label* label = createLabel(text, size, TextAlign::Center, wrapWidth);
    if (label != nullptr) {
        label->setTextColor(color);
    }
    return label;
}

// XML character references in a plist key.
std::string unescapeXml(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        static const std::pair<std::string_view, char> kEntities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        bool matched = false;
        for (const auto& [entity, c] : kEntities) {
            if (text.substr(i, entity.size()) == entity) {
                out += c;
                // The loop's own increment takes the entity's last character. In a&amp;b the match
                // is at index 1, i moves to 5 and then to 6, where the b stands.
                i += entity.size() - 1;
                matched = true;
                break;
            }
        }
        if (!matched) {
            out += '&';
        }
    }
    return out;
}

// Frame names of an atlas plist in file order: the keys directly inside the "frames" dictionary.
std::vector<std::string> frameNames(std::string_view xml) {
    // The names are copies, not views, so they outlast the plist text. A missing "frames" key or
    // dictionary gives an empty list.
    std::vector<std::string> names;
    size_t at = xml.find("<key>frames</key>");
    if (at == std::string_view::npos) {
        return names;
    }
    at = xml.find("<dict>", at);
    if (at == std::string_view::npos) {
        return names;
    }
    at += 6;
    // Counts the open dictionaries, starting inside "frames". Keys at depth 1 are frame names;
    // deeper ones are a frame's own fields and are stepped over. The scan stops when the depth
    // falls to 0, so later sections of the plist are not read. Text that is cut off gives the
    // names found so far.
    int depth = 1;
    while (depth > 0 && at < xml.size()) {
        size_t tag = xml.find('<', at);
        if (tag == std::string_view::npos) {
            break;
        }
        std::string_view rest = xml.substr(tag);
        if (rest.starts_with("<dict>")) {
            ++depth;
            at = tag + 6;
        } else if (rest.starts_with("</dict>")) {
            --depth;
            at = tag + 7;
        } else if (rest.starts_with("<key>") && depth == 1) {
            size_t end = xml.find("</key>", tag);
            if (end == std::string_view::npos) {
                break;
            }
            names.push_back(unescapeXml(xml.substr(tag + 5, end - tag - 5)));
            at = end + 6;
        } else {
            at = tag + 1;
        }
    }
    return names;
}

std::string sizeText(Size size) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.0fx%.0f", size.width, size.height);
    return buffer;
}

// One thing to show on a packed page: a node with anchor (0, 0) and its content size, and its caption.
struct Item {
    RefPtr<Node> node;
    std::string caption;
};

// A skeleton that plays its animations one after the other while its page is up.
struct Cycler {
    SkeletonNode* node = nullptr;
    Label* label = nullptr;
    std::string heading;
    std::vector<std::string> animations;
    // Index of the animation now playing, or -1 for none yet, which makes the next update() set
    // one.
    int shown = -1;
};

struct Page {
    Node* node = nullptr;
    std::string title;
    float start = 0;
    float duration = kPageSeconds;
    std::vector<Cycler> skeletons;
};

// A page that keeps its content inside itself, so art reaching past a page edge does not show on the next.
class ClippedPage : public Node {
public:
    static ClippedPage* create() {
        auto* page = new ClippedPage();
        return createWithInit(page, page->init());
    }
    bool clipsChildren() const override { return true; }

private:
    ClippedPage() = default;
};

class ArtGallery : public Scene {
public:
    static ArtGallery* create(const std::string& packagesDir) {
        auto* scene = new ArtGallery(packagesDir);
        return createWithInit(scene, scene->init());
    }

    bool init() override {
        if (!Scene::init()) {
            return false;
        }
        setUpSearchPaths();
        size_ = getContentSize();
        addChild(ColorLayer::create(kPageColor), -10);
        pageView_ = PageView::create(size_);
        pageView_->setAnchorPoint({0, 0});
        pageView_->setPosition(0, 0);
        addChild(pageView_);

        for (const char* atlas : kAtlases) {
            addAtlasPages(atlas);
        }
        addStretchPages();
        addPlayScreenPage(false);
        addPlayScreenPage(true);
        addSkeletonPage({"Enemies", {"Mob_single", "Mob_double", "Mob_tripple", "Miniboss"}, 2, false});
        addSkeletonPage({"Super boss and loading figure", {"Superboss", "loading screen"}, 1, false});
        addSkeletonPage(
            {"Heroes: as built (left) and mirrored (right)", {"Hero_1", "Hero_2", "Hero_3"}, 2, true});

        // A page starts where the one before it ends: durations of 2, 2 and 6 seconds give starts
        // 0, 2 and 4 and a round of 10. This comes after all pages are built because a skeleton
        // page sets its duration last.
        float start = 0;
        for (size_t i = 0; i < pages_.size(); ++i) {
            pages_[i].start = start;
            start += pages_[i].duration;
            char line[160];
            std::snprintf(line, sizeof line, "gallery: page %zu/%zu at %.1f s for %.1f s: %s", i + 1,
                          pages_.size(), pages_[i].start, pages_[i].duration, pages_[i].title.c_str());
            logInfo(line);
        }
        // Above zero, since each atlas adds at least one page even when it fails to load; update()
        // uses it as the divisor in fmod.
        totalSeconds_ = start;
        showPage(0);
        scheduleUpdate();
        return true;
    }

    void update(float dt) override {
        elapsed_ += dt;
        float t = std::fmod(elapsed_, totalSeconds_);
        size_t index = 0;
        // Finds the last page that has started by t: with starts 0, 2 and 4, t = 3 gives index 1.
        // Searching from the front each time also covers the wrap to the first page and a long
        // frame that jumps over a page.
        while (index + 1 < pages_.size() && t >= pages_[index + 1].start) {
            ++index;
        }
        if (index != current_) {
            showPage(index);
        }
        Page& page = pages_[current_];
        int slot = static_cast<int>((t - page.start) / kAnimationSeconds);
        for (Cycler& cycler : page.skeletons) {
            if (cycler.animations.empty()) {
                continue;
            }
            // A skeleton with fewer animations than the longest one begins again: three animations
            // on a page of five turns play as 0, 1, 2, 0, 1.
            int which = slot % static_cast<int>(cycler.animations.size());
            if (which != cycler.shown) {
                cycler.shown = which;
                cycler.node->setAnimation(cycler.animations[static_cast<size_t>(which)], true);
                cycler.label->setString(
                    cycler.heading + "\n" + cycler.animations[static_cast<size_t>(which)] + " (" +
                    std::to_string(which + 1) + "/" + std::to_string(cycler.animations.size()) + ")");
            }
        }
    }

private:
    explicit ArtGallery(std::string packagesDir) : packagesDir_(std::move(packagesDir)) {}

    // As a developer run of the game: the resource root's folders, then the staged package folders.
    void setUpSearchPaths() {
        const std::string& packages = packagesDir_;
        Files::instance().setSearchPaths({"img", "fonts", packages + "/res", packages + "/models",
                                          packages + "/sound", packages + "/objects"});
    }

    void showPage(size_t index) {
        current_ = index;
        // Forgets what was playing, so update() sets the animation and caption afresh whenever the
        // page comes back.
        for (Cycler& cycler : pages_[index].skeletons) {
            cycler.shown = -1;
        }
        pageView_->scrollToPage(index, false);
    }

    // Makes a page with just its heading and appends it to both pageView_ and pages_, which must
    // stay in the same order because showPage() uses one index for the two. The append can
    // reallocate pages_, so references into it do not survive another call.
    Node* newPage(const std::string& title) {
        Node* page = ClippedPage::create();
        page->setContentSize(size_);
        Label* heading = caption(title, 26, kTitleColor, size_.width - 2 * kMargin);
        heading->setAnchorPoint({0.5f, 0.5f});
        heading->setPosition(size_.width / 2, size_.height - kHeaderHeight / 2);
        page->addChild(heading, 10);
        pageView_->addPage(page);
        Page entry;
        entry.node = page;
        entry.title = title;
        pages_.push_back(std::move(entry));
        return page;
    }

    // Lays `items` out in rows at their own size (shrunk only when one does not fit a page), captions under
    // them, over as many pages as needed.
    void packPages(const std::string& title, const std::vector<Item>& items) {
        const float areaWidth = size_.width - 2 * kMargin;
        const float top = size_.height - kHeaderHeight;
        const float bottom = kMargin;
        struct Placed {
            const Item* item;
            float scale;
            Label* label;
            float width, height;
        };
        // The first pass only sorts items into rows and pages; nodes are placed in the second,
        // since a heading such as "(2/3)" needs the final page count. There is always an open row,
        // so pages.back().back() is valid, and an empty item list still yields one page with its
        // heading.
        std::vector<std::vector<std::vector<Placed>>> pages(1); // pages of rows of cells
        pages.back().emplace_back();
        float rowWidth = 0, rowHeight = 0, used = 0;
        for (const Item& item : items) {
            Size s = item.node->getContentSize();
            Label* label = caption(item.caption, kCaptionSize, kCaptionColor);
            float captionHeight = label->getContentSize().height;
            // Takes the smallest of full size, the width limit and the height limit, so items
            // shrink but never grow. A 1392-wide item in a 696-wide area gets 0.5. Raising each
            // divisor to at least 1 avoids dividing by a zero size.
            float scale = std::min({1.0f, areaWidth / std::max(s.width, 1.0f),
                                    (top - bottom - captionHeight - 8) / std::max(s.height, 1.0f)});
            if (scale < 1.0f) {
                label->setString(item.caption + " shown x" + std::to_string(scale).substr(0, 4));
            }
            // A caption wider than its picture sets the cell width, so neighbouring captions do
            // not run into each other. The margin is the gap to the next cell.
            float width = std::max(s.width * scale, label->getContentSize().width) + kMargin;
            float height = s.height * scale + captionHeight + 4 + kMargin;
            // The last cell's gap may run into the page border, hence the extra margin in the
            // limit. In a 696-wide area three cells of 236 reach exactly 708 and share a row. The
            // first item of a row is taken whatever its width.
            if (rowWidth + width > areaWidth + kMargin && !pages.back().back().empty()) {
                used += rowHeight;
                rowWidth = rowHeight = 0;
                pages.back().emplace_back();
            }
            // Here used is the height of the finished rows, and the open row is tested with the
            // new item in it. If that is too tall, the whole open row moves to a new page;
            // rowWidth and rowHeight stay, because the same row goes on. With used at 0 the row is
            // already the page's first, and moving it would leave an empty page behind.
            if (used > 0 && used + std::max(rowHeight, height) > top - bottom) {
                std::vector<Placed> carried = std::move(pages.back().back());
                pages.back().pop_back();
                pages.emplace_back();
                pages.back().push_back(std::move(carried));
                used = 0;
            }
            pages.back().back().push_back({&item, scale, label, width, height});
            rowWidth += width;
            rowHeight = std::max(rowHeight, height);
        }
        for (size_t p = 0; p < pages.size(); ++p) {
            std::string heading = title;
            if (pages.size() > 1) {
                heading += " (" + std::to_string(p + 1) + "/" + std::to_string(pages.size()) + ")";
            }
            Node* page = newPage(heading);
            float y = top;
            for (const auto& row : pages[p]) {
                float height = 0;
                for (const Placed& cell : row) {
                    height = std::max(height, cell.height);
                }
                float x = kMargin;
                for (const Placed& cell : row) {
                    Size s = cell.item->node->getContentSize();
                    float w = s.width * cell.scale, h = s.height * cell.scale;
                    // Centre of the cell without its trailing gap: a cell 112 wide at x = 12 is
                    // centred at 62, and the next one begins at 124.
                    float cx = x + (cell.width - kMargin) / 2;
                    // From the row's top down come 4 free units, the picture, 2 units and the
                    // caption. A picture of 100 and a caption of 36 take 142 of the 152 reserved,
                    // which leaves 10 below.
                    float frameTop = y - 4;
                    // The frame's own box, so transparent margins and trimming show.
                    ColorLayer* box = ColorLayer::create(kCellColor, w, h);
                    box->setPosition(cx - w / 2, frameTop - h);
                    page->addChild(box);
                    Node* node = cell.item->node.get();
                    node->setAnchorPoint({0, 0});
                    node->setScale(cell.scale);
                    node->setPosition(cx - w / 2, frameTop - h);
                    page->addChild(node, 1);
                    cell.label->setAnchorPoint({0.5f, 1});
                    cell.label->setPosition(cx, frameTop - h - 2);
                    page->addChild(cell.label, 2);
                    x += cell.width;
                }
                y -= height;
            }
        }
    }

    void addAtlasPages(const char* plist) {
        if (!Atlases::instance().addFile(plist)) {
            // A failed atlas still gets a page, so that the gap shows in the gallery and in the
            // logged schedule.
            Node* page = newPage(std::string(plist) + ": not built");
            (void)page;
            return;
        }
        std::optional<std::string> text = Files::instance().readText(plist);
        std::vector<Item> items;
        for (const std::string& name : frameNames(text ? *text : std::string())) {
            Sprite* sprite = Sprite::createWithFrameName(name);
            if (sprite != nullptr) {
                items.push_back({sprite, name + "\n" + sizeText(sprite->getContentSize())});
            }
        }
        std::string title = plist;
        title = title.substr(0, title.size() - 6) + " - " + std::to_string(items.size()) + " frames";
        packPages(title, items);
    }

    void addStretchPages() {
        std::vector<Item> items;
        for (const StretchSpec& spec : kStretched) {
            // Searches the atlases loaded so far, so this method has to follow the addAtlasPages()
            // calls. A frame that is not found gets no cell.
            SpriteFrame* frame = Atlases::instance().findFrame(spec.frame);
            if (frame == nullptr) {
                continue;
            }
            NineSliceSprite* panel = NineSliceSprite::createWithFrame(frame);
            Size original = frame->getOriginalSize();
            Size size{std::round(original.width * spec.widthFactor),
                      std::round(original.height * spec.heightFactor)};
            panel->setContentSize(size);
            items.push_back(
                {panel, std::string(spec.frame) + "\n" + sizeText(original) + " to " + sizeText(size)});
        }
        packPages("Nine-slice panels, stretched", items);
    }

    // The play screen's background and letter keyboard at game scale, a hero standing on the keyboard and an
    // enemy with its word plate; Time Attack adds the clock tower.
    void addPlayScreenPage(bool timeAttack) {
        Node* page = newPage(timeAttack ? "Play screen: Time Attack" : "Play screen: Normal");
        // Each part drawn from an atlas is optional: if its frame is missing, that part and
        // whatever sits on it are left out and the rest is still built.
        const float width = size_.width, height = size_.height;
        if (NineSliceSprite* bg =
                NineSliceSprite::createWithFrameName(timeAttack ? "bg_time_attack.png" : "bg_normal.png")) {
            bg->setAnchorPoint({0, 0});
            bg->setContentSize(size_);
            page->addChild(bg, -1);
        }
        const float panelHeight = height * 0.282f;
        if (NineSliceSprite* panel = NineSliceSprite::createWithFrameName("bg_keyboard.png")) {
            panel->setAnchorPoint({0.5f, 0});
            panel->setContentSize({width, panelHeight});
            panel->setPosition(width / 2, 0);
            page->addChild(panel, 1);
            // Keys are 10 units wider than their step, so neighbours overlap by 10. Three key
            // heights make panelHeight - 48; with 20 units below the bottom row and 10 between
            // rows, the top row ends 8 units under the panel's upper edge.
            const float pitch = width / 10, keyWidth = width / 10 + 10, keyHeight = panelHeight / 3 - 16;
            const char* rows[] = {"zxcvbnm", "asdfghjkl", "qwertyuiop"};
            for (int row = 0; row < 3; ++row) {
                std::string letters = rows[row];
                // Centre of the first key, chosen to centre the row. For a width W, ten letters
                // start at 0.05 W, nine at 0.1 W and seven at 0.2 W.
                float left = (width - static_cast<float>(letters.size() - 1) * pitch) * 0.5f;
                float y = keyHeight * (row + 0.5f) + 20 + 10 * row;
                for (size_t i = 0; i < letters.size(); ++i) {
                    NineSliceSprite* key = NineSliceSprite::createWithFrameName("key.png");
                    if (key == nullptr) {
                        break;
                    }
                    key->setAnchorPoint({0.5f, 0.5f});
                    key->setContentSize({keyWidth, keyHeight});
                    key->setPosition(left + static_cast<float>(i) * pitch, y);
                    Label* letter = caption(letters.substr(i, 1), 36, {255, 255, 255, 255});
                    letter->setAnchorPoint({0.5f, 0.5f});
                    letter->setPosition(keyWidth / 2, keyHeight / 2);
                    key->addChild(letter);
                    panel->addChild(key, 2 - row);
                }
            }
        }
        if (timeAttack) {
            if (Sprite* tower = Sprite::createWithFrameName("toanha.png")) {
                tower->setAnchorPoint({0.5f, 0});
                tower->setPosition(width / 2, height * 0.308f);
                Size s = tower->getContentSize();
                Label* clock = caption("60", 60, {255, 255, 255, 255});
                clock->setAnchorPoint({0.5f, 0.5f});
                clock->setPosition(s.width / 2, s.height * 0.82f);
                tower->addChild(clock);
                page->addChild(tower, 1);
            }
        }
        // The hero and the enemy are not registered as Cyclers, so update() leaves them on the one
        // looping animation set here.
        SkeletonNode* hero = SkeletonNode::createWithFile("Hero_1.json", "Hero_1.atlas");
        hero->setPosition(width * 0.3f, panelHeight + 30);
        hero->setAnimation("Walk", true);
        page->addChild(hero, 3);
        SkeletonNode* enemy = SkeletonNode::createWithFile("Mob_single.json", "Mob_single.atlas");
        enemy->setPosition(width * 0.62f, height * 0.6f);
        enemy->setAnimation("Idle", true);
        page->addChild(enemy, 3);
        if (NineSliceSprite* plate = NineSliceSprite::createWithFrameName("bg_text.png")) {
            Label* word = caption("vexbolt", 30, {255, 255, 255, 255});
            Size plateSize{word->getContentSize().width + 30, 45};
            plate->setContentSize(plateSize);
            plate->setAnchorPoint({0.5f, 0});
            plate->setPosition(width * 0.62f, height * 0.6f + enemy->getContentSize().height + 6);
            word->setAnchorPoint({0.5f, 0.5f});
            word->setPosition(plateSize.width / 2, plateSize.height / 2);
            plate->addChild(word);
            page->addChild(plate, 4);
        }
    }

    // One cell per skeleton (two with the mirrored copy), root on a ground line, the setup bounds shaded,
    // the caption naming the animation that plays.
    void addSkeletonPage(const SkeletonPageSpec& spec) {
        Node* page = newPage(spec.title);
        // Stays valid to the end of the method because nothing below adds another page.
        Page& entry = pages_.back();
        const int columns = spec.mirrored ? 2 : spec.columns;
        const size_t cells = spec.skeletons.size() * (spec.mirrored ? 2 : 1);
        // Rounds up: three heroes with their copies make 6 cells in 2 columns, and (6 + 1) / 2
        // gives 3 rows.
        const int rows =
            static_cast<int>((cells + static_cast<size_t>(columns) - 1) / static_cast<size_t>(columns));
        const float cellWidth = size_.width / static_cast<float>(columns);
        const float cellHeight = (size_.height - kHeaderHeight) / static_cast<float>(rows);
        // Starts at 1 so that a page without any animations still gets one turn instead of a
        // duration of 0.
        size_t longest = 1;
        for (size_t cell = 0; cell < cells; ++cell) {
            // With mirroring, each skeleton fills two cells in a row: cell 3 is the mirrored copy
            // of skeleton 1, in the right column of the second row.
            const char* name = spec.skeletons[spec.mirrored ? cell / 2 : cell];
            bool mirror = spec.mirrored && cell % 2 == 1;
            float x0 = cellWidth * static_cast<float>(cell % static_cast<size_t>(columns));
            float y0 = size_.height - kHeaderHeight -
                       cellHeight * static_cast<float>(cell / static_cast<size_t>(columns) + 1);
            SkeletonNode* skeleton =
                SkeletonNode::createWithFile(std::string(name) + ".json", std::string(name) + ".atlas");
            Rect bounds = skeleton->getSkeletonBounds();
            // Room at the foot of the cell for the caption. The 100 taken off the cell height
            // below is this 70 plus 30 units of free space. A figure floating above its root needs
            // that distance too, so a positive origin.y is added to its height; one that dips
            // below the root has that part in its bounds already.
            const float captionSpace = 70;
            float fit = std::min(
                {1.0f, (cellWidth - 20) / std::max(bounds.size.width, 1.0f),
                 (cellHeight - 100) / std::max(bounds.size.height + std::max(bounds.origin.y, 0.0f), 1.0f)});
            // The bounds are relative to the root. With origin.y = -40 and fit = 0.5 the root is
            // raised by 20, which puts the bottom of the box exactly at y0 + 70.
            float cx = x0 + cellWidth / 2;
            // Feet on the ground line; a figure that reaches below its root is lifted clear of the caption.
            const float groundY = y0 + captionSpace + std::max(0.0f, -bounds.origin.y * fit);
            // The setup-pose box and the ground line through the root.
            ColorLayer* box =
                ColorLayer::create({90, 110, 150, 90}, bounds.size.width * fit, bounds.size.height * fit);
            // Mirroring flips the bounds about the root, so the right edge becomes the left one.
            // With origin.x = -30, width 100 and fit 1 the plain box spans cx - 30 to cx + 70 and
            // the mirrored one cx - 70 to cx + 30.
            float boxX =
                mirror ? cx - (bounds.origin.x + bounds.size.width) * fit : cx + bounds.origin.x * fit;
            box->setPosition(boxX, groundY + bounds.origin.y * fit);
            page->addChild(box);
            ColorLayer* ground = ColorLayer::create({240, 200, 90, 255}, cellWidth - 20, 2);
            ground->setPosition(x0 + 10, y0 + captionSpace - 1);
            page->addChild(ground);
            skeleton->setScaleX(mirror ? -fit : fit);
            skeleton->setScaleY(fit);
            skeleton->setPosition(cx, groundY);
            page->addChild(skeleton, 1);
            Cycler cycler;
            cycler.node = skeleton;
            cycler.heading = std::string(name) + (mirror ? " mirrored " : " ") + sizeText(bounds.size);
            if (fit < 1.0f) {
                cycler.heading += " shown x" + std::to_string(fit).substr(0, 4);
            }
            if (!skeleton->isLoaded()) {
                cycler.heading += " - not built";
            }
            // If the list stays empty, update() skips this skeleton and its label keeps the plain
            // heading.
            for (const SkeletonAnimation& animation : skeleton->getSkeletonData().animations()) {
                cycler.animations.push_back(animation.name);
            }
            longest = std::max(longest, cycler.animations.size());
            cycler.label = caption(cycler.heading, 18, kCaptionColor, cellWidth - 10);
            cycler.label->setAnchorPoint({0.5f, 1});
            cycler.label->setPosition(cx, y0 + captionSpace - 6);
            page->addChild(cycler.label, 2);
            entry.skeletons.push_back(std::move(cycler));
        }
        // Long enough for the skeleton with the most animations to play each of them once; init()
        // reads it afterwards to set the start times.
        entry.duration = kAnimationSeconds * static_cast<float>(longest);
    }

    Size size_;
    PageView* pageView_ = nullptr; // child
    std::vector<Page> pages_;
    size_t current_ = 0;
    float elapsed_ = 0;
    float totalSeconds_ = 0;
    std::string packagesDir_;
};

} // namespace

Scene* createArtGallery(const std::string& packagesDir) {
    return ArtGallery::create(packagesDir);
}

} // namespace vexbolt::desktop
