// Keyboard and the event queue.
//
// The presentation reacts to no window-system event; it only takes at most
// one pending event off the queue per frame so that the queue keeps moving,
// and asks whether a few keys are down. A key counts when it is down now or
// was pressed at any time since that key was last asked about, so a press and
// release that fall between two frames is not lost.
#pragma once

namespace velmora::platform {

enum class Key { escape, control, s };

// Starts watching the keys; openWindow calls it.
void watchKeys();

// Takes at most one pending event off the queue and ignores it, whatever it
// is (a quit request included).
void removeOneEvent();

// True when `key` is down or has been pressed since the previous call for the
// same key. Control means either Control key. For S only a press made while
// Control was down counts, so that Control then S, asked in one frame, means
// the two keys were down together.
bool keyDownOrPressed(Key key);

} // namespace velmora::platform
