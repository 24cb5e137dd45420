// The swap interval of the presentation's window on WGL.
#pragma once

#include "platform/win32/windows_api.h"

namespace velmora::platform {

// With a context current on `dc`: swaps in step with the display, so that no
// frame tears; adaptive (-1, WGL_EXT_swap_control_tear) where the driver
// offers it, so that a frame that runs late is shown at once rather than at
// the refresh after, else 1 (WGL_EXT_swap_control). Without either the
// driver's own setting stays.
void askForSwapInterval(HDC dc);

} // namespace velmora::platform
