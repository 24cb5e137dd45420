// The backends' side of process.h: what every way out of the process runs
// before it ends, whichever platform ends it.
#pragma once

namespace velmora::platform {

// Flushes stdout and stderr, then runs the functions given to onExit, the
// latest first, each once.
void runExitFunctions();

} // namespace velmora::platform
