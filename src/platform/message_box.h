// A modal message for the author.
#pragma once

namespace velmora::platform {

// Shows `text` in a modal box with an empty caption and one OK button, and
// returns when the box is dismissed. When no box can be shown, one line
// saying why and then the text go to stderr instead.
void showMessageBox(const char* text);

} // namespace velmora::platform
