// A stand-in: on Windows only the presentation and its editor are built; the
// capture, the one program that feeds another, runs on Linux.
#include "platform/piped_program.h"

#include <utility>

namespace velmora::platform {

PipedProgram::PipedProgram(std::string name, const std::vector<std::string>&)
    : name(std::move(name)), reason("cannot start " + this->name + ": programs fed through a pipe run on Linux only") {}

PipedProgram::~PipedProgram() = default;

bool PipedProgram::write(std::span<const unsigned char>) {
    return false;
}

bool PipedProgram::running() {
    return false;
}

std::optional<std::string> PipedProgram::finish() {
    return reason;
}

} // namespace velmora::platform
