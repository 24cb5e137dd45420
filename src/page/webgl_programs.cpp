/*
 * Compiles one shared vertex shader, then for each pass compiles a fragment shader, links the two
 * and looks up the pass's uniforms. The first failure returns its message at once, leaving later
 * passes unbuilt. The passes are matched by index alone, so the texts, uniform names, message
 * names and pointer arrays must keep one order. A GL context must be current before any of this
 * runs.
 */
#include "webgl_programs.h"

#include <vector>

namespace velmora::page {
namespace {

// Corners (-1,-1), (1,-1), (-1,1), (1,1) for a four-vertex strip.
constexpr const char* vertexText = "#version 300 es\n"
                                   "void main() {\n"
                                   "    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);\n"
                                   "    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
                                   "}\n";

std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The extra byte, zero-filled like the rest, keeps the text terminated even when the reported
    // length is 0.
    std::vector<char> log(static_cast<std::size_t>(length) + 1);
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log.data();
}

std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<std::size_t>(length) + 1);
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return log.data();
}

GLuint compiled(GLenum type, const char* text, std::string& failure) {
    const GLuint shader = glCreateShader(type);
    // The null length array tells GL that the text ends at its zero byte.
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
        failure = shaderLog(shader);
    return shader;
}

} // namespace

// Arrays taken by reference keep their size in the type, so passing a different number of texts or
// names does not compile.
std::variant<Programs, std::string> linkPrograms(const std::string (&texts)[3],
                                                 const char* const (&uniformNames)[3][3]) {
    static constexpr const char* names[3] = {"fragment", "post", "gather"};
    std::string failure;
    const GLuint vertex = compiled(GL_VERTEX_SHADER, vertexText, failure);
    if (!failure.empty())
        return "cannot build the vertex shader: " + failure;
    Programs programs;
    // These pointers let one loop fill separately named members: k = 1 writes programs.post and,
    // through the next array, programs.postUniforms.
    GLuint* program[3] = {&programs.fragment, &programs.post, &programs.gather};
    PassUniforms* uniforms[3] = {&programs.fragmentUniforms, &programs.postUniforms, &programs.gatherUniforms};
    for (int k = 0; k < 3; ++k) {
        const GLuint fragment = compiled(GL_FRAGMENT_SHADER, texts[k].c_str(), failure);
        if (!failure.empty())
            return std::string("cannot build the ") + names[k] + " shader: " + failure;
        *program[k] = glCreateProgram();
        glAttachShader(*program[k], vertex);
        glAttachShader(*program[k], fragment);
        glLinkProgram(*program[k]);
        GLint linked = 0;
        // Two shaders that each compile can still fail to link together, so the link has its own
        // status and log.
        glGetProgramiv(*program[k], GL_LINK_STATUS, &linked);
        if (!linked)
            return std::string("cannot link the ") + names[k] + " program: " + programLog(*program[k]);
        // A uniform the compiler dropped as unused has no location (-1), and
        // setting it does nothing, as with a placed uniform.
        uniforms[k]->time = glGetUniformLocation(*program[k], uniformNames[k][0]);
        uniforms[k]->firstSampler = glGetUniformLocation(*program[k], uniformNames[k][1]);
        uniforms[k]->secondSampler = glGetUniformLocation(*program[k], uniformNames[k][2]);
    }
    return programs;
}

} // namespace velmora::page
