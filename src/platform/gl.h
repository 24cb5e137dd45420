// OpenGL access for the host.
//
// Functions of OpenGL 1.1 are called directly. Every later function is looked
// up by name at the place of each call, every time, through GLPROC:
//
//     GLPROC(glActiveTexture)(GL_TEXTURE1);
//
// The prototypes come from the system headers, so the looked-up pointer has
// the function's real type; a name the driver does not know ends the program
// with a message instead of a call through a null pointer.
//
// In the web build the context is WebGL2 (OpenGL ES 3.0): every function is
// linked directly and GLPROC names it as it is.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>

#define GLPROC(name) (::name)

namespace velmora::platform {

// One rectangle over the whole viewport, the passes' only geometry: a strip
// whose corners the web build's vertex shader makes from gl_VertexID.
inline void fillViewport() { glDrawArrays(GL_TRIANGLE_STRIP, 0, 4); }

} // namespace velmora::platform
#else

#if defined(_WIN32) && !(defined(APIENTRY) && defined(WINGDIAPI))
// What the Windows GL headers need of <windows.h>, so that code above the
// platform layer does not get all of its macros.
#define APIENTRY __stdcall
#define WINGDIAPI __declspec(dllimport)
#endif
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace velmora::platform {

// The entry point named `name` in the current context's driver; never null.
void* glProcAddress(const char* name);

// One rectangle over the whole viewport, the passes' only geometry.
inline void fillViewport() { glRects(-1, -1, 1, 1); }

} // namespace velmora::platform

#define GLPROC(name) (reinterpret_cast<decltype(&::name)>(::velmora::platform::glProcAddress(#name)))
#endif
