// Runs a program as a child process for end-to-end tests: in a chosen working
// directory, with variables added to or removed from the environment, its
// output captured, and killed if it outlives a time limit (a hang guard, not
// a speed test).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

struct ChildRun {
    int exitCode = -1;    // the status it exited with, or -1
    int signal = 0;       // the signal that ended it, or 0
    bool timedOut = false;
    std::string out;      // stdout
    std::string err;      // stderr
};

struct ChildOptions {
    std::string workingDirectory;
    std::vector<std::pair<std::string, std::string>> setEnv;
    std::vector<std::string> unsetEnv;
    double timeLimitSeconds = 120;
    // Called about every 100 ms while the child runs, with its pid; for tests
    // that act on the running program (send keys, look at its window).
    std::function<void(int pid)> whileRunning;
    // Called as often, with what the child has written so far; for tests
    // that must notice at once what it reports.
    std::function<void(const std::string& out, const std::string& err)> outputSoFar;
};

ChildRun runChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

// Runs a shell command line to completion; returns its exit status.
int shell(const std::string& command);

} // namespace velmora::test
