// One frame of a busy play screen at 640x1136: a Normal game with the real content and art, a crowd
// of enemies in play, the keyboard, the hero and the effects of a typist at 200 letters a minute.
//
// - BM_PlayUpdate: the frame's update alone (Stage::step with no render callback), 30 enemies.
//   Target: under 1 % of the 16.7 ms budget.
// - BM_PlayFrame/N: update and drawing with N enemies, against the floor: the same triangles of the
//   same frame sent by bare SDL_RenderGeometry calls with no node tree. Target: drawing under 1.25x
//   the floor. The summary gives the drawing cost of one more enemy, from the 10- and 300-enemy
//   frames measured in the same run (target: 15 us or less), and whether 300 fit the frame budget.
//   A second floor shows what the driver itself needs for those pixels: the same triangles merged
//   into one draw per texture and blending (the fewest draws the frame could take, order and clips
//   aside); the summary gives its cost of one more enemy too, and the pixels an enemy covers.
//   Sampled frames are drawn again untimed with the renderer counting the pixels it draws inside its
//   clips (layers kept in textures and covers that hide what is below count as drawn), as a
//   multiple of the screen; and the pixels before any enemy, from the 10- and 300-enemy frames.
//   A third floor, timed beside those two in each iteration: a frame of one blended quad an enemy,
//   each of the pixels one enemy draws (counted with the enemies shown and hidden), as its own
//   draw; its cost of one more enemy is the target's unit (one more enemy at most 1.25x it).
// - BM_Spawn: one new enemy with its word, as a wave makes it, against the floor of building a tree
//   of as many plain nodes. Target: 15 us or less.
//
// Drawing runs on the headless OpenGL ES 2 path; `--software` runs it on SDL's software renderer.
//
// The game's own wave creation fills the screen; the benchmark keeps it full: enemies close to the
// ground go back to the top (so no life is lost) and new waves top the count up, inside the timed
// frame as in a real game (the new enemies' first drawing too). When the levels climb towards the
// super boss, or lives run low, a new game replaces the old one outside the timed part. The floor
// decodes the pictures it needs before its timing (the renderer holds them already).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "engine/audio.h"
#include "engine/display.h"
#include "engine/files.h"
#include "engine/node.h"
#include "engine/render_tree.h"
#include "engine/settings.h"
#include "engine/stage.h"
#include "frame_floor.h"
#include "gameplay/GameLayer.h"
#include "host.h"
#include "model/GameRandom.h"
#include "play_scene.h"
#include "profile/UserManager.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 640;
constexpr int kHeight = 1136;
constexpr size_t kEnemies = 30;
bool gSoftware = false;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kLettersPerMinute = 200;
// A new game replaces the running one from this level on (the super boss comes at level 10).
constexpr int kLastLevel = 9;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The frame's triangles merged into one command per texture and blending, in the order each pair
// first appears, clips dropped: the fewest draws that cover the same pixels.
std::vector<bench::SdlCommand> mergedByTexture(const std::vector<bench::SdlCommand>& commands) {
    std::vector<bench::SdlCommand> merged;
    std::map<std::pair<engine::Texture*, SDL_BlendMode>, size_t> slot;
    for (const bench::SdlCommand& command : commands) {
        if (command.clip) {
            continue;
        }
        auto [it, added] = slot.try_emplace({command.texture.get(), command.blend}, merged.size());
        if (added) {
            merged.emplace_back();
            merged.back().texture = command.texture;
            merged.back().blend = command.blend;
        }
        bench::SdlCommand& into = merged[it->second];
        const int base = static_cast<int>(into.vertices.size());
        into.vertices.insert(into.vertices.end(), command.vertices.begin(), command.vertices.end());
        for (int index : command.indices) {
            into.indices.push_back(base + index);
        }
    }
    return merged;
}

// Pixels the frame's triangles cover, overlaps counted as often as they are drawn.
double coveredPixels(const std::vector<bench::SdlCommand>& commands) {
    double area = 0;
    for (const bench::SdlCommand& command : commands) {
        for (size_t i = 0; i + 2 < command.indices.size(); i += 3) {
            const SDL_FPoint& a = command.vertices[static_cast<size_t>(command.indices[i])].position;
            const SDL_FPoint& b = command.vertices[static_cast<size_t>(command.indices[i + 1])].position;
            const SDL_FPoint& c = command.vertices[static_cast<size_t>(command.indices[i + 2])].position;
            area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
        }
    }
    return area;
}

