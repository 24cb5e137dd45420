// Input images for the image-pass tests, and the post pass's tone curve
// worked out on the CPU to read values back through it.
#pragma once

#include "support/gl_test_context.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace velmora::test {

// width x height texels from `at(x, y)`, rows from the bottom.
inline std::vector<float> image(int width, int height, const std::function<Rgba(int x, int y)>& at) {
    std::vector<float> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c = at(x, y);
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        }
    }
    return rgba;
}

inline std::vector<float> flat(int width, int height, Rgba c) {
    return image(width, height, [c](int, int) { return c; });
}

// The cross blur at texel (x, y) of a width x height image whose blur steps
// fall on whole texels, `sideways` texels apart across and `upDown` texels
// apart up and down, so that every tap reads one texel (clamped to the
// image): twice 0.1633 of the centre, then for k = 1 to 4 the arm weight
// times the taps left, down, right and up.
inline double crossBlurOnTexels(const std::function<double(int x, int y)>& centre,
                                const std::function<double(int x, int y)>& arm, int x, int y, int width, int height,
                                int sideways, int upDown) {
    const double kertoimet[4] = {0.1531, 0.12245, 0.0918, 0.051};
    const auto at = [&](int ax, int ay) { return arm(std::clamp(ax, 0, width - 1), std::clamp(ay, 0, height - 1)); };
    double sum = 0.1633 * centre(x, y) + 0.1633 * centre(x, y);
    for (int k = 1; k <= 4; ++k) {
        sum += kertoimet[k - 1] *
               (at(x - k * sideways, y) + at(x, y - k * upDown) + at(x + k * sideways, y) + at(x, y + k * upDown));
    }
    return sum;
}

// The Hermite step t^2 (3 - 2t).
inline double hermite(double t) { return t * t * (3 - 2 * t); }

// The post pass's contrast curve, smoothstep(-0.01, 1.2, v), and the gamma
// that follows it on red, green and blue.
inline double contrastCurve(double v) { return hermite(std::clamp((v + 0.01) / 1.21, 0.0, 1.0)); }
inline double contrastGamma(double v) { return std::sqrt(contrastCurve(v)); }

// The value before the contrast curve that gives `out` after it (and after
// the square root when `gamma`); meaningful between the floor and 1.
inline double beforeContrastCurve(double out, bool gamma) {
    const double curve = gamma ? out * out : out;
    double low = 0;
    double high = 1;
    for (int step = 0; step < 60; ++step) {
        const double mid = 0.5 * (low + high);
        (hermite(mid) < curve ? low : high) = mid;
    }
    return 1.21 * 0.5 * (low + high) - 0.01;
}

// The darkest value the post pass gives: the curve and gamma of 0.
inline double floorValue() { return contrastGamma(0); }

// One input of drawImage: a width x height image of RGBA floats, uploaded
// in `format`.
struct InputImage {
    int width;
    int height;
    const std::vector<float>& rgba;
    GLenum format = GL_RGBA32F;
};

// Draws `program` into a fresh width x height target of `outputFormat` with
// `first` on sampler location 1 and `second` on location 2, and returns the
// pixels; the textures and target it made are deleted again.
inline std::vector<float> drawImage(GLuint program, int width, int height, const InputImage& first,
                                    const InputImage& second, int timeMs, GLenum outputFormat = GL_RGBA32F) {
    const GLuint firstTexture = makeTexture(first.width, first.height, first.rgba, first.format);
    const GLuint secondTexture = makeTexture(second.width, second.height, second.rgba, second.format);
    const Target target = makeTarget(width, height, outputFormat);
    drawFullScreen(program, target, timeMs, firstTexture, secondTexture);
    std::vector<float> pixels = target.read();
    const GLuint textures[] = {firstTexture, secondTexture, target.texture};
    glDeleteTextures(3, textures);
    GLPROC(glDeleteFramebuffers)(1, &target.framebuffer);
    return pixels;
}

} // namespace velmora::test
