#include "render_targets.h"

namespace velmora {

RenderTargets createRenderTargets(int width, int height) {
    RenderTargets targets;
    for (int k = 0; k < 3; ++k)
        targets.textureUnit[k] = GL_TEXTURE0 + k;
    glGenTextures(3, targets.texture);
    GLPROC(glGenFramebuffers)(3, targets.framebuffer);
    for (int k = 0; k < 3; ++k) {
        glBindTexture(GL_TEXTURE_2D, targets.texture[k]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        // The unsized format gives 8 bits per channel; the feedback between
        // frames depends on that clamping and quantisation.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The only mipmap generation of the run: it makes the texture complete
        // under trilinear minification, so samplers read it at all.
        GLPROC(glGenerateMipmap)(GL_TEXTURE_2D);
        GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, targets.framebuffer[k]);
        GLPROC(glFramebufferTexture2D)(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targets.texture[k], 0);
    }
    return targets;
}

void clearRenderTargets(const RenderTargets& targets) {
    glClearColor(0, 0, 0, 0);
    for (const GLuint framebuffer : targets.framebuffer) {
        GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, framebuffer);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    bindRenderTargets(targets);
    GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, targets.framebuffer[gatherTarget]);
}

void bindRenderTargets(const RenderTargets& targets) {
    for (int k = 0; k < 3; ++k) {
        GLPROC(glActiveTexture)(targets.textureUnit[k]);
        glBindTexture(GL_TEXTURE_2D, targets.texture[k]);
    }
}

} // namespace velmora
