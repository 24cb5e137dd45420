// The keys the presentation asks about, fed with real SDL key events.
#include "platform/input.h"
#include "support/gl_test_context.h"

#include <gtest/gtest.h>

#include <SDL.h>

namespace velmora {
namespace {

using platform::Key;
using platform::keyDownOrPressed;

void pressAndRelease(SDL_Keycode key, SDL_Scancode scancode, Uint16 modifiers) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = modifiers;
    SDL_PushEvent(&event);
    event.type = SDL_KEYUP;
    SDL_PushEvent(&event);
}

class Keys : public ::testing::Test {
protected:
    void SetUp() override {
        test::useGlContext();
        // Forget presses of earlier tests.
        for (const Key key : {Key::escape, Key::control, Key::s})
            keyDownOrPressed(key);
    }
};

// The editor reloads on Ctrl+S: it asks for Control, then for S.
TEST_F(Keys, AnSTypedBeforeControlDoesNotMakeCtrlS) {
    pressAndRelease(SDLK_s, SDL_SCANCODE_S, KMOD_NONE);
    pressAndRelease(SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_NONE);
    EXPECT_TRUE(keyDownOrPressed(Key::control));
    EXPECT_FALSE(keyDownOrPressed(Key::s));
}

TEST_F(Keys, CtrlSBetweenTwoFramesCounts) {
    for (const Uint16 control : {KMOD_LCTRL, KMOD_RCTRL}) {
        pressAndRelease(SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_NONE);
        pressAndRelease(SDLK_s, SDL_SCANCODE_S, control);
        EXPECT_TRUE(keyDownOrPressed(Key::control)) << control;
        EXPECT_TRUE(keyDownOrPressed(Key::s)) << control;
        EXPECT_FALSE(keyDownOrPressed(Key::s)) << "a press counts once";
    }
}

} // namespace
} // namespace velmora
