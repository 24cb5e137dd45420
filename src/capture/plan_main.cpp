// velmora2020-plan: the render farm's plan (run_plan.h), for scripts/render-farm.
//
//   velmora2020-plan chunks FIRST END FPS COUNT
//     prints "FIRST END" for each chunk of the frames FIRST to END - 1
//   velmora2020-plan runs FPS SLOTS WARMUP OVERLAP
//     reads "FIRST END STATE" for each chunk (STATE: todo, kept, or
//     kept-state for a kept chunk with its state beside it) and prints
//     "FIRST-CHUNK END-CHUNK WARMUP FRAMES state|cleared" for each run
//     (chunks counted from 0; WARMUP: a count, or "policy" for the capture
//     program's own count)
#include "options.h"
#include "run_plan.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace velmora::capture;

std::optional<std::int64_t> number(const char* text, std::int64_t least) {
    char rest = 0;
    long long value = 0;
    if (std::sscanf(text, "%lld%c", &value, &rest) != 1 || value < least)
        return std::nullopt;
    return value;
}

int usage() {
    std::fprintf(stderr, "velmora2020-plan: usage: velmora2020-plan chunks FIRST END FPS COUNT\n"
                         "   or: velmora2020-plan runs FPS SLOTS WARMUP OVERLAP < \"FIRST END STATE\" lines\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 5 && args[0] == "chunks") {
        const auto first = number(argv[2], 0);
        const auto end = number(argv[3], 1);
        const auto fps = number(argv[4], 1);
        const auto count = number(argv[5], 1);
        if (!first || !end || !fps || !count || *fps > 100000 || *end <= *first || *count > *end - *first)
            return usage();
        // A cut leaves no chunk shorter than the seam check's overlap.
        for (const Chunk& chunk : planChunks(*first, *end, *count, static_cast<int>(*fps), 3))
            std::printf("%lld %lld\n", static_cast<long long>(chunk.first), static_cast<long long>(chunk.end));
        return 0;
    }
    if (args.size() == 5 && args[0] == "runs") {
        const auto fps = number(argv[2], 1);
        const auto slots = number(argv[3], 1);
        const auto warmup = args[3] == "policy" ? std::optional<std::int64_t>(-1) : number(argv[4], 0);
        const auto overlap = number(argv[5], 0);
        if (!fps || !slots || !warmup || !overlap || *fps > 100000 || *slots > 100000)
            return usage();
        CaptureOptions options;
        options.fps = static_cast<int>(*fps);
        if (*warmup >= 0)
            options.warmup = *warmup;
        std::vector<Chunk> chunks;
        std::vector<ChunkState> states;
        long long first = 0;
        long long end = 0;
        std::string state;
        while (std::cin >> first >> end >> state) {
            chunks.push_back({first, end});
            if (state == "todo")
                states.push_back(ChunkState::todo);
            else if (state == "kept")
                states.push_back(ChunkState::kept);
            else if (state == "kept-state")
                states.push_back(ChunkState::keptWithState);
            else
                return usage();
        }
        const RunCosts costs{[&](std::int64_t at) { return warmupFramesBefore(options, at); }, *overlap};
        for (const ChunkRun& run : planRuns(chunks, states, static_cast<int>(*slots), costs))
            std::printf("%zu %zu %lld %lld %s\n", run.firstChunk, run.endChunk, static_cast<long long>(run.warmup),
                        static_cast<long long>(run.frames), run.fromState ? "state" : "cleared");
        return 0;
    }
    return usage();
}