// On SDL's software renderer: the quad `q` (corners 0-1-2-3, triangles 0-1-2 and 0-2-3) sent as
// SDL's copy of the rectangle of its texture it shows, upright or turned, the way the game's
// renderer sends such quads there (a blit, far cheaper than rasterising two triangles). False
// (nothing drawn) for a quad of several colours, a mirrored one or one that is no rectangle.
bool copyQuad(SDL_Renderer* sdl, SDL_Texture* handle, const SDL_Vertex* q) {
    for (int k = 1; k < 4; ++k) {
        if (std::memcmp(&q[k].color, &q[0].color, sizeof(SDL_Color)) != 0) {
            return false;
        }
    }
    int tw = 0, th = 0;
    SDL_QueryTexture(handle, nullptr, nullptr, &tw, &th);
    // Corners 0..3 are the picture's bottom-left, bottom-right, top-right and top-left (drawQuad).
    const SDL_FPoint &bl = q[0].position, &br = q[1].position, &tr = q[2].position, &tl = q[3].position;
    const float ex = tr.x - tl.x, ey = tr.y - tl.y, fx = bl.x - tl.x, fy = bl.y - tl.y;
    const float w = std::hypot(ex, ey), h = std::hypot(fx, fy);
    auto same = [](float a, float b) { return std::fabs(a - b) < 1e-4f; };
    const bool upright = q[3].tex_coord.x < q[2].tex_coord.x && q[3].tex_coord.y < q[0].tex_coord.y &&
                         same(q[0].tex_coord.x, q[3].tex_coord.x) &&
                         same(q[1].tex_coord.x, q[2].tex_coord.x) &&
                         same(q[0].tex_coord.y, q[1].tex_coord.y) && same(q[2].tex_coord.y, q[3].tex_coord.y);
    if (!upright || w < 1e-3f || h < 1e-3f || std::fabs(ex * fx + ey * fy) > 0.05f * w * h ||
        ex * fy - ey * fx < 0 || std::fabs(tl.x + ex + fx - br.x) > 0.05f ||
        std::fabs(tl.y + ey + fy - br.y) > 0.05f) {
        return false;
    }
    const SDL_Rect source{static_cast<int>(std::lround(q[3].tex_coord.x * tw)),
                          static_cast<int>(std::lround(q[3].tex_coord.y * th)),
                          static_cast<int>(std::lround((q[2].tex_coord.x - q[3].tex_coord.x) * tw)),
                          static_cast<int>(std::lround((q[0].tex_coord.y - q[3].tex_coord.y) * th))};
    const SDL_FRect dest{tl.x + (ex + fx) / 2 - w / 2, tl.y + (ey + fy) / 2 - h / 2, w, h};
    SDL_SetTextureColorMod(handle, q[0].color.r, q[0].color.g, q[0].color.b);
    SDL_SetTextureAlphaMod(handle, q[0].color.a);
    const double angle = std::atan2(ey, ex) * 180.0 / M_PI;
    if (std::fabs(angle) < 0.01) {
        SDL_RenderCopyF(sdl, handle, &source, &dest);
    } else {
        SDL_RenderCopyExF(sdl, handle, &source, &dest, angle, nullptr, SDL_FLIP_NONE);
    }
    SDL_SetTextureColorMod(handle, 255, 255, 255);
    SDL_SetTextureAlphaMod(handle, 255);
    return true;
}

// The floor for one more enemy: one blended quad covering an enemy's pixels. A frame of
// `count` such quads (each its own draw, spread over the play area, from one half-transparent
// texture), cleared and waited for as a frame is.
class QuadFloor {
public:
    explicit QuadFloor(SDL_Renderer* sdl) : sdl_(sdl) {
        std::vector<uint32_t> pixels(64 * 64, 0xc0ffffffu);
        texture_ = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 64, 64);
        SDL_UpdateTexture(texture_, nullptr, pixels.data(), 64 * 4);
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
    }
    ~QuadFloor() { SDL_DestroyTexture(texture_); }
    QuadFloor(const QuadFloor&) = delete;
    QuadFloor& operator=(const QuadFloor&) = delete;

    void draw(int count, double pixelsEach) {
        SDL_RenderSetClipRect(sdl_, nullptr);
        SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);
        SDL_RenderClear(sdl_);
        const float side = static_cast<float>(std::sqrt(std::max(1.0, pixelsEach)));
        static constexpr int kQuad[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < count; ++i) {
            const float x = 20 + static_cast<float>((i * 97) % 480),
                        y = 120 + static_cast<float>((i * 61) % 600);
            const SDL_Color white{255, 255, 255, 255};
            const SDL_Vertex v[4] = {{{x, y + side}, white, {0, 1}},
                                     {{x + side, y + side}, white, {1, 1}},
                                     {{x + side, y}, white, {1, 0}},
                                     {{x, y}, white, {0, 0}}};
            SDL_RenderGeometry(sdl_, texture_, v, 4, kQuad, 6);
        }
        SDL_RenderFlush(sdl_);
        bench::finishFrame(sdl_);
    }

