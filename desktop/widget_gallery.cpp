/*
 * Builds a demo scene that shows the engine's widgets together and needs no image files, since its
 * atlas is painted in memory. init makes sure the atlas is loaded first, because the widgets look
 * their frames up by name, and then lays out the groups. Button, toggle, page and row callbacks
 * report through one status label, which is created before the widgets that write to it. The scene
 * is also the table's data source and delegate.
 */
#include "widget_gallery.h"

#include <cmath>
#include <string>

#include "engine/animation.h"
#include "engine/atlas.h"
#include "engine/button.h"
#include "engine/label.h"
#include "engine/menu.h"
#include "engine/nine_slice.h"
#include "engine/page_view.h"
#include "engine/particles.h"
#include "engine/progress_bar.h"
#include "engine/sprite.h"
#include "engine/stage.h"
#include "engine/table_view.h"

namespace vexbolt::desktop {
namespace {

using namespace engine;

constexpr const char* kAtlasName = "gallery";
// Side of the square RGBA atlas in pixels. Each frame must lie fully inside it and apart from the
// others, as the painters work out their offsets from the frame's rectangle alone.
constexpr int kAtlasSize = 128;

struct FrameSpec {
    const char* name;
    int x, y, w, h;
};

// The gallery's atlas: rounded buttons, a framed panel, bar, toggle states, a
// spark and three animation frames, all painted here.
const FrameSpec kFrames[] = {
    {"button.png", 0, 0, 64, 24},
    {"button pressed.png", 64, 0, 64, 24},
    {"button disabled.png", 0, 24, 64, 24},
    {"panel.png", 64, 24, 24, 24},
    {"bar.png", 0, 48, 64, 12},
    {"toggle off.png", 64, 48, 24, 24},
    {"toggle on.png", 88, 48, 24, 24},
    {"spark.png", 112, 48, 16, 16},
    {"star 1.png", 0, 72, 24, 24},
    {"star 2.png", 24, 72, 24, 24},
    {"star 3.png", 48, 72, 24, 24},
};

// Fills one frame's rectangle pixel by pixel. dx and dy measure how far the pixel's centre lies
// beyond the centres of the corner circles and are 0 in between, so only the corners are rounded.
// With radius 8 the outermost corner pixel gives 7.5 both ways, d is about 10.6, and the pixel
// stays transparent.
void paint(std::vector<uint8_t>& px, const FrameSpec& f, Color4B fill, Color4B border, float radius) {
    for (int y = 0; y < f.h; ++y) {
        for (int x = 0; x < f.w; ++x) {
            // Distance outside a rounded rectangle decides border and transparency.
            float dx = std::max({radius - x - 0.5f, x + 0.5f - (f.w - radius), 0.0f});
            float dy = std::max({radius - y - 0.5f, y + 0.5f - (f.h - radius), 0.0f});
            float d = std::sqrt(dx * dx + dy * dy);
            if (radius > 0 && d > radius) {
                continue;
            }
            // The border is 3 pixels wide along the sides and round the corners. The radius test
            // matters for square frames: there d is 0 and radius - 3 is -3, so without it the
            // whole frame would become border.
            bool edge = x < 3 || y < 3 || x >= f.w - 3 || y >= f.h - 3 || (radius > 0 && d > radius - 3);
            Color4B c = edge ? border : fill;
            uint8_t* p = &px[(static_cast<size_t>(f.y + y) * kAtlasSize + f.x + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
}

// Draws a five-pointed shape: cos(5a) peaks five times round the circle, so the reach swings
// between half the frame's width, 12 pixels for a frame of 24, and a tenth of that, 1.2. turn
// rotates the shape by that many radians. Pixels beyond the reach are left as they were.
void paintStar(std::vector<uint8_t>& px, const FrameSpec& f, float turn, Color4B color) {
    for (int y = 0; y < f.h; ++y) {
        for (int x = 0; x < f.w; ++x) {
            float dx = x + 0.5f - f.w / 2.0f, dy = y + 0.5f - f.h / 2.0f;
            float r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx) + turn;
            float reach = f.w / 2.0f * (0.55f + 0.45f * std::cos(5 * a));
            if (r <= reach) {
                uint8_t* p = &px[(static_cast<size_t>(f.y + y) * kAtlasSize + f.x + x) * 4];
                p[0] = color.r;
                p[1] = color.g;
                p[2] = color.b;
                p[3] = 255;
            }
        }
    }
}

bool loadGalleryAtlas() {
    // An atlas already registered under this name is reused, so a second gallery does not paint it
    // again.
    if (Atlases::instance().isLoaded(kAtlasName)) {
        return true;
    }
    std::vector<uint8_t> px(static_cast<size_t>(kAtlasSize) * kAtlasSize * 4, 0);
    // The indexes follow the order of kFrames, so a frame inserted there shifts the ones used
    // here. Frame 7, the spark, is painted by the loop below.
    paint(px, kFrames[0], {70, 130, 220, 255}, {30, 60, 120, 255}, 8);
    paint(px, kFrames[1], {40, 90, 170, 255}, {20, 40, 90, 255}, 8);
    paint(px, kFrames[2], {120, 120, 120, 255}, {80, 80, 80, 255}, 8);
    paint(px, kFrames[3], {250, 245, 230, 255}, {200, 120, 40, 255}, 0);
    paint(px, kFrames[4], {90, 210, 90, 255}, {40, 120, 40, 255}, 5);
    paint(px, kFrames[5], {140, 140, 140, 255}, {60, 60, 60, 255}, 11);
    paint(px, kFrames[6], {80, 200, 100, 255}, {30, 100, 40, 255}, 11);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            float dx = x - 7.5f, dy = y - 7.5f;
            // Opacity falls from the centre at 7.5 to nothing 8 pixels out. The pixel at (7, 7) is
            // about 0.71 away and gets some 0.91 of 255, or 232; a corner is 10.6 away and is held
            // at 0.
            float v = std::max(0.0f, 1 - std::sqrt(dx * dx + dy * dy) / 8);
            // 48 and 112 repeat the spark's place in kFrames and must change with it.
            uint8_t* p = &px[(static_cast<size_t>(48 + y) * kAtlasSize + 112 + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(v * 255);
        }
    }
    // The shape repeats every 2 * pi / 5, about 1.26 radians. With steps of 0.4, the jump from the
    // third frame back to the first is about 0.46, close to the others, so the spin looks nearly
    // even.
    paintStar(px, kFrames[8], 0.0f, {255, 220, 60, 255});
    paintStar(px, kFrames[9], 0.4f, {255, 180, 60, 255});
    paintStar(px, kFrames[10], 0.8f, {255, 140, 60, 255});
    Texture* texture = Texture::create(kAtlasSize, kAtlasSize, std::move(px));
    std::string xml = "<plist version=\"1.0\"><dict><key>texture</key><string>gallery.png</string>"
                      "<key>frames</key><dict>";
    // The frame list is written from the table the painters use, which keeps names and rectangles
    // in step with the pixels.
    for (const FrameSpec& f : kFrames) {
        xml += std::string("<key>") + f.name + "</key><dict><key>x</key><integer>" + std::to_string(f.x) +
               "</integer><key>y</key><integer>" + std::to_string(f.y) + "</integer><key>w</key><integer>" +
               std::to_string(f.w) + "</integer><key>h</key><integer>" + std::to_string(f.h) +
               "</integer></dict>";
    }
    xml += "</dict></dict></plist>";
    return Atlases::instance().addFromText(xml, texture, kAtlasName);
}

Label* text(const std::string& s, float size, Color4B color = {255, 255, 255, 255}) {
    Label* label = Label::createWithSystemFont(s, size);
    label->setTextColor(color);
    return label;
}

class WidgetGallery : public Scene, public TableViewDataSource, public TableViewDelegate {
public:
    static WidgetGallery* create() {
        auto* scene = new WidgetGallery();
        return createWithInit(scene, scene->init());
    }

    bool init() override {
        if (!Scene::init() || !loadGalleryAtlas()) {
            return false;
        }
        Size size = getContentSize();
        float cx = size.width / 2;
        addChild(ColorLayer::create({24, 28, 40, 255}), -10);

        Label* title = text("Widget gallery", 52, {255, 230, 120, 255});
        title->enableOutline({120, 40, 0, 255}, 3);
        title->setPosition(cx, size.height - 50);
        addChild(title);

        status_ = text("Touch something", 26, {200, 200, 210, 255});
        status_->setPosition(cx, size.height - 100);
        addChild(status_);

        addButtons(cx, size.height - 170);
        addBarAndToggle(cx, size.height - 260);
        addPanel(cx, size.height - 390);
        addPages(cx, size.height - 610);
        addTable(cx, 40);
        addEffects(size);
        return true;
    }

    size_t numberOfCellsInTableView(TableView*) override { return 20; }
    Size tableCellSizeForIndex(TableView*, size_t) override { return {260, 44}; }
    // Twenty rows of 44 are 880 high against a view of 280, so cells are reused. A new cell gets
    // its background and label once, while the row text is set for new and reused cells alike,
    // since a reused one still carries the text of its former row.
    TableViewCell* tableCellAtIndex(TableView* table, size_t idx) override {
        TableViewCell* cell = table->dequeueCell();
        if (cell == nullptr) {
            cell = TableViewCell::create();
            cell->setContentSize({260, 44});
            cell->addChild(ColorLayer::create({50, 56, 80, 255}, 260, 42));
            Label* label = text("", 24);
            label->setAnchorPoint({0, 0.5f});
            label->setPosition(12, 21);
            label->setTag(1);
            cell->addChild(label);
        }
        if (auto* label = cell->getChildByTag<Label>(1)) {
            label->setString("Row " + std::to_string(idx + 1));
        }
        return cell;
    }
    void tableCellTouched(TableView*, TableViewCell* cell) override {
        setStatus("Row " + std::to_string(cell->getIdx() + 1) + " touched");
    }

private:
    void setStatus(const std::string& s) { status_->setString(s); }

    void addButtons(float cx, float y) {
        // Indexed by the integer value of TouchPhase, so the order has to match that enum. Moves
        // are not reported; their entry only keeps the later ones in place.
        static const char* kPhases[] = {"began", "moved", "ended", "cancelled"};
        auto report = [this](Button* sender, TouchPhase phase) {
            if (phase != TouchPhase::Moved) {
                setStatus("Button " + std::to_string(sender->getTag()) + " " +
                          kPhases[static_cast<int>(phase)]);
            }
        };
        Button* plain = Button::create("button.png", "button pressed.png", "button disabled.png");
        plain->setScale(2);
        plain->setPosition(cx - 200, y);
        plain->setTag(1);
        plain->setTouchHandler(report);
        addChild(plain);

        Button* wide = Button::create("button.png", "button pressed.png");
        wide->setNineSlice(true);
        wide->setContentSize({220, 64});
        wide->setPosition(cx, y);
        wide->setTag(2);
        wide->setTouchHandler(report);
        Label* caption = text("Nine-slice", 28);
        caption->setPosition(110, 32);
        wide->addChild(caption);
        addChild(wide);

        Button* off = Button::create("button.png", "button pressed.png", "button disabled.png");
        off->setScale(2);
        off->setPosition(cx + 200, y);
        off->setEnabled(false);
        addChild(off);
    }

    void addBarAndToggle(float cx, float y) {
        ProgressBar* bar = ProgressBar::createWithFrameName("bar.png");
        bar->setScaleX(4);
        bar->setScaleY(2);
        bar->setPosition(cx - 90, y);
        addChild(bar);
        // Adds 30 points per second and wraps at 100: 99.7 plus 0.5 becomes 0.2. The callback is
        // scheduled on the very bar it captures, so it needs no pointer to another node.
        bar->schedule(
            [bar](float dt) { bar->setPercentage(std::fmod(bar->getPercentage() + dt * 30, 100.0f)); }, 0,
            "gallery.bar");

        ToggleItem* toggle =
            ToggleItem::create(Sprite::createWithFrameName("toggle off.png"),
                               Sprite::createWithFrameName("toggle on.png"), [this](MenuItem* sender) {
                                   // The handler is given to this toggle alone, so the cast holds.
                                   // Index 1 is the second sprite passed in, the "on" picture.
                                   int index = static_cast<ToggleItem*>(sender)->getSelectedIndex();
                                   setStatus(index == 1 ? "Toggle on" : "Toggle off");
                               });
        toggle->setScale(2);
        Menu* menu = Menu::create({toggle});
        menu->setPosition(cx + 200, y);
        addChild(menu);
    }

    void addPanel(float cx, float y) {
        NineSliceSprite* panel = NineSliceSprite::createWithFrameName("panel.png");
        panel->setContentSize({560, 150});
        panel->setPosition(cx, y);
        addChild(panel);
        Label* para = Label::createWithSystemFont("A paragraph wraps inside the panel at its width and grows "
                                                  "downwards.\nAn explicit break starts a new line.",
                                                  24);
        para->setWrapWidth(520);
        para->setAlignment(TextAlign::Center);
        para->setTextColor({60, 40, 20, 255});
        para->setPosition(280, 75);
        panel->addChild(para);
    }

    void addPages(float cx, float y) {
        PageView* pages = PageView::create({560, 180});
        // The offsets are half of 560 by 180: the view's lower left corner is placed so that its
        // middle falls on (cx, y).
        pages->setPosition(cx - 280, y - 90);
        const Color4B colours[] = {{150, 60, 60, 255}, {60, 130, 70, 255}, {60, 80, 160, 255}};
        for (int i = 0; i < 3; ++i) {
            Node* page = Node::create();
            page->addChild(ColorLayer::create(colours[i], 560, 180));
            Label* label = text("Page " + std::to_string(i + 1) + "  (drag sideways)", 32);
            label->enableGlow({255, 255, 255, 90});
            label->setPosition(280, 90);
            page->addChild(label);
            pages->addPage(page);
        }
        pages->setDragThreshold(0.25f);
        pages->setPageTurnedCallback([this](PageView* sender) {
            setStatus("Page " + std::to_string(sender->getCurrentPageIndex() + 1));
        });
        addChild(pages);
    }

    void addTable(float cx, float y) {
        TableView* table = TableView::create(this, {260, 280});
        table->setDelegate(this);
        // The table covers cx - 290 to cx - 30, which leaves the right half to the effects at cx +
        // 160.
        table->setPosition(cx - 290, y);
        addChild(table);
    }

    void addEffects(Size size) {
        ParticleConfig sparks;
        sparks.frameName = "spark.png";
        sparks.duration = -1;
        // A spark lives at most about 1.2 + 0.3 = 1.5 seconds, so at 60 a second some 90 exist at
        // once, within the total of 120.
        sparks.emissionRate = 60;
        sparks.totalParticles = 120;
        sparks.life = 1.2f;
        sparks.lifeVariance = 0.3f;
        sparks.speed = 160;
        sparks.speedVariance = 40;
        sparks.angle = 90;
        sparks.angleVariance = 25;
        // Sparks leave upwards at about 160 and are pulled down at 180, so an average one turns
        // after roughly 0.9 seconds, before its life of 1.2 ends.
        sparks.gravity = {0, -180};
        sparks.startSize = 18;
        sparks.endSize = 4;
        sparks.startColor[0] = 1;
        sparks.startColor[1] = 0.8f;
        sparks.startColor[2] = 0.3f;
        sparks.additive = true;
        ParticleEmitter* emitter = ParticleEmitter::createWithConfig(sparks);
        emitter->setPosition(size.width / 2 + 160, 120);
        addChild(emitter);

        FrameAnimation* spin = FrameAnimation::create();
        for (const char* name : {"star 1.png", "star 2.png", "star 3.png"}) {
            spin->addFrameWithName(name, 0.12f);
        }
        Sprite* star = Sprite::createWithFrameName("star 1.png");
        star->setScale(3);
        star->setPosition(size.width / 2 + 160, 260);
        star->runAction(Animate::create(spin, Animate::kForever));
        addChild(star);
    }

    Label* status_ = nullptr;
};

} // namespace

engine::Scene* createWidgetGallery() {
    return WidgetGallery::create();
}

} // namespace vexbolt::desktop
