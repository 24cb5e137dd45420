/*
 * Runs the program named by SOUNDTRACK_SYNTH_EXE as a child process, without a shell, and returns
 * its exit status and error text. Standard output is discarded and standard error goes to a file
 * read after the child has ended, so no pipe can fill up and stall it.
 */
#include "run_tool.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace synth::test {

ToolResult run_tool(const std::vector<std::string>& args, const std::string& stderr_path) {
    std::vector<std::string> storage{SOUNDTRACK_SYNTH_EXE};
    storage.insert(storage.end(), args.begin(), args.end());
    // These pointers refer into `storage`, which must not change until the child is spawned.
    std::vector<char*> argv;
    for (std::string& arg : storage) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + storage.front());
    }
    int status = 0;
    // A child ended by a signal has no exit status, so it throws here.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        throw std::runtime_error(storage.front() + " did not exit normally");
    }
    std::ifstream err(stderr_path);
    std::ostringstream text;
    text << err.rdbuf();
    return {WEXITSTATUS(status), text.str()};
}

}  // namespace synth::test
