// What a command-line program tells its user through the terminal: whether
// stderr is one (a progress bar redraws itself there, a log gets lines), and
// the name of a signal that ended it.
#pragma once

#include <string>

namespace velmora::platform {

bool stderrIsTerminal();

// "SIGINT" for SIGINT, as a shell writes it.
std::string signalName(int signal);

} // namespace velmora::platform
