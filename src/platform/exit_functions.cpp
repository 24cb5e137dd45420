/*
 * A fixed array serves as a stack that onExit fills and runExitFunctions empties.
 */
#include "platform/exit_functions.h"

#include "platform/process.h"

#include <cstdio>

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

void runExitFunctions() {
    std::fflush(stdout);
    std::fflush(stderr);
    // The count drops before each call, so a function that itself exits isn't run again.
    while (exitFunctionCount > 0)
        exitFunctions[--exitFunctionCount]();
}

} // namespace velmora::platform
