// <windows.h> as the Win32 backend includes it: without the rarely used
// parts and without the min and max macros, before any GL header.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
