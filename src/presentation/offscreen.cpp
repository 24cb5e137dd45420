/*
 * Prepares the passes in a fixed order: the three texts are rewritten for the size, compiled and
 * linked, and only then are the targets made and cleared. The first step found to fail ends the
 * set-up with its reason in `failure`. openOffscreenContext has to come first, since the rest
 * calls OpenGL on the current context.
 */
#include "offscreen.h"

#include "shader_text.h"

#include <algorithm>

namespace velmora {

platform::Window openOffscreenContext(int width, int height) {
    platform::WindowRequest request;
    request.width = width;
    request.height = height;
    request.offscreen = true;
    return platform::openWindow(request);
}

std::string linkFailure(GLuint program) {
    GLint linked = GL_FALSE;
    GLPROC(glGetProgramiv)(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE)
        return {};
    GLint length = 0;
    GLPROC(glGetProgramiv)(program, GL_INFO_LOG_LENGTH, &length);
    // The length counts the closing NUL and is 0 when there is no log. At least one character is
    // kept so that the search for NUL below finds one.
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    GLPROC(glGetProgramInfoLog)(program, length, nullptr, log.data());
    log.resize(log.find('\0'));
    return "does not build: " + log;
}

OffscreenPasses setUpOffscreenPasses(const std::string_view (&texts)[3], int width, int height) {
    static constexpr const char* names[3] = {"fragment", "post", "gather"};
    OffscreenPasses passes;
    std::string sized[3];
    const char* sources[3];
    for (int k = 0; k < 3; ++k) {
        auto text = withResolution(texts[k], width, height);
        if (!text) {
            passes.failure = std::string("the ") + names[k] + " program has no resolution line to set";
            return passes;
        }
        // `sized` owns the text because sources[k] points into it until createPrograms returns.
        sized[k] = std::move(*text);
        sources[k] = sized[k].c_str();
    }
    passes.programs = createPrograms(sources);
    const GLuint built[3] = {passes.programs.fragment, passes.programs.post, passes.programs.gather};
    for (int k = 0; k < 3; ++k) {
        if (auto why = linkFailure(built[k]); !why.empty()) {
            passes.failure = std::string("the ") + names[k] + " program " + why;
            return passes;
        }
    }
    passes.targets = createRenderTargets(width, height);
    clearRenderTargets(passes.targets);
    return passes;
}

} // namespace velmora
