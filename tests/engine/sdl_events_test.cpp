// Window events reach the game the way a player produces them: SDL events are
// pushed into SDL's own queue and the display's event pump turns them into
// touches in design space, key presses and background/foreground calls.
#include <SDL.h>

#include <string>
#include <vector>

#include "draw_fixture.h"
#include "engine/input.h"
#include "stage_fixture.h"

namespace {

using vexbolt::test::headlessDisplay;
using vexbolt::test::StageTest;

class SdlEventsTest : public StageTest {
protected:
    void SetUp() override {
        display_ = &headlessDisplay();
        StageTest::SetUp();
        stage().setFrameSize(display_->pixelSize()); // 128x128 pixels: the design area is 1136x1136
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    void mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        push(e);
    }
    void key(Uint32 type, SDL_Keycode sym, int repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.repeat = static_cast<Uint8>(repeat);
        push(e);
    }
    void window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        push(e);
    }
    void pump() { display_->pumpEvents(stage(), events_); }

    engine::Display* display_ = nullptr;
    engine::DisplayEvents events_;
};

TEST_F(SdlEventsTest, MouseBecomesOneFingerTouchInDesignSpace) {
    std::vector<std::string> log;
    engine::Node* target = engine::Node::create();
    target->setContentSize(stage().getVisibleSize());
    scene()->addChild(target);
    engine::TouchListener* listener = engine::TouchListener::create();
    listener->onTouchBegan = [&](const engine::Touch& t) {
        log.push_back("began " + std::to_string(static_cast<int>(t.location.x)) + "," +
                      std::to_string(static_cast<int>(t.location.y)));
        return true;
    };
    listener->onTouchMoved = [&](const engine::Touch&) { log.push_back("moved"); };
    listener->onTouchEnded = [&](const engine::Touch& t) {
        log.push_back("ended " + std::to_string(static_cast<int>(t.location.y)));
    };
    stage().getInput().addTouchListener(listener, target);

    mouse(SDL_MOUSEBUTTONDOWN, 64, 32); // pixel y down, design y up: 1136 - 32 * 8.875
    mouse(SDL_MOUSEMOTION, 64, 40);
    mouse(SDL_MOUSEBUTTONUP, 64, 128);
    mouse(SDL_MOUSEMOTION, 10, 10); // no button held: no touch
    pump();
    EXPECT_EQ(log, (std::vector<std::string>{"began 568,852", "moved", "ended 0"}));
}

TEST_F(SdlEventsTest, KeysReachListenersEscapeIsBackAndHeldKeysDoNotRepeat) {
    std::vector<std::string> log;
    stage().getInput().addKeyListener(
        scene(), [&](engine::KeyCode k) { log.push_back("up " + std::to_string(static_cast<int>(k))); },
        [&](engine::KeyCode k) { log.push_back("down " + std::to_string(static_cast<int>(k))); });
    key(SDL_KEYDOWN, SDLK_a);
    key(SDL_KEYDOWN, SDLK_a, /*repeat=*/1);
    key(SDL_KEYUP, SDLK_a);
    key(SDL_KEYUP, SDLK_ESCAPE);
    key(SDL_KEYUP, SDLK_F5); // not a key the game knows
    pump();
    const std::string back = std::to_string(static_cast<int>(engine::KeyCode::Back));
    EXPECT_EQ(log, (std::vector<std::string>{"down 97", "up 97", "up " + back}));
}

TEST_F(SdlEventsTest, FocusAndMinimiseReachBackgroundAndForegroundOnceEach) {
    int background = 0, foreground = 0, quit = 0;
    events_.onBackground = [&] { ++background; };
    events_.onForeground = [&] { ++foreground; };
    events_.onQuit = [&] { ++quit; };
    window(SDL_WINDOWEVENT_FOCUS_LOST);
    pump();
    window(SDL_WINDOWEVENT_MINIMIZED); // still in the background: not reported again
    pump();
    window(SDL_WINDOWEVENT_RESTORED);
    pump();
    EXPECT_EQ(background, 1);
    EXPECT_EQ(foreground, 1);

    // A window hidden and shown again within one frame (SDL does that while it
    // sets a window up) has not been to the background.
    window(SDL_WINDOWEVENT_HIDDEN);
    window(SDL_WINDOWEVENT_SHOWN);
    window(SDL_WINDOWEVENT_CLOSE);
    pump();
    EXPECT_EQ(background, 1);
    EXPECT_EQ(foreground, 1);
    EXPECT_EQ(quit, 1);
}

TEST_F(SdlEventsTest, LosingFocusMidTouchCancelsIt) {
    bool cancelled = false;
    engine::Node* target = engine::Node::create();
    target->setContentSize(stage().getVisibleSize());
    scene()->addChild(target);
    engine::TouchListener* listener = engine::TouchListener::create();
    listener->onTouchBegan = [](const engine::Touch&) { return true; };
    listener->onTouchCancelled = [&](const engine::Touch&) { cancelled = true; };
    stage().getInput().addTouchListener(listener, target);
    mouse(SDL_MOUSEBUTTONDOWN, 10, 10);
    window(SDL_WINDOWEVENT_FOCUS_LOST);
    pump();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(stage().getInput().isTouchActive());
    window(SDL_WINDOWEVENT_FOCUS_GAINED); // leave the shared display in the foreground
    pump();
}

} // namespace
