/*
 * Provides an off-screen framebuffer of the picture's own size and scales what was drawn there
 * into the window, with black bars where the shapes differ. createPictureTarget comes first, with
 * a GL context current, and leaves its framebuffer bound and the viewport at the picture's size.
 * showLetterboxed then copies a finished picture into the rectangle letterboxRectangle gives.
 */
#include "letterbox.h"

#include <cmath>

namespace velmora {

// A 1920x1080 picture in a 1280x1024 window is bound by width: it is shown at 1280x720, with y at
// 152.
Rectangle letterboxRectangle(int width, int height, int windowWidth, int windowHeight) {
    // Compared as cross products, so that an exact fit is found exactly.
    const bool widthBound = static_cast<long long>(windowWidth) * height <= static_cast<long long>(windowHeight) * width;
    Rectangle shown;
    if (widthBound) {
        shown.width = windowWidth;
        shown.height = static_cast<int>(std::lround(static_cast<double>(windowWidth) * height / width));
    } else {
        shown.height = windowHeight;
        shown.width = static_cast<int>(std::lround(static_cast<double>(windowHeight) * width / height));
    }
    // GL's window origin is the lower-left corner: the extra pixel of an odd
    // remainder goes to the right or to the top.
    shown.x = (windowWidth - shown.width) / 2;
    shown.y = (windowHeight - shown.height) / 2;
    return shown;
}

PictureTarget createPictureTarget(int width, int height) {
    PictureTarget picture{0, width, height};
    GLuint colour = 0;
    GLPROC(glGenRenderbuffers)(1, &colour);
    GLPROC(glBindRenderbuffer)(GL_RENDERBUFFER, colour);
    GLPROC(glRenderbufferStorage)(GL_RENDERBUFFER, GL_RGBA8, width, height);
    GLPROC(glGenFramebuffers)(1, &picture.framebuffer);
    GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, picture.framebuffer);
    // The renderbuffer's name is not returned; from here on the framebuffer's attachment is what
    // refers to it.
    GLPROC(glFramebufferRenderbuffer)(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glViewport(0, 0, width, height);
    return picture;
}

void showLetterboxed(const PictureTarget& picture, int windowWidth, int windowHeight) {
    const Rectangle shown = letterboxRectangle(picture.width, picture.height, windowWidth, windowHeight);
    GLPROC(glBindFramebuffer)(GL_READ_FRAMEBUFFER, picture.framebuffer);
    GLPROC(glBindFramebuffer)(GL_DRAW_FRAMEBUFFER, 0);
    // The viewport does not limit a clear, so the whole window turns black and the bars keep
    // nothing of earlier frames.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GLPROC(glBlitFramebuffer)(0, 0, picture.width, picture.height, shown.x, shown.y, shown.x + shown.width,
                              shown.y + shown.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

} // namespace velmora
