/*
 * Keeps copies of the three render targets in textures of the snapshot's own, moved both ways by
 * copyTargets. take stores the parity and history beside the pixels, and restore hands back the
 * pixels and parity. The sizes are not compared, so the targets must match those given to the
 * constructor. A nonzero texture[0] marks a snapshot that owns GL objects.
 */
#include "snapshot.h"

#include <utility>

namespace velmora {

void copyTargets(const GLuint (&from)[3], const GLuint (&to)[3], int width, int height) {
    for (int k = 0; k < 3; ++k) {
        GLPROC(glBindFramebuffer)(GL_READ_FRAMEBUFFER, from[k]);
        GLPROC(glBindFramebuffer)(GL_DRAW_FRAMEBUFFER, to[k]);
        // Same size and format, nearest: an exact copy of every texel.
        GLPROC(glBlitFramebuffer)(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // GL_FRAMEBUFFER resets the read and draw bindings together.
    GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, 0);
}

Snapshot::Snapshot(int w, int h) : width(w), height(h) {
    // Storage may be made between frames, and the binds below replace the texture on whichever
    // unit is active; its binding is read here to be put back at the end.
    GLint unit = 0;
    GLint bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGenTextures(3, texture);
    GLPROC(glGenFramebuffers)(3, framebuffer);
    for (int k = 0; k < 3; ++k) {
        glBindTexture(GL_TEXTURE_2D, texture[k]);
        // Only ever blitted: one level, no filtering.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, framebuffer[k]);
        GLPROC(glFramebufferTexture2D)(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture[k], 0);
    }
    GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, 0);
    // The active unit keeps the render target the frame loop left there.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

Snapshot::~Snapshot() {
    release();
}

// The members start at zero, so the release inside the assignment finds nothing to delete.
Snapshot::Snapshot(Snapshot&& other) noexcept { *this = std::move(other); }

Snapshot& Snapshot::operator=(Snapshot&& other) noexcept {
    if (this != &other) {
        release();
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
        for (int k = 0; k < 3; ++k) {
            texture[k] = std::exchange(other.texture[k], 0);
            framebuffer[k] = std::exchange(other.framebuffer[k], 0);
        }
        keptParity = other.keptParity;
        kept = other.kept;
    }
    return *this;
}

void Snapshot::release() {
    // True for a moved-from snapshot, whose destructor then makes no GL call and leaves the names
    // to their new owner.
    if (texture[0] == 0)
        return;
    GLPROC(glDeleteFramebuffers)(3, framebuffer);
    glDeleteTextures(3, texture);
    texture[0] = 0;
}

void Snapshot::take(const RenderTargets& targets, int parity, FeedbackHistory history) {
    copyTargets(targets.framebuffer, framebuffer, width, height);
    keptParity = parity;
    kept = history;
}

void Snapshot::restore(const RenderTargets& targets, int& parity) const {
    copyTargets(framebuffer, targets.framebuffer, width, height);
    bindRenderTargets(targets);
    parity = keptParity;
}

std::size_t Snapshot::bytes() const {
    // Three targets of 4 bytes per pixel: 1280 x 720 gives 11,059,200. Widening before multiplying
    // keeps large sizes from overflowing int. SnapshotCache::frameDrawn repeats this sum to test
    // its budget before making a snapshot.
    return 3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

} // namespace velmora
