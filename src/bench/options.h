// The benchmark's command line.
#pragma once

#include "command_line.h"

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora::bench {

struct BenchOptions {
    int width = 320;
    int height = 180;
    // Soundtrack times in seconds: the opening before the fade-in, the kaleidoscope as
    // it unfolds, the turns of space, both sides of the second cut and the scene at rest.
    std::vector<double> times = {5.0, 30.0, 70.0, 100.0, 130.0, 170.0};
    int frames = 9;
    int warmup = 3;
    // Whether a second scene program is timed frame by frame against the
    // built-in one: the text in compareFile, or without one the built-in
    // text's straightforward variant.
    bool compare = false;
    std::string compareFile;
};

using velmora::HelpRequest;
using velmora::UsageError;

// The options after the program name; --name value and --name=value both work.
std::variant<BenchOptions, HelpRequest, UsageError> parseOptions(std::span<const char* const> args);

std::string usageText(std::string_view program);

} // namespace velmora::bench
