// The presentation's passes without a visible window, at any size: the one
// set-up that the capture program, the benchmark and the GL tests share.
//
// The context is invisible (SDL's offscreen driver: no display needed). The
// render targets are cleared, so that what is drawn repeats on every run and
// driver, and the programs are built from texts rewritten for the size.
#pragma once

#include "platform/window.h"
#include "render_targets.h"

#include <string>
#include <string_view>

namespace velmora {

// Makes an invisible width x height OpenGL 4.3 context current for the rest
// of the process; never returns on failure (see platform/window.h).
platform::Window openOffscreenContext(int width, int height);

// Why a program did not link, with the driver's log; empty if it did.
std::string linkFailure(GLuint program);

struct OffscreenPasses {
    RenderTargets targets;
    Programs programs;
    // Empty when all is built; else why, naming the program.
    std::string failure;
};

// Cleared width x height render targets, and the three programs from
// `texts` (fragment, post, gather, as shaderSources orders them) rewritten
// for that size, on the current context.
OffscreenPasses setUpOffscreenPasses(const std::string_view (&texts)[3], int width, int height);

} // namespace velmora
