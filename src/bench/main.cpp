// velmora2020-bench: where the time of a frame goes (see --help).
#include "frame_loop.h"
#include "offscreen.h"
#include "options.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "platform/window.h"
#include "render_targets.h"
#include "shader_sources.h"
#include "shader_text.h"
#include "statistics.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::bench {
namespace {

constexpr const char* programName = "velmora2020-bench";

// The scene program's counting and straightforward variants are its own text
// with these switches.
constexpr const char* countingSwitch = "COUNT_SCENE_EVALUATIONS";
constexpr const char* straightforwardSwitch = "STRAIGHTFORWARD";
// Where the counting variant sums its evaluations: the total over the frame
// and the largest count of one pixel.
constexpr GLuint countingBinding = 0;

double wallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpuMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// CPU time of this thread only: the driver's rasterizer threads, which do the
// shading, are not in it.
double threadCpuMs() {
    return cpuMs(CLOCK_THREAD_CPUTIME_ID);
}

// CPU time of all the process's threads, the driver's shading threads among
// them: what a pass costs the machine, whatever else shares it.
double processCpuMs() {
    return cpuMs(CLOCK_PROCESS_CPUTIME_ID);
}

std::string sized(const std::string& text, const BenchOptions& options, const std::string& what) {
    auto result = withResolution(text, options.width, options.height);
    if (!result)
        platform::fail(what + " has no 'const vec2 R = ...;' line to set the resolution in");
    return std::move(*result);
}

std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in)
        platform::fail("cannot read " + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The same text with a switch defined right after its #version line.
std::string variant(const std::string& text, const std::string& name) {
    if (text.find("#ifdef " + name) == std::string::npos)
        platform::fail("the scene program has no " + name + " switch");
    const auto lineEnd = text.find('\n');
    if (!text.starts_with("#version") || lineEnd == std::string::npos)
        platform::fail("the scene program does not start with a #version line");
    return text.substr(0, lineEnd + 1) + "#define " + name + "\n" + text.substr(lineEnd + 1);
}

// One separable program, made by the call createPrograms makes for each text,
// and the wall time it took; the driver's log ends the program when it fails.
GLuint compile(const std::string& text, const std::string& what, double& ms) {
    const char* source = text.c_str();
    const double start = wallMs();
    const GLuint program = GLPROC(glCreateShaderProgramv)(GL_FRAGMENT_SHADER, 1, &source);
    GLint linked = GL_FALSE;
    GLPROC(glGetProgramiv)(program, GL_LINK_STATUS, &linked);
    ms = wallMs() - start;
    if (linked != GL_TRUE)
        platform::fail("the " + what + " program " + linkFailure(program));
    return program;
}

// GL_TIME_ELAPSED around one pass; the result is read once the frame is
// finished. Made once the context exists.
class PassTimer {
public:
    void create() { GLPROC(glGenQueries)(1, &query); }
    void begin() const { GLPROC(glBeginQuery)(GL_TIME_ELAPSED, query); }
    void end() const { GLPROC(glEndQuery)(GL_TIME_ELAPSED); }
    double ms() const {
        GLuint64 ns = 0;
        GLPROC(glGetQueryObjectui64v)(query, GL_QUERY_RESULT, &ns);
        return double(ns) * 1e-6;
    }

private:
    GLuint query = 0;
};

enum Pass { scenePass, gatherPass, postPass, comparedScenePass, passCount };
constexpr const char* passNames[passCount] = {"scene pass", "gather pass", "post pass", "compared scene pass"};

struct Measurements {
    std::vector<double> gpu[passCount];
    std::vector<double> gpuFrame;
    std::vector<double> wallFrame;
    std::vector<double> hostCpu;
    // CPU time of all threads over the two scene passes, when comparing.
    std::vector<double> sceneCpu[2];

    void add(const Measurements& more) {
        for (int pass = 0; pass < passCount; ++pass)
            gpu[pass].insert(gpu[pass].end(), more.gpu[pass].begin(), more.gpu[pass].end());
        gpuFrame.insert(gpuFrame.end(), more.gpuFrame.begin(), more.gpuFrame.end());
        wallFrame.insert(wallFrame.end(), more.wallFrame.begin(), more.wallFrame.end());
        hostCpu.insert(hostCpu.end(), more.hostCpu.begin(), more.hostCpu.end());
        for (int k = 0; k < 2; ++k)
            sceneCpu[k].insert(sceneCpu[k].end(), more.sceneCpu[k].begin(), more.sceneCpu[k].end());
    }
};

// The driver makes its own code for a program at its first draw, and again
// when the textures it samples change kind: in the first frame no texture is
// bound on unit 2 yet (see frame_loop.h). So the first two frames carry the
// one-time costs.
constexpr int firstFrames = 2;

class Bench {
public:
    explicit Bench(const BenchOptions& options) : options(options) {}

    void run();

private:
    void setUp();
    void drawFrame(int timeMs, Measurements* into, double* passWallMs);
    void printEvaluationCounts();
    void printMeasurements(const Measurements& m) const;
    void printOneTimeCosts(double seconds, const Measurements& m) const;

    const BenchOptions& options;
    platform::Window window;
    RenderTargets targets;
    Programs programs;
    Programs counting;
    Programs compared;
    bool comparing = false;
    GLuint countBuffer = 0;
    PassTimer timers[passCount];
    int parity = 0;
    double compileMs[passCount] = {};
    double countingCompileMs = 0;
    double firstFramesWallMs[firstFrames][passCount] = {};
};

void Bench::setUp() {
    // Compile costs as on a first start, unless the caller chose otherwise.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    window = openOffscreenContext(options.width, options.height);
    targets = createRenderTargets(options.width, options.height);
    clearRenderTargets(targets);

    const std::string fragment = sized(shaderSources[fragmentShader], options, "the scene program");
    programs.fragment = compile(fragment, "fragment", compileMs[scenePass]);
    programs.gather = compile(sized(shaderSources[gatherShader], options, "the gather program"), "gather",
                              compileMs[gatherPass]);
    programs.post =
        compile(sized(shaderSources[postShader], options, "the post program"), "post", compileMs[postPass]);
    counting = programs;
    counting.fragment = compile(variant(fragment, countingSwitch), "counting fragment", countingCompileMs);
    comparing = options.compare;
    if (comparing) {
        compared = programs;
        const std::string& file = options.compareFile;
        compared.fragment = file.empty() ? compile(variant(fragment, straightforwardSwitch),
                                                   "straightforward fragment", compileMs[comparedScenePass])
                                         : compile(sized(readFile(file), options, file), file,
                                                   compileMs[comparedScenePass]);
    }

    GLPROC(glGenBuffers)(1, &countBuffer);
    GLPROC(glBindBufferBase)(GL_SHADER_STORAGE_BUFFER, countingBinding, countBuffer);
    GLPROC(glBufferData)(GL_SHADER_STORAGE_BUFFER, 2 * sizeof(GLuint), nullptr, GL_DYNAMIC_READ);

    for (PassTimer& timer : timers)
        timer.create();
    // The first timer query of a process reads wrong on Mesa; spend it here.
    timers[scenePass].begin();
    timers[scenePass].end();
    glFinish();
    timers[scenePass].ms();
}

// One frame as drawPasses and the frame loop draw it, with a timer query
// around each pass. Each pass is waited for before the next is drawn:
// llvmpipe starts a pass's timer when the pass is queued, so without the wait
// a pass's time would include the end of the one before it. With passWallMs,
// the wall time of each pass is kept there too. When comparing, the CPU time
// of both scene passes is kept as well.
//
// A compared scene program draws after the frame, into the scene target the
// frame has just written and read, so both programs see the same previous
// frames. It must not draw right before the frame's scene pass: llvmpipe
// times a pass short when the draw before it, into the same framebuffer, was
// waited for.
void Bench::drawFrame(int timeMs, Measurements* into, double* passWallMs) {
    // Asked to end from outside: once the frame in progress is done, with
    // the figures printed so far.
    if (const int signal = platform::interruptSignal())
        platform::exitProcessOnSignal(signal);
    const int p = parity;
    double sceneCpu[2] = {};
    const auto timed = [&](Pass pass, auto&& draw) {
        const double start = wallMs();
        const double cpuStart = processCpuMs();
        timers[pass].begin();
        draw();
        timers[pass].end();
        glFinish();
        if (passWallMs)
            passWallMs[pass] = wallMs() - start;
        if (pass == scenePass || pass == comparedScenePass)
            sceneCpu[pass == comparedScenePass] = processCpuMs() - cpuStart;
    };
    const double wallStart = wallMs();
    const double cpuStart = threadCpuMs();
    timed(scenePass, [&] { drawScenePass(targets, programs, p, timeMs); });
    timed(gatherPass, [&] { drawGatherPass(targets, programs, p, timeMs); });
    timed(postPass, [&] { drawPostPass(targets, programs, p, timeMs); });
    parity = 1 - p;
    platform::swapBuffers(window);
    glFinish();
    const double hostCpu = threadCpuMs() - cpuStart;
    const double wall = wallMs() - wallStart;
    if (comparing)
        timed(comparedScenePass, [&] { drawScenePass(targets, compared, p, timeMs); });
    if (!into)
        return;
    double gpuFrame = 0;
    for (int pass = 0; pass < passCount; ++pass) {
        if (pass == comparedScenePass && !comparing)
            continue;
        const double ms = timers[pass].ms();
        into->gpu[pass].push_back(ms);
        if (pass != comparedScenePass)
            gpuFrame += ms;
    }
    into->gpuFrame.push_back(gpuFrame);
    into->wallFrame.push_back(wall);
    into->hostCpu.push_back(hostCpu);
    if (comparing)
        for (int k = 0; k < 2; ++k)
            into->sceneCpu[k].push_back(sceneCpu[k]);
}

// The counting variant's scene pass at each time. The counts depend only on
// the time and the pixel, not on the previous frames, so they are taken after
// all timing: a pass drawn and waited for right before a timed one makes
// llvmpipe time that one short when both draw into the same framebuffer.
void Bench::printEvaluationCounts() {
    std::printf("\nscene evaluations per pixel (counting variant)\n");
    GLPROC(glBindBuffer)(GL_SHADER_STORAGE_BUFFER, countBuffer);
    for (const double seconds : options.times) {
        const GLuint zero[2] = {0, 0};
        GLPROC(glBufferSubData)(GL_SHADER_STORAGE_BUFFER, 0, sizeof zero, zero);
        drawScenePass(targets, counting, parity, timeMsFromSeconds(seconds));
        GLPROC(glMemoryBarrier)(GL_BUFFER_UPDATE_BARRIER_BIT);
        // llvmpipe does not wait for shader writes to a buffer before reading it back.
        glFinish();
        GLuint counts[2] = {};
        GLPROC(glGetBufferSubData)(GL_SHADER_STORAGE_BUFFER, 0, sizeof counts, counts);
        std::printf("  time %9.3f s: mean %6.1f, max %u\n", seconds,
                    double(counts[0]) / (double(options.width) * options.height), counts[1]);
    }
}

void printRow(const char* what, const std::vector<double>& values) {
    const Summary s = summarize(values);
    std::printf("  %-28s %9.2f %9.2f %9.2f\n", what, s.median, s.min, s.max);
}

void Bench::printMeasurements(const Measurements& m) const {
    for (int pass = scenePass; pass <= postPass; ++pass)
        printRow(passNames[pass], m.gpu[pass]);
    printRow("frame, GPU (sum of passes)", m.gpuFrame);
    printRow("frame, wall clock", m.wallFrame);
    printRow("host CPU per frame", m.hostCpu);
    if (comparing) {
        printRow(passNames[comparedScenePass], m.gpu[comparedScenePass]);
        // Frame by frame, so that load from elsewhere on the machine cancels.
        std::vector<double> ratios;
        for (size_t k = 0; k < m.gpu[scenePass].size(); ++k)
            ratios.push_back(m.gpu[comparedScenePass][k] / m.gpu[scenePass][k]);
        printRow("compared / built-in (ratio)", ratios);
        // CPU time of all threads: on a CPU driver the work itself, which
        // load from elsewhere does not stretch as it does the wall clock.
        std::vector<double> cpuRatios;
        for (size_t k = 0; k < m.sceneCpu[0].size(); ++k)
            cpuRatios.push_back(m.sceneCpu[1][k] / m.sceneCpu[0][k]);
        printRow("scene pass, CPU all threads", m.sceneCpu[0]);
        printRow("compared, CPU all threads", m.sceneCpu[1]);
        printRow("compared / built-in (CPU)", cpuRatios);
    }
}

void Bench::printOneTimeCosts(double seconds, const Measurements& m) const {
    std::printf("\none-time costs (wall ms)           compile   frame 1   frame 2   median at %.3f s\n", seconds);
    for (int pass = 0; pass < passCount; ++pass) {
        if (pass == comparedScenePass && !comparing)
            continue;
        std::printf("  %-28s %9.1f %9.1f %9.1f %9.2f\n", passNames[pass], compileMs[pass],
                    firstFramesWallMs[0][pass], firstFramesWallMs[1][pass], summarize(m.gpu[pass]).median);
    }
    std::printf("  %-28s %9.1f\n", "counting scene variant", countingCompileMs);
}

void Bench::run() {
    setUp();
    std::printf("%s: %dx%d on %s, %d warm-up and %d measured frames per time\n", programName, options.width,
                options.height, reinterpret_cast<const char*>(glGetString(GL_RENDERER)), options.warmup,
                options.frames);
    std::printf("GPU times are GL timer queries, each pass waited for before the next; the wall clock\n"
                "runs from the first pass to the presented frame; host CPU is the CPU time of the host's\n"
                "thread over the frame: its own code and the driver's command side, while the shading\n"
                "runs on the driver's threads.\n");

    Measurements overall;
    for (size_t k = 0; k < options.times.size(); ++k) {
        const double seconds = options.times[k];
        const int timeMs = timeMsFromSeconds(seconds);
        int warmup = options.warmup;
        if (k == 0) {
            for (auto& wall : firstFramesWallMs)
                drawFrame(timeMs, nullptr, wall);
            warmup -= firstFrames;
        }
        for (int frame = 0; frame < warmup; ++frame)
            drawFrame(timeMs, nullptr, nullptr);
        Measurements m;
        for (int frame = 0; frame < options.frames; ++frame)
            drawFrame(timeMs, &m, nullptr);

        std::printf("\ntime %.3f s, %d frames              median       min       max  (ms)\n", seconds,
                    options.frames);
        printMeasurements(m);
        if (k == 0)
            printOneTimeCosts(seconds, m);
        std::fflush(stdout);
        overall.add(m);
    }
    if (options.times.size() > 1) {
        std::printf("\nall times, %zu frames                  median       min       max  (ms)\n",
                    overall.gpuFrame.size());
        printMeasurements(overall);
    }
    printEvaluationCounts();
}

} // namespace
} // namespace velmora::bench

int main(int argc, char** argv) {
    using namespace velmora::bench;
    velmora::platform::catchInterrupts();
    const auto parsed = parseOptions(std::span<const char* const>(argv + 1, size_t(argc - 1)));
    Bench bench(velmora::optionsOrExit(parsed, programName, usageText(programName)));
    bench.run();
    velmora::platform::exitProcess(0);
}
