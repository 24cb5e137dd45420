// A modal message for the author.
#pragma once

namespace velmora::platform {

// Shows `text` in a modal box with an empty caption and one OK button, and
// returns when the box is dismissed. When no box can be shown, one line
// saying why and then the text go to stderr instead. A box that is up when
// the program is asked to end (interrupt.h) is closed within a moment, and
// none is shown after that.
void showMessageBox(const char* text);

// A program that shows boxes calls this first thing in main. Where a backend
// shows the box from a process of its own, started from the program's own
// file, this is where that process shows it and ends; elsewhere, and in the
// program itself, it returns at once.
void serveMessageBox(int argc, char** argv);

} // namespace velmora::platform
