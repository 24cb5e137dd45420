#include "platform/win32/windows_api.h"

#include "platform/process.h"

#include "platform/exit_functions.h"
#include "platform/interrupt.h"

#include <cstdio>
#include <string>

namespace velmora::platform {
namespace {

// The executable's file name without its folder and ".exe", as the program
// is known on the command line.
std::string programName() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH - 1);
    std::string name(path);
    name.erase(0, name.find_last_of("\\/") + 1);
    if (name.size() > 4 && _stricmp(name.c_str() + name.size() - 4, ".exe") == 0)
        name.resize(name.size() - 4);
    return name;
}

} // namespace

void exitProcess(int code) {
    runExitFunctions();
    // A control event that came while the program was on its way out for
    // another reason still decides how it ends.
    if (stopCatchingInterrupts() != 0)
        ExitProcess(STATUS_CONTROL_C_EXIT);
    ExitProcess(static_cast<UINT>(code));
}

// Windows ends a console program on Ctrl+C with this status, which its
// shells report; the console's other events end it the same way.
void exitProcessOnSignal(int) {
    runExitFunctions();
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

void warn(std::string_view what) {
    static const std::string program = programName();
    std::fprintf(stderr, "%s: %.*s\n", program.c_str(), static_cast<int>(what.size()), what.data());
}

void fail(std::string_view what) {
    warn(what);
    exitProcess(1);
}

} // namespace velmora::platform
