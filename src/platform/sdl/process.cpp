#include "platform/process.h"

#include "platform/exit_functions.h"
#include "platform/interrupt.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <unistd.h>

namespace velmora::platform {

namespace {

[[noreturn]] void endBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // Not reached for a signal whose default action ends the process.
    _exit(128 + signal);
}

} // namespace

void exitProcess(int code) {
    runExitFunctions();
    // A signal that came while the program was on its way out for another
    // reason (Escape, the end of the track) still decides how it ends: a
    // shell, `timeout` or a service manager must not read success.
    if (const int signal = stopCatchingInterrupts(); signal != 0)
        endBySignal(signal);
    _exit(code);
}

void exitProcessOnSignal(int signal) {
    runExitFunctions();
    endBySignal(signal);
}

void warn(std::string_view what) {
    std::fprintf(stderr, "%s: %.*s\n", program_invocation_short_name, static_cast<int>(what.size()), what.data());
}

void fail(std::string_view what) {
    warn(what);
    exitProcess(1);
}

} // namespace velmora::platform
