/*
 * Turns keys into commands, and commands or bar positions into frame numbers. No state is kept
 * here: the caller passes in whether the show is paused and which frame is shown. Both frame
 * functions hold their result within the track, and an empty track gives frame 0.
 */
#include "player_commands.h"

#include <algorithm>
#include <cmath>

namespace velmora::page {
namespace {

constexpr std::int64_t fps = 60;

} // namespace

PlayerCommand playerCommand(std::string_view key, bool shift, bool modified, bool paused) {
    if (modified)
        return PlayerCommand::none;
    if (key == "ArrowLeft" || key == "ArrowRight") {
        const bool left = key == "ArrowLeft";
        if (!shift)
            return left ? PlayerCommand::back : PlayerCommand::forward;
        if (!paused)
            return PlayerCommand::ignored;
        return left ? PlayerCommand::frameBack : PlayerCommand::frameForward;
    }
    if (key == " ")
        return PlayerCommand::togglePause;
    if (key == "PageUp")
        return PlayerCommand::pageBack;
    if (key == "PageDown")
        return PlayerCommand::pageForward;
    if (key == "Home")
        return PlayerCommand::home;
    if (key == "f" || key == "F")
        return PlayerCommand::fullscreen;
    if (key == "Escape")
        return PlayerCommand::end;
    return PlayerCommand::none;
}

std::optional<std::int64_t> movedFrame(PlayerCommand command, std::int64_t shown, std::int64_t trackFrames) {
    std::int64_t frame = 0;
    switch (command) {
    case PlayerCommand::back:
        // The seeks may leave the track here: back from frame 120 gives -180, which the clamp at
        // the end turns into 0.
        frame = shown - 5 * fps;
        break;
    case PlayerCommand::forward:
        frame = shown + 5 * fps;
        break;
    case PlayerCommand::pageBack:
        frame = shown - 30 * fps;
        break;
    case PlayerCommand::pageForward:
        frame = shown + 30 * fps;
        break;
    case PlayerCommand::frameBack:
        frame = shown - 1;
        break;
    case PlayerCommand::frameForward:
        frame = shown + 1;
        break;
    case PlayerCommand::home:
        frame = 0;
        break;
    default:
        return std::nullopt;
    }
    // The upper bound is itself kept at 0 or more, because std::clamp needs low <= high and an
    // empty track would give -1.
    return std::clamp<std::int64_t>(frame, 0, std::max<std::int64_t>(trackFrames - 1, 0));
}

std::int64_t frameAtFraction(double fraction, std::int64_t trackFrames) {
    // Written as a negation so that NaN also gives 0 instead of reaching the integer cast, where
    // it would be undefined.
    if (!(fraction > 0.0))
        return 0;
    // Of 600 frames, 0.5 gives 300, but 1.0 gives 600, one past the last, which the clamp brings
    // back to 599.
    const auto frame = static_cast<std::int64_t>(std::floor(std::min(fraction, 1.0) * static_cast<double>(trackFrames)));
    return std::clamp<std::int64_t>(frame, 0, std::max<std::int64_t>(trackFrames - 1, 0));
}

} // namespace velmora::page
