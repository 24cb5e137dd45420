// A program started with a pipe to its standard input, as the capture feeds
// ffmpeg its frames.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora::platform {

class PipedProgram {
public:
    // Starts `arguments` (the program, found on PATH, then its arguments) in
    // a process group of its own: Ctrl+C in the terminal reaches only this
    // process, which then ends the program's input so that it finishes
    // properly. From then on a write to a program that has stopped fails
    // rather than ending this process. On failure started() is false and
    // failure() says why.
    // `name` is what messages call the program.
    PipedProgram(std::string name, const std::vector<std::string>& arguments);
    // Closes the pipe and waits for the program, if finish() has not.
    ~PipedProgram();
    PipedProgram(const PipedProgram&) = delete;
    PipedProgram& operator=(const PipedProgram&) = delete;

    bool started() const { return id > 0; }
    const std::string& failure() const { return reason; }

    // Writes all of `bytes`; false once the program takes no more input.
    bool write(std::span<const unsigned char> bytes);
    // Whether the program is still running (it may stop early on an error).
    bool running();
    // Ends the input and waits for the program; nothing if it exited with
    // status 0, else how it ended, naming the program.
    std::optional<std::string> finish();

private:
    std::string name;
    long id = -1;
    int input = -1;
    std::optional<int> exitStatus;
    std::string reason;
};

} // namespace velmora::platform
