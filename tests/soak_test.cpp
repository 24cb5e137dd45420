// Long runs: thousands of frames of the real passes, at a tiny size, on a
// clock that runs through the whole timeline, with memory, the GL objects
// and the driver's error reports watched; and a real player whose position
// is polled while it plays.
#include "frame_loop.h"
#include "platform/input.h"
#include "platform/timer.h"
#include "render_targets.h"
#include "soundtrack_player.h"
#include "support/gl_test_context.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace velmora {
namespace {

constexpr int width = 16;
constexpr int height = 9;
// Past the end of every timeline in the shaders.
constexpr double timelineSeconds = 190.0;
// Steps of 19 ms over the timeline, as in a show at about 50 frames a second.
constexpr int frames = 10000;
constexpr int sampleEvery = 500;
// Frames before the first sample counts: the driver's caches fill up.
constexpr int warmUpFrames = 1000;

// One step per frame, so that the loop's `frames` frames cover the timeline
// and the last one ends it.
struct FastClock {
    int frame = 0;
    double position() { return frame++ * timelineSeconds / frames; }
    double duration() { return timelineSeconds; }
};

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

// Under AddressSanitizer freed blocks wait in a quarantine that fills over
// hundreds of frames, so resident memory grows there by design: what is
// still allocated is the measure instead.
long memoryInUse() {
    return static_cast<long>(__sanitizer_get_current_allocated_bytes());
}
#else
long memoryInUse() {
    long size = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}
#endif

// Names in use among the first few thousand of every kind of GL object.
int glObjects() {
    using IsObject = GLboolean (*)(GLuint);
    const IsObject kinds[] = {
        glIsTexture,
        GLPROC(glIsFramebuffer),
        GLPROC(glIsRenderbuffer),
        GLPROC(glIsBuffer),
        GLPROC(glIsVertexArray),
        GLPROC(glIsProgram),
        GLPROC(glIsShader),
        GLPROC(glIsProgramPipeline),
        GLPROC(glIsSampler),
        GLPROC(glIsQuery),
    };
    int count = 0;
    for (const IsObject isObject : kinds)
        for (GLuint name = 1; name <= 4096; ++name)
            count += isObject(name) ? 1 : 0;
    return count;
}

struct Sample {
    int frame;
    long memory;
    int objects;
};

// The real event queue; swaps the hidden test window and samples the process
// every few hundred frames.
struct SamplingPresenter {
    int frame = 0;
    std::vector<Sample> samples;

    void removeOneEvent() { platform::removeOneEvent(); }
    void swapBuffers() {
        SDL_GL_SwapWindow(SDL_GL_GetCurrentWindow());
        if (++frame >= warmUpFrames && frame % sampleEvery == 0)
            samples.push_back({frame, memoryInUse(), glObjects()});
    }
    bool escapePressed() { return false; }
    bool interrupted() { return false; }
};

// The driver's reports of type error, read through the debug output.
struct DebugErrors {
    int count = 0;
    std::string first;

    static void GLAPIENTRY record(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message,
                                  const void* self) {
        auto* errors = static_cast<DebugErrors*>(const_cast<void*>(self));
        if (type != GL_DEBUG_TYPE_ERROR)
            return;
        if (errors->count++ == 0)
            errors->first = message;
    }
};

TEST(Soak, ThousandsOfFramesKeepMemoryAndGlObjectsFlatAndRaiseNoGlError) {
    test::useGlContext(width, height);
    DebugErrors errors;
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    GLPROC(glDebugMessageCallback)(&DebugErrors::record, &errors);
    // The debug output does report errors here: one made on purpose.
    glDrawArrays(GL_TRIANGLES, 0, -1);
    ASSERT_EQ(errors.count, 1);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
    errors = {};

    const OffscreenPasses passes = test::offscreenPasses(width, height);
    ASSERT_EQ(passes.failure, "");
    const RenderTargets targets = passes.targets;
    Programs programs = passes.programs;

    int parity = 0;
    FastClock clock;
    SamplingPresenter presenter;
    EXPECT_EQ(runFrameLoop(targets, programs, parity, clock, presenter), LoopEnd::soundtrackEnded);
    EXPECT_EQ(presenter.frame, frames + 1);
    EXPECT_EQ(errors.count, 0) << errors.first;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    ASSERT_GE(presenter.samples.size(), 10u);
    const Sample& first = presenter.samples.front();
    // The census sees at least the targets' textures and framebuffers and
    // the three programs.
    EXPECT_GE(first.objects, 9);
    for (const Sample& sample : presenter.samples) {
        SCOPED_TRACE(sample.frame);
        EXPECT_EQ(sample.objects, first.objects);
        // Flat up to what the allocator may keep of short-lived blocks.
        EXPECT_LE(sample.memory - first.memory, 2L << 20);
    }
}

// Wall-clock mode (no device), polled as fast as the loop goes: the position
// never goes backwards, holds still through a pause at every quarter second,
// and ends exactly at the duration.
TEST(Soak, PlayerPositionNeverGoesBackwardsWhilePolled) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    testing::internal::CaptureStderr();
    SoundtrackPlayer player(TONE_2_5S);
    testing::internal::GetCapturedStderr();
    ::unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(player.loaded());

    player.play();
    const double start = platform::monotonicSeconds();
    double last = 0.0;
    double nextPause = 0.25;
    while (player.duration() > last && platform::monotonicSeconds() - start < 60.0) {
        const double position = player.position();
        ASSERT_GE(position, last);
        last = position;
        if (position < nextPause)
            continue;
        player.pause();
        const double held = player.position();
        ASSERT_GE(held, last);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(player.position(), held);
        player.play();
        while (nextPause <= held)
            nextPause += 0.25;
    }
    EXPECT_EQ(last, player.duration());
}

} // namespace
} // namespace velmora
