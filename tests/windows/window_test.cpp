// The Windows window layer's own cases, under Wine: more than one window in
// a process, and the drawable size it reports.
#include "platform/window.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// The window class is the process's: a second window reuses it (registering
// it again fails with ERROR_CLASS_ALREADY_EXISTS).
TEST(Window, ASecondWindowOpensInTheSameProcessAtItsOwnSize) {
    platform::WindowRequest first;
    first.width = 64;
    first.height = 36;
    first.hidden = true;
    platform::WindowRequest second = first;
    second.width = 48;
    const platform::Window one = platform::openWindow(first);
    const platform::Window two = platform::openWindow(second);
    EXPECT_NE(one.native, two.native);
    const platform::DisplayMode size = platform::drawableSize(two);
    EXPECT_EQ(size.width, 48);
    EXPECT_EQ(size.height, 36);
    EXPECT_EQ(platform::drawableSize(one).width, 64);
}

} // namespace
} // namespace velmora
