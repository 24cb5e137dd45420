// An X server of a test's own: Xvfb on a display number that the server
// itself finds free (-displayfd), so that servers started at the same moment
// by other tests or other runs never contend for one number.
#pragma once

#include <string>
#include <sys/types.h>

namespace velmora::test {

class VirtualDisplay {
public:
    // `screen` is Xvfb's screen 0, e.g. "1920x1080x24".
    explicit VirtualDisplay(const std::string& screen = "1920x1080x24");
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // The output of a command line run against this display; its complaints
    // (a window that closed while being looked at) are dropped.
    std::string on(const std::string& command) const;

    // ":<number>", or empty when the server did not start.
    std::string name;

private:
    pid_t server = -1;
};

} // namespace velmora::test
