// Ending the process.
//
// The presentation ends from inside its frame loop and releases nothing: the
// process simply exits. Before it does, buffered standard output is flushed
// (it may be a pipe or a file) and anything registered with onExit runs, so a
// changed display mode or a hidden cursor never outlives the program.
#pragma once

#include <string_view>

namespace velmora::platform {

// Registers a function that exitProcess runs before the process ends. At most
// a handful are expected; later registrations run first.
void onExit(void (*restore)());

// Flushes stdout and stderr, runs the onExit functions and ends the process
// with `code`, without the standard library's exit handlers; or, when a
// signal has asked the program to end (interrupt.h), by that signal as
// exitProcessOnSignal does, since the program may have been ending for
// another reason when it came.
[[noreturn]] void exitProcess(int code);

// The same clean-up, then ends the process as `signal`'s default action
// would (status 128 + signal in a shell): for a program that was asked to
// end by that signal (see interrupt.h).
[[noreturn]] void exitProcessOnSignal(int signal);

// Writes "<program>: <what>" as one line on stderr.
void warn(std::string_view what);

// Warns and ends the process with status 1.
[[noreturn]] void fail(std::string_view what);

} // namespace velmora::platform
