#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace velmora::platform {
namespace {

constexpr int maxExitFunctions = 8;
void (*exitFunctions[maxExitFunctions])();
int exitFunctionCount = 0;

} // namespace

void onExit(void (*restore)()) {
    if (exitFunctionCount < maxExitFunctions)
        exitFunctions[exitFunctionCount++] = restore;
}

void exitProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    while (exitFunctionCount > 0)
        exitFunctions[--exitFunctionCount]();
    _exit(code);
}

void warn(std::string_view what) {
    std::fprintf(stderr, "%s: %.*s\n", program_invocation_short_name, static_cast<int>(what.size()), what.data());
}

void fail(std::string_view what) {
    warn(what);
    exitProcess(1);
}

} // namespace velmora::platform
