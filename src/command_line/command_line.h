// What the capture and benchmark command lines share: the picture size, the
// help request and the usage error, and how a program answers them.
#pragma once

#include "platform/process.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velmora {

struct HelpRequest {};
struct UsageError {
    std::string message;
};

struct PictureSize {
    int width = 0;
    int height = 0;
};

// Beyond this side a typo is likelier than intent.
constexpr int maxPictureSide = 8192;

// "WIDTHxHEIGHT" in digits, each side from 1 to maxPictureSide.
std::optional<PictureSize> parsePictureSize(std::string_view text);

// The error for a --size value that parsePictureSize refuses.
UsageError badPictureSize(std::string_view text);

// "<program>: <message>" and a pointer to --help on stderr; exit status 2.
[[noreturn]] void usageError(std::string_view program, std::string_view message);

// The options, or the program ends: with the usage text on stdout and status
// 0 on --help, with usageError on an error.
template <typename Options>
const Options& optionsOrExit(const std::variant<Options, HelpRequest, UsageError>& parsed, std::string_view program,
                             const std::string& usage) {
    if (std::holds_alternative<HelpRequest>(parsed)) {
        std::fputs(usage.c_str(), stdout);
        platform::exitProcess(0);
    }
    if (const auto* error = std::get_if<UsageError>(&parsed))
        usageError(program, error->message);
    return std::get<Options>(parsed);
}

} // namespace velmora
