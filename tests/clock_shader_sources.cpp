// Embedded texts for presentation programs whose picture shows the time it
// was drawn at: the post program paints v = timeMs + 1 as the colour
// (v >> 16, v >> 8, v) in bytes on the whole window, so that tests read the
// time of each frame off the screen (black: nothing drawn yet). All three
// are cheap to draw.
#include "shader_sources.h"

namespace velmora {
namespace {

const char fragmentText[] = "#version 430\n"
                            "out vec4 colour;\n"
                            "void main() { colour = vec4(0.0, 0.0, 0.0, 1.0); }\n";

const char postText[] = "#version 430\n"
                        "layout(location = 0) uniform int m;\n"
                        "out vec4 colour;\n"
                        "void main() {\n"
                        "    int v = m + 1;\n"
                        "    colour = vec4(float((v >> 16) & 255), float((v >> 8) & 255), float(v & 255), 255.0) / 255.0;\n"
                        "}\n";

const char gatherText[] = "#version 430\n"
                          "out vec4 colour;\n"
                          "void main() { colour = vec4(0.0, 0.0, 0.0, 1.0); }\n";

} // namespace

const char* const shaderSources[3] = {fragmentText, postText, gatherText};

} // namespace velmora
