#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace synth {

struct HelpCommand {};

struct PieceCommand {
    std::string output;
    // Renders only the beginning of the piece; for quick checks and tests.
    std::optional<double> seconds;
};

struct ToneCommand {
    std::string output;
    double seconds = 0.0;
    int sample_rate = 44100;
    bool vbr = false;
    bool info_header = true;
};

using Command = std::variant<HelpCommand, PieceCommand, ToneCommand>;

// The command line is malformed; the message is one line without a prefix.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `args` excludes the program name. Throws UsageError.
Command parse_command_line(std::span<const std::string_view> args);

std::string_view usage_text();

}  // namespace synth
