// velmora2020-probe: measures how much history a moment of the show needs.
//
//   velmora2020-probe --size WxH --fps N --from FIRST --to END [--nudge K]
//                     [--nudge-fold K]
//     draws frames FIRST to END-1 of the timeline (frame n at n * 1000 / fps
//     ms) from cleared targets, as the capture does, and prints one line per
//     frame: "n  R G B  block lumas..." (picture_measure.h). FIRST 0 is the
//     show in sequence; a later FIRST is a cold start there. --nudge K scales
//     the camera's field of view by 1 + K * 2^-23, a change in the last bits
//     of one constant that every ray sees; --nudge-fold K does the same to
//     the polar fold (no change before the kaleidoscope opens, at about
//     35 s). Such a run against K = 0 is the noise floor.
//
//     --branch F:E (repeatable) with --branch-out PATH: from frame F on, a
//     second set of targets continues the run's state with the field of view
//     nudged by +1, up to frame E; its lines go to PATH. Cheaper than a
//     second run from 0 when only some moments need a noise floor.
//
//   velmora2020-probe --compare A B
//     reads two such files and prints "n blocks level" for every frame in
//     both: how far the pictures are apart.
#include "frame_loop.h"
#include "offscreen.h"
#include "picture_measure.h"
#include "platform/gl.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "shader_sources.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using velmora::capture::PictureStats;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "velmora2020-probe: %s\n", why.c_str());
    std::exit(2);
}

std::map<int, PictureStats> readStats(const char* path) {
    std::ifstream in(path);
    if (!in)
        fail(std::string("cannot read '") + path + "'");
    std::map<int, PictureStats> frames;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int frame = 0;
        PictureStats stats;
        if (!(fields >> frame >> stats.level[0] >> stats.level[1] >> stats.level[2]))
            continue;
        for (double value; fields >> value;)
            stats.blocks.push_back(value);
        frames[frame] = std::move(stats);
    }
    return frames;
}

int compare(const char* a, const char* b) {
    const auto first = readStats(a);
    const auto second = readStats(b);
    for (const auto& [frame, stats] : first) {
        const auto other = second.find(frame);
        if (other == second.end())
            continue;
        const auto d = velmora::capture::pictureDifference(stats, other->second);
        std::printf("%d %.3f %.3f\n", frame, d.blocks, d.level);
    }
    return 0;
}

// `text` with `before + after` made `before + factor * after`, where the
// factor is 1 + k * 2^-23.
std::string nudged(std::string text, const std::string& before, const std::string& after, int k) {
    const auto at = text.find(before + after);
    if (at == std::string::npos)
        fail("the scene program has no line '" + before + after + "' to nudge");
    char factor[32];
    std::snprintf(factor, sizeof factor, "%.10f * ", 1.0 + k * std::ldexp(1.0, -23));
    return text.insert(at + before.size(), factor);
}

velmora::OffscreenPasses passesWith(int width, int height, int nudge, int nudgeFold) {
    std::string fragment = velmora::shaderSources[0];
    if (nudge != 0)
        fragment = nudged(fragment, "v.x * x + v.y * y + ", "radians(60.0) * z);", nudge);
    if (nudgeFold != 0)
        fragment = nudged(fragment, "q = ", "vec2(m.x, q.y < 0.0 ? -m.y : m.y);", nudgeFold);
    const std::string_view texts[3] = {fragment, velmora::shaderSources[1], velmora::shaderSources[2]};
    auto passes = velmora::setUpOffscreenPasses(texts, width, height);
    if (!passes.failure.empty())
        fail(passes.failure);
    return passes;
}

// Prints the stats line of the picture just drawn.
void printStats(std::FILE* out, long frame, int width, int height) {
    std::vector<unsigned char> bottomUp(static_cast<std::size_t>(width) * height * 3);
    std::vector<unsigned char> rgb(bottomUp.size());
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    for (int y = 0; y < height; ++y)
        std::memcpy(rgb.data() + row * y, bottomUp.data() + row * (height - 1 - y), row);
    const auto stats = velmora::capture::pictureStats(rgb, width, height);
    std::fprintf(out, "%ld %.3f %.3f %.3f", frame, stats.level[0], stats.level[1], stats.level[2]);
    for (double block : stats.blocks)
        std::fprintf(out, " %.2f", block);
    std::fprintf(out, "\n");
    std::fflush(out);
}

