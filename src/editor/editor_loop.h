// The editor build's frame loop: the release build's three passes per frame,
// driven by the transport (pause, seek, loop, warm-up after a jump) and the
// reload of the shaders on Ctrl+S or on save, with the state shown in the
// window's title.
#pragma once

#include "editor_options.h"
#include "frame_loop.h"
#include "platform/window.h"
#include "render_targets.h"
#include "shader_diagnostics.h"
#include "soundtrack_player.h"

namespace velmora {

// Runs until Escape, until the track has played out while not paused, or
// until a signal asks the program to end (checked before each frame).
// `reload` watches the shader folder already (ShaderReload::watchFolder).
// The frame in which either is found has been presented when this returns.
LoopEnd runEditorLoop(platform::Window window, const RenderTargets& targets, Programs& programs, int& parity,
                      SoundtrackPlayer& player, const EditorOptions& options, ShaderReload& reload);

} // namespace velmora
