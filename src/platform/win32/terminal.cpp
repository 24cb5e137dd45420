#include "platform/terminal.h"

#include <csignal>
#include <cstdio>
#include <io.h>

namespace velmora::platform {

bool stderrIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

// The C runtime's few signals; the console's control events arrive as
// SIGINT (see interrupt.h).
std::string signalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGBREAK:
        return "SIGBREAK";
    default:
        return "signal " + std::to_string(signal);
    }
}

} // namespace velmora::platform
