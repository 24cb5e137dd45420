// The feedback state a capture leaves after a frame, kept in a file, so that
// a later capture can start from it instead of warming up (--state-out,
// --state-in; the format is in docs/design.md, "State files").
//
// A text header, then the pixels:
//   velmora2020-capture state 1
//   size=WxH
//   fps=N
//   frame=N           the targets hold the state after this frame
//   parity=0|1        the parity the next frame starts with
//   history-from=N    the first frame drawn on cleared targets since
//   build=HEX         buildIdentity() of the capture that drew it
//   pixels
// and 3 x W x H x 4 bytes: level 0 of render targets 0, 1 and 2 in turn,
// RGBA8, rows from the bottom as OpenGL keeps them.
#pragma once

#include "feedback_history.h"
#include "render_targets.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora::capture {

struct StateHeader {
    int width = 0;
    int height = 0;
    int fps = 0;
    std::int64_t frame = 0;
    int parity = 0;
    std::int64_t historyFrom = 0;
    std::string build;

    // What the targets remember, in the terms of the start plan.
    FeedbackHistory history() const;
};

struct StateFile {
    StateHeader header;
    // stateBytes(width, height) bytes, as the file holds them.
    std::vector<unsigned char> pixels;
};

// The bytes of the three targets at that size.
std::size_t stateBytes(int width, int height);

// What decides the pictures a capture draws from a state: the texts of the
// three programs as it builds them (fragment, post, gather, before the size
// is set; they are set to width x height here, as the build does), the
// --nudge setting and the version of the frame wiring and of this format,
// hashed (FNV-1a, 64 bits) into 16 hex digits.
std::string buildIdentity(const std::string_view (&texts)[3], int width, int height, bool nudge);

// The file's header and pixels, or why it is not a whole state file (without
// the file's name).
std::variant<StateFile, std::string> readStateFile(const std::string& path);

// What a capture that starts from a state needs of it.
struct StateNeeds {
    int width = 0;
    int height = 0;
    int fps = 0;
    // The frame before the capture's first.
    std::int64_t frame = 0;
    std::string build;
};

// Why the state does not fit `needs` (size, fps, frame, build, in that
// order), or nothing. The history is for the start plan to judge.
std::optional<std::string> stateMisfit(const StateHeader& header, const StateNeeds& needs);

// Level 0 of the three width x height targets, as a state file keeps them.
std::vector<unsigned char> readTargets(const RenderTargets& targets, int width, int height);

// Puts `pixels` (from readTargets or a state file) into level 0 of the
// targets and binds texture k on unit k, where the next frame expects it.
void loadTargets(const RenderTargets& targets, int width, int height, const std::vector<unsigned char>& pixels);

// Writes the state to `path` through a temporary name beside it, renamed
// over `path` only once written whole; returns why it could not, leaving
// no file behind.
std::optional<std::string> writeStateFile(const std::string& path, const StateHeader& header,
                                          const std::vector<unsigned char>& pixels);

} // namespace velmora::capture
