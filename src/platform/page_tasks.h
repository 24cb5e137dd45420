// Work of the page's own between the browser's animation frames. Web build
// only.
#pragma once

namespace velmora::platform {

// Runs `task` soon, as a task of its own: after the events and animation
// frames already due (keys and clicks are answered between two tasks), with
// no wait of its own (a message posted to the page, not a timer, which the
// browser holds back to 4 ms and more).
void runSoon(void (*task)());

} // namespace velmora::platform
