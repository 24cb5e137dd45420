// An X server of a test's own (Xvfb with GLX on a free display number), so
// that no other test's window covers its windows or takes its keys.
#pragma once

#include <string>
#include <sys/types.h>

namespace velmora::test {

class VirtualDisplay {
public:
    // Starts Xvfb with one screen of `screen` (width x height x depth) and
    // waits until it accepts clients; name is empty if it did not start.
    explicit VirtualDisplay(const std::string& screen = "1920x1080x24");
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // The output of a command line run against this display; its complaints
    // (a window that closed while being looked at) are dropped.
    std::string on(const std::string& command) const;

    // ":<number>", for DISPLAY.
    std::string name;

private:
    pid_t server = -1;
};

// The standard output of a shell command line.
std::string output(const std::string& command);

} // namespace velmora::test
