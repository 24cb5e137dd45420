// Embedded texts for a release build whose picture shows where its corners
// are: the post program paints each quarter of the 1920 x 1080 picture in a
// colour of its own (on the screen: top left blue, top right white, bottom
// left red, bottom right green), so that a grab of the screen tells whether
// the whole picture is shown, where, and at what scale. All three are cheap
// to draw.
#include "shader_sources.h"

namespace velmora {
namespace {

const char fragmentText[] = "#version 430\n"
                            "out vec4 colour;\n"
                            "void main() { colour = vec4(0.0, 0.0, 0.0, 1.0); }\n";

const char postText[] = "#version 430\n"
                        "out vec4 colour;\n"
                        "void main() {\n"
                        "    bool right = gl_FragCoord.x >= 960.0;\n"
                        "    bool top = gl_FragCoord.y >= 540.0;\n"
                        "    colour = top ? (right ? vec4(1.0) : vec4(0.0, 0.0, 1.0, 1.0))\n"
                        "                 : (right ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0));\n"
                        "}\n";

const char gatherText[] = "#version 430\n"
                          "out vec4 colour;\n"
                          "void main() { colour = vec4(0.0, 0.0, 0.0, 1.0); }\n";

} // namespace

const char* const shaderSources[3] = {fragmentText, postText, gatherText};

} // namespace velmora
