// The canvas (#canvas in index.html) and its WebGL2 context, through html5.h.
#include "platform/page_canvas.h"

#include <emscripten/html5.h>

extern "C" {
void velmora_page_drawing_buffer_size(int* width, int* height);
void velmora_page_show_canvas(int visible);
}

namespace velmora::platform {

bool createCanvasContext() {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    // Without alpha the canvas is opaque, so the page behind it never shines through whatever
    // alpha the drawing leaves.
    attributes.alpha = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.depth = EM_FALSE;
    attributes.stencil = EM_FALSE;
    const auto context = emscripten_webgl_create_context("#canvas", &attributes);
    // Valid handles are positive; zero or a negative result code means no context was made.
    if (context <= 0)
        return false;
    // GL calls act on the current context, so this precedes any drawing.
    emscripten_webgl_make_context_current(context);
    return true;
}

CanvasSize setCanvasSize(int width, int height) {
    emscripten_set_canvas_element_size("#canvas", width, height);
    CanvasSize made;
    // Read back because a browser may make the drawing buffer smaller than the canvas size asked
    // for.
    velmora_page_drawing_buffer_size(&made.width, &made.height);
    return made;
}

void showCanvas(bool visible) {
    velmora_page_show_canvas(visible ? 1 : 0);
}

} // namespace velmora::platform
