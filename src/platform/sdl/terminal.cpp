/*
 * Asks the C library about stderr and signal names.
 */
#include "platform/terminal.h"

#include <cstring>
#include <unistd.h>

namespace velmora::platform {

bool stderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

std::string signalName(int signal) {
    // Null where no abbreviation exists: 40 then gives "signal 40".
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

} // namespace velmora::platform
