// Embedded texts for an editor built to show its start-up checks: fragment and
// post do not compile, gather does. The post log has more lines than the
// fragment log, so the two message boxes can be told apart by their height.
#include "shader_sources.h"

namespace velmora {
namespace {

const char fragmentText[] = "#version 430\n"
                            "out vec4 colour;\n"
                            "void main() { colour = ; }\n";

const char postText[] = "#version 430\n"
                        "out vec4 colour;\n"
                        "void main() {\n"
                        "    colour = vec4(first);\n"
                        "    colour += vec4(second);\n"
                        "    colour += vec4(third);\n"
                        "    colour += vec4(fourth);\n"
                        "    colour += vec4(fifth);\n"
                        "}\n";

const char gatherText[] = "#version 430\n"
                          "out vec4 colour;\n"
                          "void main() { colour = vec4(0.0, 0.0, 0.0, 1.0); }\n";

} // namespace

const char* const shaderSources[3] = {fragmentText, postText, gatherText};

} // namespace velmora
