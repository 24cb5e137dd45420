/*
 * Compiles and links each text in one call and checks nothing: a text that fails is found by
 * asking for the link status, as linkFailure does.
 */
#include "render_targets.h"

namespace velmora {

Programs createPrograms(const char* const sources[3]) {
    Programs programs;
    programs.fragment = GLPROC(glCreateShaderProgramv)(GL_FRAGMENT_SHADER, 1, &sources[0]);
    programs.post = GLPROC(glCreateShaderProgramv)(GL_FRAGMENT_SHADER, 1, &sources[1]);
    programs.gather = GLPROC(glCreateShaderProgramv)(GL_FRAGMENT_SHADER, 1, &sources[2]);
    return programs;
}

} // namespace velmora
