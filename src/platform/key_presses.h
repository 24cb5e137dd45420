// Presses of the editor's transport keys, in order, each auto-repeat
// included, so that a key held down keeps acting and two quick presses
// between frames both count.
//
// Keys are taken by the character they type on the keyboard's layout
// without modifiers ("[" is the key that types "["). Only the editor build
// watches them.
#pragma once

#include <vector>

namespace velmora::platform {

enum class PressedKey { space, left, right, pageUp, pageDown, home, leftBracket, rightBracket, backslash };

struct KeyPress {
    PressedKey key;
    // Either Shift key was down with it.
    bool shift = false;
};

// Starts recording presses in the presentation's window; call after
// openWindow. Presses are not recorded before.
void watchKeyPresses();

// The presses recorded since the last call, oldest first. At most a few
// dozen are kept between two calls; later ones are dropped.
std::vector<KeyPress> takeKeyPresses();

} // namespace velmora::platform