private:
    SDL_Renderer* sdl_;
    SDL_Texture* texture_ = nullptr;
};

// The floor: the recorded frame sent with one SDL_RenderGeometry per draw of a node, from SDL
// textures of its own holding the same pixels (uploaded again when a picture changes, as the
// renderer does). On SDL's software renderer, quads that show a rectangle of their texture go
// through SDL's copy instead, as the game's renderer sends them there.
class Floor {
public:
    explicit Floor(SDL_Renderer* sdl) : sdl_(sdl) {}
    ~Floor() {
        for (auto& [texture, entry] : textures_) {
            SDL_DestroyTexture(entry.handle);
        }
    }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    void draw(const std::vector<bench::SdlCommand>& commands) {
        ++frame_;
        SDL_RenderSetClipRect(sdl_, nullptr);
        SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);
        SDL_RenderClear(sdl_);
        for (const bench::SdlCommand& command : commands) {
            if (command.clip) {
                SDL_RenderSetClipRect(sdl_, command.clipped ? &command.clipRect : nullptr);
                continue;
            }
            SDL_Texture* handle = upload(command.texture.get());
            if (handle != nullptr) {
                SDL_SetTextureBlendMode(handle, command.blend);
            } else {
                SDL_SetRenderDrawBlendMode(sdl_, command.blend);
            }
            if (gSoftware && handle != nullptr && isQuadList(command)) {
                for (size_t first = 0; first < command.vertices.size(); first += 4) {
                    if (!copyQuad(sdl_, handle, command.vertices.data() + first)) {
                        static constexpr int kQuad[6] = {0, 1, 2, 0, 2, 3};
                        SDL_RenderGeometry(sdl_, handle, command.vertices.data() + first, 4, kQuad, 6);
                    }
                }
                continue;
            }
            SDL_RenderGeometry(sdl_, handle, command.vertices.data(),
                               static_cast<int>(command.vertices.size()), command.indices.data(),
                               static_cast<int>(command.indices.size()));
        }
        SDL_RenderFlush(sdl_);
        bench::finishFrame(sdl_);
    }

    // Uploads, untimed, the pictures the renderer already holds that the floor has never seen: the
    // renderer let go of their pixels, so the floor would decode their files again.
    void prepare(const std::vector<bench::SdlCommand>& commands) {
        for (const bench::SdlCommand& command : commands) {
            engine::Texture* texture = command.texture.get();
            if (texture != nullptr && !texture->sourceFile().empty() && textures_.count(texture) == 0) {
                upload(texture);
            }
        }
    }

    // Drops the textures the last frame did not use (pictures of labels and effects that are gone).
    void forgetUnused() {
        for (auto it = textures_.begin(); it != textures_.end();) {
            if (it->second.lastFrame != frame_) {
                SDL_DestroyTexture(it->second.handle);
                it = textures_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    // Corners 4n..4n+3 drawn as triangles (0 1 2) (0 2 3), and nothing else.
    static bool isQuadList(const bench::SdlCommand& command) {
        static constexpr int kQuad[6] = {0, 1, 2, 0, 2, 3};
        if (command.vertices.size() % 4 != 0 || command.indices.size() != command.vertices.size() / 4 * 6) {
            return false;
        }
        for (size_t i = 0; i < command.indices.size(); ++i) {
            if (command.indices[i] != static_cast<int>(i / 6 * 4) + kQuad[i % 6]) {
                return false;
            }
        }
        return true;
    }

    struct Entry {
        engine::RefPtr<engine::Texture> texture; // keeps the address unique while the entry lives
        SDL_Texture* handle = nullptr;
        uint64_t version = 0;
        long lastFrame = 0;
    };

    SDL_Texture* upload(engine::Texture* texture) {
        if (texture == nullptr) {
            return nullptr;
        }
        Entry& entry = textures_[texture];
        entry.lastFrame = frame_;
        if (entry.handle != nullptr && entry.version == texture->version()) {
            return entry.handle;
        }
        int w = texture->width(), h = texture->height();
        int tw = 0, th = 0;
        if (entry.handle != nullptr) {
            SDL_QueryTexture(entry.handle, nullptr, nullptr, &tw, &th);
        }
        if (entry.handle == nullptr || tw != w || th != h) {
            if (entry.handle != nullptr) {
                SDL_DestroyTexture(entry.handle);
            }
            entry.handle = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
            SDL_SetTextureScaleMode(entry.handle,
                                    texture->isSmooth() ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        }
        SDL_UpdateTexture(entry.handle, nullptr, texture->pixels().data(), w * 4);
        entry.texture = texture;
        entry.version = texture->version();
        return entry.handle;
    }

    SDL_Renderer* sdl_;
    long frame_ = 0;
    std::unordered_map<engine::Texture*, Entry> textures_;
};

// The running game and everything it needs: the display, the profile in a temporary data folder,
// silent audio, the desktop host and the play session of the desktop program.
class BusyPlayScreen {
public:
    static BusyPlayScreen* shared() {
        static std::unique_ptr<BusyPlayScreen> screen = [] {
            auto made = std::unique_ptr<BusyPlayScreen>(new BusyPlayScreen());
            return made->display_ ? std::move(made) : nullptr;
        }();
        return screen.get();
    }

    ~BusyPlayScreen() {
        engine::Stage::instance().end();
        engine::Audio::setShared(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(dataDir_, ignored);
    }

    engine::Display& display() { return *display_; }
    SDL_Renderer* sdl() const { return static_cast<SDL_Renderer*>(display_->nativeRenderer()); }
    vexbolt::GameLayer* screen() const { return vexbolt::desktop::PlaySession::runningScreen(); }

    // One frame of the game with the typist's key presses and the waves that keep the crowd up,
    // timed; a new game when this one is spent, untimed.
    double step() {
        if (needsNewGame()) {
            newGame();
            setCrowd(crowd_);
        }
        auto start = Clock::now();
        type();
        engine::Stage::instance().step(kStep);
        keepBusy();
        return msSince(start);
    }

    // The crowd the screen is kept at from now on.
    // The waves stop short of very large crowds; the rest are standing enemies made as a wave
    // makes them, spread over the play area (drawn and animated, not moving).
    void setCrowd(size_t enemies) {
        crowd_ = enemies;
        for (const engine::RefPtr<Enemy>& extra : extras_) {
            extra->removeFromParent();
        }
        extras_.clear();
        if (screen() != nullptr && screen()->getEnemies().size() > crowd_) {
            newGame(); // starts with the smaller crowd
        } else {
            fill();
        }
        vexbolt::GameLayer* game = screen();
        const engine::Size visible = engine::Stage::instance().getVisibleSize();
        for (size_t i = game != nullptr ? game->getEnemies().size() : crowd_; i < crowd_; ++i) {
            Enemy* enemy = spawn();
            if (enemy == nullptr) {
                break;
            }
            const float x = 80 + static_cast<float>((i * 97) % 480) * (visible.width - 160) / 480;
            const float y = visible.height * (0.35f + 0.6f * static_cast<float>((i * 61) % 300) / 300);
            enemy->setPosition(x, y);
            extras_.emplace_back(enemy);
        }
    }

    // A new enemy with a word, as a wave makes it, in the play screen; null without one.
    vexbolt::Enemy* spawn() {
        vexbolt::GameLayer* game = screen();
        vexbolt::Enemy* enemy =
            game != nullptr ? vexbolt::Enemy::createWithFile(vexbolt::kEnemyKindSingle) : nullptr;
        if (enemy != nullptr) {
            enemy->setText(words_[spawned_++ % words_.size()]);
            game->addChild(enemy, 1);
        }
        return enemy;
    }

    static size_t countNodes(const engine::Node* node) {
        size_t n = 1;
        for (const auto& child : node->getChildren()) {
            n += countNodes(child);
        }
        return n;
    }

    size_t enemyCount() const { return (screen() ? screen()->getEnemies().size() : 0) + extras_.size(); }

    // The pixels one enemy draws, inside the renderer's clips (what shows of it): a frame counted
    // with the enemies shown and again with them hidden, untimed.
    double pixelsPerEnemy(engine::Renderer& renderer) {
        std::vector<engine::Node*> enemies;
        if (screen() != nullptr) {
            for (const engine::RefPtr<Enemy>& enemy : screen()->getEnemies()) {
                enemies.push_back(enemy.get());
            }
        }
        for (const engine::RefPtr<Enemy>& extra : extras_) {
            enemies.push_back(extra.get());
        }
        if (enemies.empty()) {
            return 0;
        }
        auto counted = [&] {
            renderer.setCountsPixels(true);
            engine::renderStage(renderer, engine::Stage::instance());
            renderer.setCountsPixels(false);
            return renderer.pixelsDrawn();
        };
        counted(); // a layer that changed is kept from the next frame on: count as it stands
        const double shown = counted();
        for (engine::Node* enemy : enemies) {
            enemy->setVisible(false);
        }
        counted();
        const double hidden = counted();
        for (engine::Node* enemy : enemies) {
            enemy->setVisible(true);
        }
        return (shown - hidden) / static_cast<double>(enemies.size());
    }
    int games() const { return games_; }

private:
    BusyPlayScreen() {
        engine::DisplayConfig config;
        config.width = kWidth;
        config.height = kHeight;
        config.headless = true;
        config.softwareRenderer = gSoftware;
        display_ = engine::Display::open(config);
        if (!display_) {
            return;
        }
        dataDir_ = std::filesystem::temp_directory_path() /
                   ("vexbolt-play-bench-" + std::to_string(static_cast<long>(::getpid())));
        std::filesystem::create_directories(dataDir_);
        engine::Files& files = engine::Files::instance();
        files.setResourceRoot(VEXBOLT_RESOURCE_DIR);
        files.setWritablePath(dataDir_.string());
        host_.install();
        engine::Stage& stage = engine::Stage::instance();
        engine::Audio::setShared(
            std::make_unique<engine::RecordingAudio>([&stage] { return stage.getTotalTime(); }));
        stage.setFrameSize(display_->pixelSize());
        stage.setAnimationInterval(kStep);
        vexbolt::GameRandom::shared().seed(3);
        {
            // The first scene puts the content on the search paths and makes the profile; the first
            // game of a profile is the tutorial, which the benchmark skips.
            engine::AutoreleasePool::Scope pool;
            engine::RefPtr<engine::Scene> first(session_.createScene("normal", 0));
            vexbolt::UserManager::getInstance()->setIsTutorial(true);
        }
        newGame();
    }

    void newGame() {
        engine::Stage& stage = engine::Stage::instance();
        {
            engine::AutoreleasePool::Scope pool;
            engine::Scene* scene = session_.createScene("normal", 0);
            if (stage.getRunningScene() != nullptr) {
                stage.replaceScene(scene);
            } else {
                stage.runWithScene(scene);
            }
        }
        ++games_;
        // Past the hero's entrance.
        for (int i = 0; i < 600 && (screen() == nullptr || !screen()->isPlaying()); ++i) {
            stage.step(kStep);
        }
        fill();
    }

    // A steady typist at 200 letters a minute on the on-screen keys, as the desktop's autoplayer
    // types (press, release half a letter later), without its bombs: a bomb would empty the screen.
    void type() {
        const int interval = static_cast<int>(60.0f / kLettersPerMinute / kStep + 0.5f);
        ++frame_;
        if (frame_ == releaseFrame_) {
            keys_.releaseCharacter();
        }
        vexbolt::GameLayer* game = screen();
        if (game == nullptr || frame_ < nextPress_) {
            return;
        }
        nextPress_ = frame_ + interval;
        for (const engine::RefPtr<Enemy>& enemy : game->getEnemies()) {
            const int typed = enemy->getTypedCount();
            if (enemy->getIsBoss() || enemy->getIsLanded() || typed >= enemy->getLetterCount()) {
                continue;
            }
            if (keys_.pressCharacter(enemy->getLetters()[static_cast<size_t>(typed)])) {
                releaseFrame_ = frame_ + interval / 2;
                break;
            }
        }
    }

    // Calls waves until 30 enemies are in play and spreads them over the play area.
    void fill() {
        vexbolt::GameLayer* game = screen();
        if (game == nullptr) {
            return;
        }
        for (size_t i = 0; i < 4 * crowd_ && game->getEnemies().size() < crowd_ && game->isWavesEnabled();
             ++i) {
            game->createNewEnemy();
        }
        const auto& enemies = game->getEnemies();
        const float top = engine::Stage::instance().getVisibleOrigin().y +
                          engine::Stage::instance().getVisibleSize().height;
        for (size_t i = 0; i < enemies.size(); ++i) {
            Enemy& enemy = *enemies[i];
            const float low = groundOf(enemy) + kGroundMargin;
            const float high = top - enemy.getContentSize().height * 0.5f;
            enemy.setPositionY(low + (high - low) * (static_cast<float>(i) + 0.5f) /
                                         static_cast<float>(enemies.size()));
            // The benchmark calls the waves itself.
            enemy.setTag(0);
        }
    }

    using Enemy = vexbolt::Enemy;
    static constexpr float kGroundMargin = 60;

    // The height at which an enemy lands: on top of the keyboard, as the play screen places it.
    float groundOf(const Enemy& enemy) const {
        const engine::NineSliceSprite* panel = screen()->getLetterPanel();
        return panel->getPositionY() + panel->getContentSize().height + enemy.getContentSize().height * 0.5f +
               30;
    }

    bool needsNewGame() const {
        vexbolt::GameLayer* game = screen();
        return game == nullptr || game->isGameEnded() || game->getLives() < 2 ||
               game->getLevel() >= kLastLevel || !game->isWavesEnabled();
    }

    void keepBusy() {
        vexbolt::GameLayer* game = screen();
        if (needsNewGame()) {
            return;
        }
        const float top = engine::Stage::instance().getVisibleOrigin().y +
                          engine::Stage::instance().getVisibleSize().height;
        for (const engine::RefPtr<Enemy>& enemy : game->getEnemies()) {
            if (!enemy->getIsLanded() && enemy->getPositionY() < groundOf(*enemy) + kGroundMargin) {
                enemy->setPositionY(top + enemy->getContentSize().height * 0.5f);
            }
        }
        if (game->getEnemies().size() < crowd_ && game->isPlaying()) {
            const size_t before = game->getEnemies().size();
            game->createNewEnemy();
            for (size_t i = before; i < game->getEnemies().size(); ++i) {
                game->getEnemies()[i]->setTag(0);
            }
        }
    }

    std::unique_ptr<engine::Display> display_;
    std::filesystem::path dataDir_;
    vexbolt::desktop::DesktopHost host_;
    vexbolt::desktop::PlaySession session_;
    vexbolt::desktop::KeyboardMapping keys_{&vexbolt::desktop::PlaySession::runningScreen};
    size_t crowd_ = kEnemies;
    std::vector<engine::RefPtr<Enemy>> extras_;
    size_t spawned_ = 0;
    const std::vector<std::string> words_{"drum", "quiet", "lamp", "heavy", "zone", "brisk"};
    long frame_ = 0;
    long nextPress_ = 0;
    long releaseFrame_ = -1;
    int games_ = 0;
};

struct FrameFigures {
    double enemies = 0;
    double updateMs = 0;
    double renderMs = 0;
    double floorMs = 0;
    double batches = 0;
    double mergedMs = 0; // the merged floor
    double mergedDraws = 0;
    double pixels = 0;
    double drawnPixels = 0; // what the renderer itself drew, inside its clips (sampled frames)
    double quadMs = 0;      // the frame of one blended quad per enemy
    double quadPixels = 0;  // of each quad: what one enemy draws
};
double gUpdateMs = 0;
std::map<int, FrameFigures> gFrames; // by crowd asked for
double gSpawnUs = 0, gSpawnFloorUs = 0, gSpawnNodes = 0;

void BM_PlayUpdate(benchmark::State& state) {
    BusyPlayScreen* busy = BusyPlayScreen::shared();
    if (busy == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    busy->setCrowd(kEnemies);
    engine::Stage::instance().setRenderCallback({});
    double totalMs = 0;
    double enemies = 0;
    for (auto _ : state) {
        double ms = busy->step();
        state.SetIterationTime(ms / 1000.0);
        totalMs += ms;
        enemies += static_cast<double>(busy->enemyCount());
    }
    auto n = static_cast<double>(state.iterations());
    gUpdateMs = totalMs / n;
    state.counters["enemies"] = enemies / n;
    state.counters["budget_pct"] = 100.0 * gUpdateMs / bench::kFrameBudgetMs;
    state.counters["games"] = busy->games();
}
BENCHMARK(BM_PlayUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void BM_PlayFrame(benchmark::State& state) {
    BusyPlayScreen* busy = BusyPlayScreen::shared();
    if (busy == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    const int crowd = static_cast<int>(state.range(0));
    busy->setCrowd(static_cast<size_t>(crowd));
    engine::Stage& stage = engine::Stage::instance();
    engine::Renderer& renderer = busy->display().renderer();
    vexbolt::test::RecordingRenderer recorder(renderer.outputSize());
    Floor floor(busy->sdl());
    FrameFigures f;
    long iteration = 0;
    double drawnPixels = 0;
    int counted = 0;
    QuadFloor quads(busy->sdl());
    busy->step();
    const double quadPixels = busy->pixelsPerEnemy(renderer);
    for (auto _ : state) {
        double frameUpdateMs = busy->step();
        // The frame just stepped, as the floor will draw it.
        engine::renderStage(recorder, stage);
        const std::vector<bench::SdlCommand> commands = bench::toSdlCommands(recorder, renderer.outputSize());
        floor.prepare(commands);
        const std::vector<bench::SdlCommand> merged = mergedByTexture(commands);
        double frameRenderMs = 0, frameFloorMs = 0;
        // The quad floor: before the pair, or after it, in turn.
        const int quadCount = static_cast<int>(busy->enemyCount());
        const bool quadsFirst = (iteration / 2) % 2 == 0;
        double frameQuadMs = 0;
        auto drawQuads = [&] {
            const auto quadStart = Clock::now();
            quads.draw(quadCount, quadPixels);
            frameQuadMs = msSince(quadStart);
        };
        if (quadsFirst) {
            drawQuads();
        }
        bench::timeAgainstFloor(
            iteration++,
            [&] {
                engine::renderStage(renderer, stage);
                bench::finishFrame(busy->sdl());
            },
            [&] { floor.draw(commands); }, frameRenderMs, frameFloorMs);
        if (!quadsFirst) {
            drawQuads();
        }
        f.quadMs += frameQuadMs;
        const auto mergedStart = Clock::now();
        floor.draw(merged);
        const double frameMergedMs = msSince(mergedStart);
        floor.forgetUnused();
        if (iteration % 16 == 1) {
            // Once in a while, the same frame again, untimed, counting what the renderer draws.
            renderer.setCountsPixels(true);
            engine::renderStage(renderer, stage);
            drawnPixels += renderer.pixelsDrawn();
            ++counted;
            renderer.setCountsPixels(false);
        }
        f.mergedMs += frameMergedMs;
        f.mergedDraws += static_cast<double>(merged.size());
        f.pixels += coveredPixels(commands);
        state.SetIterationTime((frameUpdateMs + frameRenderMs) / 1000.0);
        f.updateMs += frameUpdateMs;
        f.renderMs += frameRenderMs;
        f.floorMs += frameFloorMs;
        f.enemies += static_cast<double>(busy->enemyCount());
        f.batches += static_cast<double>(renderer.batchCount());
    }
    auto n = static_cast<double>(state.iterations());
    f = {f.enemies / n,     f.updateMs / n, f.renderMs / n,
         f.floorMs / n,     f.batches / n,  f.mergedMs / n,
         f.mergedDraws / n, f.pixels / n,   counted > 0 ? drawnPixels / counted : 0,
         f.quadMs / n,      quadPixels};
    gFrames[crowd] = f;
    state.SetLabel(renderer.name());
    state.counters["enemies"] = f.enemies;
    state.counters["batches"] = f.batches;
    state.counters["update_ms"] = f.updateMs;
    state.counters["render_ms"] = f.renderMs;
    state.counters["floor_ms"] = f.floorMs;
    state.counters["ratio"] = f.renderMs / f.floorMs;
    state.counters["merged_ms"] = f.mergedMs;
    state.counters["merged_draws"] = f.mergedDraws;
    state.counters["mpixels"] = f.pixels / 1e6;
    state.counters["drawn_screens"] = f.drawnPixels / (kWidth * kHeight);
    state.counters["budget_pct"] = 100.0 * (f.updateMs + f.renderMs) / bench::kFrameBudgetMs;
}
BENCHMARK(BM_PlayFrame)
    ->Arg(10)
    ->Arg(30)
    ->Arg(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

void BM_Spawn(benchmark::State& state) {
    BusyPlayScreen* busy = BusyPlayScreen::shared();
    if (busy == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    busy->setCrowd(kEnemies);
    double spawnMs = 0, floorMs = 0, nodes = 0;
    long iteration = 0;
    engine::RefPtr<vexbolt::Enemy> first(busy->spawn()); // the first enemy of the run parses its files
    if (!first) {
        state.SkipWithError("no enemy");
        return;
    }
    const size_t treeSize = BusyPlayScreen::countNodes(first.get());
    first->removeFromParent();
    for (auto _ : state) {
        engine::AutoreleasePool::Scope pool;
        vexbolt::Enemy* made = nullptr;
        bench::timeAgainstFloor(
            iteration++, [&] { made = busy->spawn(); },
            [&] {
                // The floor: as many plain nodes, made and put together.
                engine::Node* root = engine::Node::create();
                for (size_t i = 1; i < treeSize; ++i) {
                    root->addChild(engine::Node::create());
                }
                benchmark::DoNotOptimize(root);
            },
            spawnMs, floorMs);
        if (made != nullptr) {
            nodes += static_cast<double>(BusyPlayScreen::countNodes(made));
            made->removeFromParent();
        }
    }
    auto n = static_cast<double>(state.iterations());
    gSpawnUs = 1000 * spawnMs / n;
    gSpawnFloorUs = 1000 * floorMs / n;
    gSpawnNodes = nodes / n;
    state.counters["spawn_us"] = gSpawnUs;
    state.counters["floor_us"] = gSpawnFloorUs;
    state.counters["nodes"] = gSpawnNodes;
    state.counters["ratio"] = gSpawnUs / gSpawnFloorUs;
}
BENCHMARK(BM_Spawn)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    // Our own flag first: benchmark's parser refuses flags it does not know.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--software") {
            gSoftware = true;
            for (int j = i; j + 1 < argc; ++j) {
                argv[j] = argv[j + 1];
            }
            --argc;
            break;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double budget = bench::kFrameBudgetMs;
    std::printf("\nbusy play screen at %dx%d (keyboard, effects, a crowd of enemies), %s, %u cores\n", kWidth,
                kHeight, gSoftware ? "software renderer" : "OpenGL ES 2 renderer",
                std::thread::hardware_concurrency());
    if (gUpdateMs > 0) {
        std::printf("  update alone (%zu enemies) %8.1f us, %.2f%% of the 16.7 ms frame (target < 1%%)\n",
                    kEnemies, gUpdateMs * 1000, 100 * gUpdateMs / budget);
    }
    for (const auto& [crowd, f] : gFrames) {
        std::printf(
            "  %3d enemies (%5.1f): drawing %7.3f ms, bare SDL floor %7.3f ms, ratio %.3f (target < %s), "
            "%.0f batches; update + drawing %.1f%% of the frame\n",
            crowd, f.enemies, f.renderMs, f.floorMs, f.renderMs / f.floorMs, gSoftware ? "1.5" : "1.25",
            f.batches, 100 * (f.updateMs + f.renderMs) / budget);
        std::printf("        merged floor %7.3f ms in %.0f draws (drawing %.2f x it); %.2f Mpixels covered\n",
                    f.mergedMs, f.mergedDraws, f.renderMs / f.mergedMs, f.pixels / 1e6);
        std::printf(
            "        the renderer draws %.2f Mpixels, %.2f x the screen (the recorded tree covers %.2f x)\n",
            f.drawnPixels / 1e6, f.drawnPixels / (kWidth * kHeight), f.pixels / (kWidth * kHeight));
    }
    auto few = gFrames.find(10), many = gFrames.find(300);
    if (few != gFrames.end() && many != gFrames.end() && many->second.enemies > few->second.enemies) {
        double perEnemyUs = 1000 * (many->second.renderMs - few->second.renderMs) /
                            (many->second.enemies - few->second.enemies);
        double frameMs = many->second.updateMs + many->second.renderMs;
        std::printf("  one more enemy costs %.1f us of drawing (target <= 15 us); the 300-enemy frame takes "
                    "%.2f ms, %s the 16.7 ms budget\n",
                    perEnemyUs, frameMs, frameMs < budget ? "under" : "OVER");
        const double enemiesMore = many->second.enemies - few->second.enemies;
        const double mergedPerEnemyUs = 1000 * (many->second.mergedMs - few->second.mergedMs) / enemiesMore;
        std::printf(
            "  the merged floor's one more enemy costs %.1f us (drawing %.2f x it), for %.0f pixels an "
            "enemy covers\n",
            mergedPerEnemyUs, perEnemyUs / mergedPerEnemyUs,
            (many->second.pixels - few->second.pixels) / enemiesMore);
        const double quadUs =
            1000 * (many->second.quadMs - few->second.quadMs) / (many->second.enemies - few->second.enemies);
        std::printf(
            "  one blended quad of an enemy's %.0f drawn pixels costs %.1f us (frames of one such quad an "
            "enemy, alternated with the frames above): one more enemy is %.2f x it (target <= 1.25)\n",
            many->second.quadPixels, quadUs, perEnemyUs / quadUs);
        const double noEnemy =
            few->second.drawnPixels -
            few->second.enemies * (many->second.drawnPixels - few->second.drawnPixels) / enemiesMore;
        const double noEnemyTree = few->second.pixels - few->second.enemies *
                                                            (many->second.pixels - few->second.pixels) /
                                                            enemiesMore;
        std::printf("  before any enemy the renderer draws %.2f x the screen (the recorded tree %.2f x)\n",
                    noEnemy / (kWidth * kHeight), noEnemyTree / (kWidth * kHeight));
    }
    if (gSpawnUs > 0) {
        std::printf("  a spawn %.1f us (target <= 15 us), %.1f x the floor of %.0f plain nodes (%.1f us)\n",
                    gSpawnUs, gSpawnUs / gSpawnFloorUs, gSpawnNodes, gSpawnFloorUs);
    }
    return 0;
}
