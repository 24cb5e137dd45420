// What the page has of process.h: warnings. The page never exits: it stays
// and says on itself how the show ended (main.cpp).
#include "platform/process.h"

#include <cstdio>
#include <string>

namespace velmora::platform {

void warn(std::string_view what) {
    // stderr is the browser's console, as an error.
    std::fprintf(stderr, "%s\n", std::string(what).c_str());
}

} // namespace velmora::platform
