// Key-downs between input.cpp, which takes one message of any kind off the
// thread's queue each frame, and key_presses.cpp (editor build), which reads
// the transport keys from the same queue: a key-down that the first takes is
// kept for the second once it watches, oldest first.
#pragma once

#include "platform/win32/windows_api.h"

#include <vector>

namespace velmora::platform {

struct KeyDown {
    WPARAM virtualKey;
    // Either Shift key was down with it.
    bool shift;
};

// The key-down `message` has just been taken off the queue.
KeyDown keyDownOf(const MSG& message);

// From now on removeOneEvent keeps the key-downs it takes (at most a few
// dozen between two calls of takeKeptKeyDowns).
void keepKeyDowns();

// The key-downs kept since the last call, oldest first.
std::vector<KeyDown> takeKeptKeyDowns();

} // namespace velmora::platform
