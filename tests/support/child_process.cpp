/*
 * Forks and execs a program, then loops until it exits or outlives its limit. Each turn empties
 * both pipes first, so a child that writes a lot to either one can't block on a full pipe. The
 * same turn then looks for the exit, the time limit and the callbacks, which therefore see
 * everything read so far.
 */
#include "support/child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::test {
namespace {

// Relies on the descriptor being non-blocking: an empty pipe gives -1 and a closed one 0, and both
// end the loop. On a blocking descriptor this would hang until the child wrote or closed.
void drain(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        into.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace

ChildRun runChild(const std::vector<std::string>& argv, const ChildOptions& options) {
    int outPipe[2], errPipe[2];
    // Close-on-exec drops the child's original pipe ends at execv; the copies dup2 puts on stdout
    // and stderr don't inherit the flag and stay open.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
            _exit(126);
        for (const auto& name : options.unsetEnv)
            unsetenv(name.c_str());
        for (const auto& [name, value] : options.setEnv)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only if execv fails, for instance because args[0] is not a path, since PATH is
        // not searched. _exit keeps the forked copy from running the test program's exit handlers
        // or flushing its buffers.
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
    fcntl(errPipe[0], F_SETFL, O_NONBLOCK);

    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        poll(fds, 2, 100);
        drain(outPipe[0], run.out);
        drain(errPipe[0], run.err);
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > options.timeLimitSeconds) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            // Blocks until the killed child is reaped; the status then normally gives signal 9 and
            // leaves exitCode at -1.
            waitpid(pid, &status, 0);
            break;
        }
        if (options.whileRunning)
            options.whileRunning(pid);
        if (options.outputSoFar)
            options.outputSoFar(run.out, run.err);
    }
    // The child may have written between the last drain and its exit, so both pipes are read once
    // more.
    drain(outPipe[0], run.out);
    drain(errPipe[0], run.err);
    close(outPipe[0]);
    close(errPipe[0]);
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    return run;
}

int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace velmora::test