struct Branch {
    long first = 0;
    long end = 0;
    velmora::OffscreenPasses passes;
    int parity = 0;
};

int render(int width, int height, int fps, long first, long end, int nudge, int nudgeFold,
           std::vector<Branch>& branches, std::FILE* branchOut) {
    // Runs take many minutes; Ctrl+C or kill ends one after its frame (the
    // window system would otherwise take the signals as a quit request that
    // nothing here reads).
    velmora::platform::catchInterrupts();
    velmora::openOffscreenContext(width, height);
    auto passes = passesWith(width, height, nudge, nudgeFold);
    int parity = 0;
    for (long frame = first; frame < end; ++frame) {
        const int timeMs = static_cast<int>(frame * 1000 / fps);
        for (Branch& branch : branches) {
            if (frame == branch.first) {
                branch.passes = passesWith(width, height, 1, 0);
                for (int k = 0; k < 3; ++k)
                    GLPROC(glCopyImageSubData)(passes.targets.texture[k], GL_TEXTURE_2D, 0, 0, 0, 0,
                                               branch.passes.targets.texture[k], GL_TEXTURE_2D, 0, 0, 0, 0, width,
                                               height, 1);
                branch.parity = parity;
            }
            if (frame >= branch.first && frame < branch.end) {
                // Each set of targets reads its own previous frame through
                // the texture units, which the other set rebinds.
                velmora::bindRenderTargets(branch.passes.targets);
                velmora::drawPasses(branch.passes.targets, branch.passes.programs, branch.parity, timeMs);
                printStats(branchOut, frame, width, height);
            }
        }
        velmora::bindRenderTargets(passes.targets);
        velmora::drawPasses(passes.targets, passes.programs, parity, timeMs);
        printStats(stdout, frame, width, height);
        if (const int signal = velmora::platform::interruptSignal(); signal != 0)
            velmora::platform::exitProcessOnSignal(signal);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--compare") == 0)
        return compare(argv[2], argv[3]);
    int width = 160, height = 90, fps = 30, nudge = 0, nudgeFold = 0;
    long first = 0, end = -1;
    std::vector<Branch> branches;
    std::FILE* branchOut = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        Branch branch;
        const bool ok = name == "--size"    ? std::sscanf(value, "%dx%d", &width, &height) == 2
                        : name == "--branch" ? std::sscanf(value, "%ld:%ld", &branch.first, &branch.end) == 2
                        : name == "--branch-out" ? (branchOut = std::fopen(value, "w")) != nullptr
                        : name == "--fps"   ? std::sscanf(value, "%d", &fps) == 1
                        : name == "--from"  ? std::sscanf(value, "%ld", &first) == 1
                        : name == "--to"    ? std::sscanf(value, "%ld", &end) == 1
                        : name == "--nudge" ? std::sscanf(value, "%d", &nudge) == 1
                        : name == "--nudge-fold" ? std::sscanf(value, "%d", &nudgeFold) == 1
                                                 : false;
        if (!ok)
            fail("bad option '" + name + " " + value + "' (see the comment at the top of tools/warmup_probe.cpp)");
        if (name == "--branch")
            branches.push_back(std::move(branch));
    }
    if (!branches.empty() && !branchOut)
        fail("--branch needs --branch-out PATH");
    if (argc % 2 == 0 || width < 1 || height < 1 || fps < 1 || first < 0 || end <= first)
        fail("usage: velmora2020-probe --size WxH --fps N --from FIRST --to END [--nudge K] [--nudge-fold K], or --compare A B");
    return render(width, height, fps, first, end, nudge, nudgeFold, branches, branchOut);
}
