// Ending a program from outside: Ctrl+C in a terminal, kill, timeout, a
// service manager or a terminal that closes (SIGINT, SIGTERM and SIGHUP).
//
// After catchInterrupts() the first of these signals only asks the program
// to end: it is recorded, and the program asks interruptSignal() where it
// can stop cleanly (after a frame), leaves through its ordinary exit path
// and ends with exitProcessOnSignal (process.h), so that whoever started it
// sees the signal. A message box that is up when the signal comes is closed
// (message_box.h), since its modal wait would otherwise keep the program
// alive. A second signal while the program ends takes the signal's default
// action at once.
//
// The window system's own quit request (closing the window) is not one of
// these: the presentation ignores it.
#pragma once

namespace velmora::platform {

void catchInterrupts();

// The signal that asked the program to end, or 0.
int interruptSignal();

// For the very end of the exit path: gives the signals back their default
// action, so that one coming from now on ends the process at once, and
// returns the signal that asked the program to end, or 0.
int stopCatchingInterrupts();

} // namespace velmora::platform
