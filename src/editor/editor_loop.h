// The editor build's frame loop: the release build's three passes per frame,
// driven by the transport (pause, seek, loop, warm-up after a jump) and the
// reload of the shaders on Ctrl+S or on save, with the state shown in the
// window's title.
//
// Warm-up frames are drawn as fast as the renderer draws them: the pacer
// holds only frames that are seen, and the picture so far and the title's
// count are shown a few times a second. Keys, reloads and signals are
// answered between any two frames. While it draws, the loop keeps snapshots
// of the frame memory (snapshot_cache.h) within the budget the options give,
// so that a jump near a moment drawn since draws at most the snapshots'
// spacing again; a reload drops them, as what they hold was drawn by the
// programs it replaced.
#pragma once

#include "editor_options.h"
#include "frame_loop.h"
#include "platform/key_presses.h"
#include "platform/window.h"
#include "render_targets.h"
#include "shader_diagnostics.h"
#include "soundtrack_player.h"
#include "transport.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora {

// What the loop needs of the window system, the wall clock and the shader
// files: the platform's for the editor's window (windowCalls), scripted ones
// in tests.
struct EditorCalls {
    // Whether a signal asks the program to end.
    std::function<bool()> interrupted;
    std::function<void()> removeOneEvent;
    // Rebuilds the programs when Ctrl+S or a save asks for it; whether any
    // changed.
    std::function<bool()> reloadShaders;
    // The last reload failure, or empty.
    std::function<std::string()> reloadFailure;
    std::function<std::vector<platform::KeyPress>()> keyPresses;
    std::function<bool()> escapePressed;
    std::function<void(const std::string&)> setTitle;
    // Shows the picture drawn to the window's back buffer.
    std::function<void()> present;
    // The pacer (FramePacer::waitForNextFrame): returns when the frame after
    // a presented one may start.
    std::function<void()> waitForNextFrame;
    // Seconds on a monotonic clock, and a sleep.
    std::function<double()> wallSeconds;
    std::function<void(std::uint32_t)> sleepMs;
};

// The calls for the editor's own window; starts watching the transport keys.
// `reload` watches the shader folder already (ShaderReload::watchFolder) and
// rebuilds `programs`.
EditorCalls windowCalls(platform::Window window, ShaderReload& reload, Programs& programs);

// The player as the transport's clock.
TransportClock playerClock(SoundtrackPlayer& player);

// Runs until Escape, until the track has played out while not paused, or
// until a signal asks the program to end (checked before each frame).
// `targets` are width x height. The frame in which either of the first two is
// found has been presented when this returns, unless it was a warm-up frame.
LoopEnd runEditorLoop(const EditorCalls& calls, const RenderTargets& targets, int width, int height,
                      Programs& programs, int& parity, TransportClock clock, const EditorOptions& options);

} // namespace velmora
