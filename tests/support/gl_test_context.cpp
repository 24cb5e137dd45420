/*
 * Wraps the OpenGL calls that tests need to build programs, fill textures, draw into a framebuffer
 * and read it back. A context must be current first, which useGlContext sees to; makeTarget,
 * drawFullScreen and Target::read then follow in that order. Failures are recorded without
 * stopping the test, so a helper still returns its object after one. The helpers leave their
 * textures and framebuffers bound, so callers should not count on earlier bindings.
 */
#include "support/gl_test_context.h"

#include "shader_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velmora::test {

void useGlContext(int width, int height) {
    // One context serves the whole process, so a later call with another size returns at once and
    // the first size stays.
    static bool ready = false;
    if (ready)
        return;
    openOffscreenContext(width, height);
    ready = true;
}

OffscreenPasses offscreenPasses(int width, int height, const std::string& fragment) {
    const std::string files[3] = {fragment.empty() ? shaderFile("fragment.frag") : fragment, shaderFile("post.frag"),
                                  shaderFile("gather.frag")};
    // The views point into files, which must therefore outlive the set-up call below.
    const std::string_view texts[3] = {files[0], files[1], files[2]};
    OffscreenPasses passes = setUpOffscreenPasses(texts, width, height);
    EXPECT_EQ(passes.failure, "");
    return passes;
}

std::string shaderFile(const std::string& name) {
    const std::string path = std::string(VELMORA_SHADER_DIR) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string shaderText(const std::string& name, int width, int height) {
    const auto text = withResolution(shaderFile(name), width, height);
    EXPECT_TRUE(text) << name << " has no resolution line";
    return text.value_or("");
}

GLuint buildProgram(const std::string& text) {
    const char* source = text.c_str();
    // Compiles and links in one call and yields a separable program. A compile error also shows up
    // as a failed link, with its text in the program's log, so one status check covers both.
    const GLuint program = GLPROC(glCreateShaderProgramv)(GL_FRAGMENT_SHADER, 1, &source);
    GLint linked = 0;
    GLPROC(glGetProgramiv)(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        std::string log(8192, '\0');
        GLsizei length = 0;
        GLPROC(glGetProgramInfoLog)(program, static_cast<GLsizei>(log.size()), &length, log.data());
        // The length reported leaves out the terminating null, so this trims the buffer to the
        // text itself.
        log.resize(static_cast<size_t>(length));
        ADD_FAILURE() << "program does not build:\n" << log;
    }
    return program;
}

GLuint makeTexture(int width, int height, const std::vector<float>& rgba, GLenum internalFormat) {
    EXPECT_EQ(rgba.size(), static_cast<size_t>(width) * height * 4);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // This filter needs every mipmap level; without the chain generated after the upload, the
    // texture would be incomplete and not sample its contents.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA, GL_FLOAT,
                 rgba.data());
    GLPROC(glGenerateMipmap)(GL_TEXTURE_2D);
    return texture;
}

std::vector<float> Target::read() const {
    std::vector<float> pixels(static_cast<size_t>(width) * height * 4);
    // Binds its own framebuffer, so it reads the right target whatever was drawn last, and leaves
    // it bound.
    GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
}

Target makeTarget(int width, int height, GLenum internalFormat) {
    Target target;
    target.width = width;
    target.height = height;
    glGenTextures(1, &target.texture);
    glBindTexture(GL_TEXTURE_2D, target.texture);
    // The default minifying filter expects mipmaps, which this single-level texture lacks; with
    // nearest filtering a later pass can sample it, and gets exact texels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // No data is passed, so the contents are undefined until something is drawn or cleared.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
    GLPROC(glGenFramebuffers)(1, &target.framebuffer);
    GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, target.framebuffer);
    GLPROC(glFramebufferTexture2D)(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture, 0);
    EXPECT_EQ(GLPROC(glCheckFramebufferStatus)(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    return target;
}

void drawFullScreen(GLuint program, const Target& target, int timeMs, GLuint first, GLuint second) {
    GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.width, target.height);
    GLPROC(glActiveTexture)(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, first);
    GLPROC(glActiveTexture)(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, second);
    // Back to unit 0, so that texture binds made later don't replace the inputs on units 1 and 2.
    GLPROC(glActiveTexture)(GL_TEXTURE0);
    GLPROC(glUseProgram)(program);
    // glUniform1i acts on the program in use, so these must follow glUseProgram. The samplers at
    // locations 1 and 2 receive unit numbers, not texture names.
    GLPROC(glUniform1i)(0, timeMs);
    GLPROC(glUniform1i)(1, 1);
    GLPROC(glUniform1i)(2, 2);
    // The rectangle spans -1 to 1 both ways, which fills the viewport as long as the
    // fixed-function matrices are the identity.
    glRects(-1, -1, 1, 1);
    glFinish();
}

Rgba pixelAt(const std::vector<float>& pixels, int width, int x, int y) {
    // Four floats per texel, row 0 at the bottom: in a 64-wide image, (2, 1) starts at (64 + 2) *
    // 4 = 264. The coordinates are not checked.
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

} // namespace velmora::test
