// Embedded texts for an editor built to show its wiring cheaply: the scene
// pass writes one colour, the gather pass copies the new scene frame and the
// post pass copies the gather target to the window, so the window shows that
// colour once the three passes and the buffer swap work.
#include "shader_sources.h"

namespace velmora {
namespace {

const char fragmentText[] = "#version 430\n"
                            "out vec4 o;\n"
                            "void main() { o = vec4(0.8, 0.4, 0.2, 1.0); }\n";

const char postText[] = "#version 430\n"
                        "layout(location = 1) uniform sampler2D o;\n"
                        "out vec4 i;\n"
                        "void main() { i = texelFetch(o, ivec2(gl_FragCoord.xy), 0); }\n";

const char gatherText[] = "#version 430\n"
                          "layout(location = 1) uniform sampler2D i;\n"
                          "out vec4 u;\n"
                          "void main() { u = texelFetch(i, ivec2(gl_FragCoord.xy), 0); }\n";

} // namespace

const char* const shaderSources[3] = {fragmentText, postText, gatherText};

} // namespace velmora
