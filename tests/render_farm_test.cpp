// scripts/render-farm run for real at 64x36: chunks rendered by GNU parallel
// on this machine and over ssh to a private sshd on the loopback, against the
// capture of the same frames in one run from the start; runs of chunks drawn
// on from each other's state, bit for bit the show in sequence, and the plan
// that makes them; a visible seam rendered again until it holds; resume after
// Ctrl+C, and a farm killed outright; the inputs it must refuse without
// losing what was rendered, among them chunks of another build and hosts that
// lack what a chunk runs.
#include "support/child_process.h"
#include "support/ffprobe.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::ChildOptions;
using test::ChildRun;
using test::runChild;

constexpr int width = 64;
constexpr int height = 36;
// 60 s to 64 s at 30 fps: frames 1800 to 1919, in the lit part of the show.
const std::vector<std::string> range = {"--size", "64x36", "--fps", "30", "--from", "60", "--to", "64"};
const std::vector<std::string> chunkNames = {"chunk-0001800-0001840", "chunk-0001840-0001880",
                                             "chunk-0001880-0001920"};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class RenderFarmTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/velmora-farm-XXXXXX";
        folder = new fs::path(mkdtemp(pattern));
        const ChildRun tone =
            runChild({SOUNDTRACK_SYNTH, "tone", "--seconds", "65", (*folder / "tarvi-velmora2020.mp3").string()});
        ASSERT_EQ(tone.exitCode, 0) << tone.err;
    }
    static void TearDownTestSuite() {
        fs::remove_all(*folder);
        delete folder;
        delete referenceOut;
    }

    static ChildRun farm(std::vector<std::string> args, ChildOptions options = {}) {
        args.insert(args.begin(), {RENDER_FARM, "--capture", CAPTURE_PROGRAM});
        options.workingDirectory = folder->string();
        options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
        options.timeLimitSeconds = 600;
        return runChild(args, options);
    }

    static std::vector<std::string> withRange(std::vector<std::string> more) {
        std::vector<std::string> args = range;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // The chunks of an uninterrupted local run of three chunks over three
    // job slots, each its own run and so drawn after a warm-up, made once.
    static const fs::path& reference() {
        static const fs::path work = [] {
            const ChildRun run = farm(withRange({"--chunks", "3", "--jobs", "3", "--out", "reference.mp4"}));
            EXPECT_EQ(run.exitCode, 0) << run.err;
            referenceOut = new std::string(run.out);
            return *folder / "reference.chunks";
        }();
        return work;
    }

    // A work folder holding copies of the reference chunks.
    static fs::path copyOfReference(const std::string& name) {
        const fs::path work = *folder / name;
        fs::create_directories(work);
        for (const auto& chunk : chunkNames)
            for (const char* ending : {".mkv", ".overlap.rgb", ".state", ".manifest"})
                fs::copy_file(reference() / (chunk + ending), work / (chunk + ending),
                              fs::copy_options::overwrite_existing);
        return work;
    }

    // Runs the farm and sends it Ctrl+C once the first chunk in WORK is
    // complete; checks that it ends as interrupted, by SIGINT as a calling
    // shell or make tells it from a failure, and returns whether the signal
    // was sent.
    static bool interruptedAfterFirstChunk(const std::vector<std::string>& args, const fs::path& work) {
        ChildOptions options;
        bool signalled = false;
        options.whileRunning = [&](int pid) {
            if (!signalled && fs::exists(work / (chunkNames[0] + ".manifest"))) {
                kill(pid, SIGINT);
                signalled = true;
            }
        };
        const ChildRun run = farm(args, options);
        EXPECT_TRUE(signalled) << run.err;
        EXPECT_EQ(run.signal, SIGINT) << "exit status " << run.exitCode << ": " << run.err;
        EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
        return signalled;
    }

    static void expectSameChunksAsReference(const fs::path& work) {
        for (const auto& chunk : chunkNames)
            for (const char* ending : {".mkv", ".overlap.rgb", ".state", ".manifest"})
                EXPECT_EQ(readFile(work / (chunk + ending)), readFile(reference() / (chunk + ending)))
                    << chunk << ending;
    }

    // The mean level (of 255) of every frame of a video, decoded by ffmpeg.
    static std::vector<double> meanLevels(const std::vector<std::string>& inputArgs) {
        std::vector<std::string> args = {"/usr/bin/env", "ffmpeg", "-v", "error"};
        args.insert(args.end(), inputArgs.begin(), inputArgs.end());
        args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
        const ChildRun run = runChild(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::size_t frameSize = std::size_t{width} * height * 3;
        std::vector<double> levels;
        for (std::size_t at = 0; at + frameSize <= run.out.size(); at += frameSize) {
            double sum = 0;
            for (std::size_t k = at; k < at + frameSize; ++k)
                sum += static_cast<unsigned char>(run.out[k]);
            levels.push_back(sum / double(frameSize));
        }
        return levels;
    }

    // The pictures of the files one after another, as RGB.
    static std::string pictures(const std::vector<fs::path>& files) {
        std::string all;
        for (const auto& file : files)
            all += runChild({"/usr/bin/env", "ffmpeg", "-v", "error", "-i", file.string(), "-f", "rawvideo",
                             "-pix_fmt", "rgb24", "pipe:1"})
                       .out;
        return all;
    }

    static std::map<std::string, std::string> probe(const fs::path& file) { return test::probeStreams(file); }

    // Each file's name and a hash of its bytes.
    static std::map<std::string, std::size_t> contents(const fs::path& work) {
        std::map<std::string, std::size_t> files;
        for (const auto& entry : fs::directory_iterator(work))
            files[entry.path().filename()] = std::hash<std::string>{}(readFile(entry.path()));
        return files;
    }

    // The soundtrack under a name with spaces.
    static std::string spacedSoundtrack() {
        fs::copy_file(*folder / "tarvi-velmora2020.mp3", *folder / "the tone.mp3",
                      fs::copy_options::overwrite_existing);
        return "the tone.mp3";
    }

    static void removeChunk(const fs::path& work, const std::string& chunk) {
        for (const char* ending : {".mkv", ".overlap.rgb", ".state", ".manifest"})
            fs::remove(work / (chunk + ending));
    }

    // The capture and seam programs copied into a folder, as another build
    // folder would hold them.
    static fs::path copyOfPrograms(const std::string& name) {
        const fs::path dir = *folder / name;
        fs::create_directories(dir);
        const fs::path capture = CAPTURE_PROGRAM;
        for (const char* program : {"velmora2020-capture", "velmora2020-seam", "velmora2020-plan"})
            fs::copy_file(capture.parent_path() / program, dir / program, fs::copy_options::overwrite_existing);
        return dir / "velmora2020-capture";
    }

    static inline fs::path* folder = nullptr;
    static inline std::string* referenceOut = nullptr;
};

TEST_F(RenderFarmTest, ThreeChunksMakeTheVideoOfOneSequentialRun) {
    reference();
    ASSERT_NE(referenceOut, nullptr);
    // One line per seam, each within the bound.
    for (const char* seam : {"seam 1 at frame 1840 (61.333 s): difference ", "seam 2 at frame 1880 (62.667 s): difference "})
        EXPECT_NE(referenceOut->find(seam), std::string::npos) << *referenceOut;
    std::size_t within = 0;
    for (std::size_t at = 0; (at = referenceOut->find("within 2x the floor", at)) != std::string::npos; ++at)
        ++within;
    EXPECT_EQ(within, 2u) << *referenceOut;

    const auto streams = probe(*folder / "reference.mp4");
    EXPECT_EQ(streams.at("streams.stream.0.codec_name"), "h264");
    EXPECT_EQ(streams.at("streams.stream.0.profile"), "High");
    EXPECT_EQ(streams.at("streams.stream.0.pix_fmt"), "yuv420p");
    EXPECT_EQ(streams.at("streams.stream.0.r_frame_rate"), "30/1");
    EXPECT_EQ(streams.at("streams.stream.0.nb_read_frames"), "120");
    EXPECT_EQ(streams.at("streams.stream.1.codec_name"), "aac");
    EXPECT_EQ(streams.at("streams.stream.1.sample_rate"), "48000");
    EXPECT_NEAR(std::stod(streams.at("streams.stream.1.duration")), 4.0, 0.03);
    EXPECT_EQ(streams.count("streams.stream.2.codec_type"), 0u);
    // The index at the front, for playback while downloading.
    const std::string bytes = readFile(*folder / "reference.mp4");
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));

    // The same frames drawn in one run from frame 0, losslessly.
    ChildOptions options;
    options.workingDirectory = folder->string();
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.timeLimitSeconds = 600;
    const ChildRun sequential = runChild({CAPTURE_PROGRAM, "--size", "64x36", "--fps", "30", "--frames", "1800:1920",
                                          "--warmup", "1800", "--out", "sequential.mkv"},
                                         options);
    ASSERT_EQ(sequential.exitCode, 0) << sequential.err;
    const auto expected = meanLevels({"-i", (*folder / "sequential.mkv").string()});
    std::vector<double> chunked;
    for (const auto& chunk : chunkNames) {
        const auto levels = meanLevels({"-i", (reference() / (chunk + ".mkv")).string()});
        chunked.insert(chunked.end(), levels.begin(), levels.end());
    }
    ASSERT_EQ(expected.size(), 120u);
    ASSERT_EQ(chunked.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(chunked[k], expected[k], 1.0) << "frame " << 1800 + k;
}

// Without warm-up the later chunk starts from cleared targets, far from what
// the earlier one draws there. Rendered again with twice the warm-up, but at
// most as much as draws it in sequence from the earlier chunk's start, it
// repeats the earlier chunk's history exactly: the two chunks are then the
// frames of one run.
TEST_F(RenderFarmTest, AVisibleSeamIsRenderedAgainUntilItHolds) {
    const ChildRun run = farm({"--size", "64x36", "--fps", "30", "--from", "60", "--to", "61.333", "--chunk-frames",
                               "20", "--warmup", "0", "--jobs", "2", "--out", "again.mp4"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("seam 1 at frame 1820 (60.667 s): difference "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("warm-up 0 frames: VISIBLE"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("rendering chunk-0001820-0001840 again with 20 warm-up frames"), std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("seam 1 at frame 1820 (60.667 s): difference 0.000 blocks, 0.000 level"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("warm-up 20 frames, within 2x the floor"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("drawn in this run: 83 frames, of which 20 warm-up (24.1%), 3 overlap; 1 chunk(s) "
                           "rendered again"),
              std::string::npos)
        << run.out;
    EXPECT_NE(readFile(*folder / "again.chunks" / "chunk-0001820-0001840.manifest").find("\nwarmup=20\n"),
              std::string::npos);

    // Frame by frame, bit for bit: the capture of the 40 frames in one run.
    ChildOptions options;
    options.workingDirectory = folder->string();
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.timeLimitSeconds = 600;
    const ChildRun oneRun = runChild({CAPTURE_PROGRAM, "--size", "64x36", "--fps", "30", "--frames", "1800:1840",
                                      "--warmup", "0", "--out", "one-run.mkv"},
                                     options);
    ASSERT_EQ(oneRun.exitCode, 0) << oneRun.err;
    const std::string chunked = pictures({*folder / "again.chunks" / "chunk-0001800-0001820.mkv",
                                          *folder / "again.chunks" / "chunk-0001820-0001840.mkv"});
    EXPECT_EQ(chunked.size(), std::size_t{40} * width * height * 3);
    EXPECT_TRUE(chunked == pictures({*folder / "one-run.mkv"}));
}

// A run that asks for another warm-up than the one that drew the kept chunks
// draws them again: the first chunk has no seam to catch its short history,
// and the video would start wrong. A chunk drawn with more warm-up after a
// visible seam is kept by a run that asks what its own run asked.
TEST_F(RenderFarmTest, KeptChunksDrawnWithAnotherWarmupAreRenderedAgain) {
    // Two slots: each chunk its own run, after a warm-up.
    const std::vector<std::string> args = {"--size", "64x36", "--fps", "10", "--from", "20",   "--to",
                                           "22",     "--chunks", "2", "--jobs", "2", "--out", "warmups.mp4"};
    std::vector<std::string> none = args;
    none.insert(none.end(), {"--warmup", "0"});
    const fs::path work = *folder / "warmups.chunks";
    const auto manifest = [&](const char* chunk) { return readFile(work / (std::string(chunk) + ".manifest")); };

    const ChildRun first = farm(none);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_NE(first.err.find("rendering chunk-0000210-0000220 again with 10 warm-up frames"), std::string::npos)
        << first.err;
    const ChildRun same = farm(none);
    ASSERT_EQ(same.exitCode, 0) << same.err;
    EXPECT_NE(same.out.find("drawn in this run: no frame"), std::string::npos) << same.out;
    EXPECT_NE(manifest("chunk-0000210-0000220").find("\nwarmup=10\n"), std::string::npos);

    // The policy asks 8 s before 20 s.
    const ChildRun policy = farm(args);
    ASSERT_EQ(policy.exitCode, 0) << policy.err;
    EXPECT_NE(policy.err.find("20 frames from frame 200 in 2 chunks; 2 to render"), std::string::npos) << policy.err;
    EXPECT_NE(manifest("chunk-0000200-0000210").find("\nwarmup=80\n"), std::string::npos)
        << manifest("chunk-0000200-0000210");
    EXPECT_NE(policy.out.find("warm-up 80 frames, within 2x the floor"), std::string::npos) << policy.out;
}

// Over one job slot the three chunks are one run, the later two drawn on
// from the state the one before left: the run is the show drawn in sequence
// after its first chunk's warm-up, bit for bit, and its seams are checked
// for equality. Stopped after its first chunk, the run goes on from that
// chunk's state and makes the same chunks.
TEST_F(RenderFarmTest, ARunIsTheShowInSequenceAndGoesOnFromTheStateOfItsLastChunk) {
    const auto args = [](const std::string& name) {
        return withRange({"--chunks", "3", "--jobs", "1", "--out", name + ".mp4"});
    };
    const ChildRun whole = farm(args("one-run"));
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_NE(whole.err.find("in 3 chunks; 3 to render in 1 run(s)"), std::string::npos) << whole.err;
    EXPECT_NE(whole.out.find("seam 1 at frame 1840 (61.333 s): drawn on from the state of " + chunkNames[0] +
                             ", its overlap identical"),
              std::string::npos)
        << whole.out;
    EXPECT_NE(whole.out.find("seam 2 at frame 1880 (62.667 s): drawn on from the state of " + chunkNames[1] +
                             ", its overlap identical"),
              std::string::npos)
        << whole.out;
    // The capture of the 120 frames in one go, after the same warm-up.
    ChildOptions options;
    options.workingDirectory = folder->string();
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.timeLimitSeconds = 600;
    const ChildRun sequence = runChild(
        {CAPTURE_PROGRAM, "--size", "64x36", "--fps", "30", "--frames", "1800:1920", "--out", "in-sequence.mkv"},
        options);
    ASSERT_EQ(sequence.exitCode, 0) << sequence.err;
    const fs::path oneRun = *folder / "one-run.chunks";
    std::vector<fs::path> files;
    for (const auto& chunk : chunkNames)
        files.push_back(oneRun / (chunk + ".mkv"));
    const std::string chunked = pictures(files);
    EXPECT_EQ(chunked.size(), std::size_t{120} * width * height * 3);
    EXPECT_TRUE(chunked == pictures({*folder / "in-sequence.mkv"}));

    // Inside a run a seam is equal or a fault, however small the difference:
    // an overlap changed in one byte (its manifest along with it) stops the
    // farm before the video.
    const fs::path changed = *folder / "changed.chunks";
    fs::copy(oneRun, changed, fs::copy_options::recursive);
    {
        const fs::path overlap = changed / (chunkNames[0] + ".overlap.rgb");
        std::string bytes = readFile(overlap);
        bytes[100] = static_cast<char>(bytes[100] ^ 1);
        std::ofstream(overlap, std::ios::binary | std::ios::trunc) << bytes;
        const ChildRun sum = runChild({"/usr/bin/sha256sum", overlap.string()});
        const fs::path manifest = changed / (chunkNames[0] + ".manifest");
        std::string text = readFile(manifest);
        const auto at = text.find("overlap-sha256=") + std::string("overlap-sha256=").size();
        text.replace(at, 64, sum.out.substr(0, 64));
        std::ofstream(manifest, std::ios::trunc) << text;
    }
    std::vector<std::string> onChanged = args("changed");
    onChanged.insert(onChanged.end(), {"--work", changed.string()});
    const ChildRun fault = farm(onChanged);
    EXPECT_EQ(fault.exitCode, 1) << fault.err;
    EXPECT_NE(fault.err.find("render-farm: seam 1 at frame 1840 (61.333 s): " + chunkNames[1] +
                             ", drawn on from the state " + chunkNames[0] + " left, differs from " + chunkNames[0] +
                             "'s overlap"),
              std::string::npos)
        << fault.err;
    EXPECT_FALSE(fs::exists(*folder / "changed.mp4"));

    const fs::path work = *folder / "interrupted.chunks";
    ASSERT_TRUE(interruptedAfterFirstChunk(args("interrupted"), work));
    EXPECT_FALSE(fs::exists(*folder / "interrupted.mp4"));
    EXPECT_FALSE(fs::exists(work / (chunkNames[2] + ".manifest")));

    const ChildRun resumed = farm(args("interrupted"));
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    EXPECT_EQ(resumed.err.find("3 to render"), std::string::npos) << resumed.err;
    EXPECT_NE(resumed.err.find("in 1 run(s)"), std::string::npos) << resumed.err;
    // The manifests too: the chunks after the first carry on its state.
    for (const auto& chunk : chunkNames)
        for (const char* ending : {".mkv", ".overlap.rgb", ".state", ".manifest"})
            EXPECT_EQ(readFile(work / (chunk + ending)), readFile(oneRun / (chunk + ending))) << chunk << ending;
    EXPECT_EQ(probe(*folder / "interrupted.mp4").at("streams.stream.0.nb_read_frames"), "120");

    // Complete chunks are not rendered again.
    const ChildRun again = farm(args("interrupted"));
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.err.find("to render"), std::string::npos) << again.err;
}

// The plan over 1, 2 and 4 job slots, printed without rendering: 20 to 50 s
// at 10 fps in three chunks, cut again at the black passage at 32.6 s, where
// a run starts with no warm-up. The policy asks 8 s before 20 and 30 s, 6 s
// before 40 s.
TEST_F(RenderFarmTest, ThePlanSharesTheRangeIntoRunsOverTheJobSlots) {
    const std::string chunks = "300 frames from frame 200 in 4 chunks, ";
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"1", {chunks + "1 run(s) to render over 1 job slot(s):",
               "  run 1: chunks 1 to 4 (frames 200 to 499), from 80 warm-up frames; 389 frames drawn",
               "longest run: 389 frames"}},
        {"2", {chunks + "2 run(s) to render over 2 job slot(s):",
               "  run 1: chunks 1 to 2 (frames 200 to 325), from 80 warm-up frames; 212 frames drawn",
               "  run 2: chunks 3 to 4 (frames 326 to 499), from 0 warm-up frames; 177 frames drawn",
               "longest run: 212 frames"}},
        // A fourth run would not shorten the longest, only draw more.
        {"4", {chunks + "3 run(s) to render over 4 job slot(s):",
               "  run 1: chunks 1 to 1 (frames 200 to 299), from 80 warm-up frames; 183 frames drawn",
               "  run 2: chunks 2 to 2 (frames 300 to 325), from 80 warm-up frames; 109 frames drawn",
               "  run 3: chunks 3 to 4 (frames 326 to 499), from 0 warm-up frames; 177 frames drawn",
               "longest run: 183 frames"}},
    };
    for (const auto& [slots, lines] : cases) {
        const ChildRun run = farm({"--size", "64x36", "--fps", "10", "--from", "20", "--to", "50", "--chunks", "3",
                                   "--jobs", slots, "--out", "plan.mp4", "--plan"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::string expected;
        for (const auto& line : lines)
            expected += line + "\n";
        EXPECT_EQ(run.out, expected) << slots << " slot(s)";
    }
    EXPECT_FALSE(fs::exists(*folder / "plan.chunks"));
    EXPECT_FALSE(fs::exists(*folder / "plan.mp4"));
}

// GNU parallel stops a job by its process group. A process that left it (the
// capture's ffmpeg does; so does a job parallel was starting when stopped,
// before it made its group) must not outlive the run: a run started next
// would render its chunk beside it, both writing the same files.
TEST_F(RenderFarmTest, AnInterruptedRunLeavesNoProcessOfItsJobsBehind) {
    const fs::path kit = *folder / "leaving";
    fs::create_directories(kit);
    for (const char* program : {"velmora2020-seam", "velmora2020-plan"})
        fs::create_symlink(fs::path(CAPTURE_PROGRAM).parent_path() / program, kit / program);
    const std::string mark = "velmora-left-behind-" + folder->filename().string();
    {
        std::ofstream script(kit / "velmora2020-capture");
        script << "#!/bin/bash\n"
                  "case \" $* \" in *\" --print-frames \"*) ;; *)\n"
                  "  perl -e 'setpgrp(0, 0); exec { \"sleep\" } \""
               << mark
               << "\", 600' </dev/null >/dev/null 2>&1 & ;;\n"
                  "esac\n"
                  "exec '"
               << CAPTURE_PROGRAM << "' \"$@\"\n";
    }
    fs::permissions(kit / "velmora2020-capture", fs::perms::owner_all);
    const auto leftBehind = [&] { return runChild({"/usr/bin/pgrep", "-f", mark}).exitCode == 0; };

    interruptedAfterFirstChunk(withRange({"--chunks", "3", "--jobs", "1", "--out", "leaving.mp4", "--capture",
                                          (kit / "velmora2020-capture").string()}),
                               *folder / "leaving.chunks");
    EXPECT_FALSE(leftBehind()) << "a process of the interrupted run's jobs is still running";
    runChild({"/usr/bin/pkill", "-f", mark});
}

// The processes working in `dir` (a local job's), by their names.
std::vector<std::string> processesIn(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error))
        if (fs::read_symlink(entry.path() / "cwd", error) == dir)
            names.push_back(readFile(entry.path() / "comm"));
    return names;
}

// A farm killed by a signal it cannot trap (SIGKILL, the OOM killer) takes
// its jobs' captures with it: GNU parallel and the job's relay die writing to
// the gone reader, and the capture stops at its next progress line. One that
// went on would render its chunk for nobody, beside a resumed run's job
// writing the same files.
TEST_F(RenderFarmTest, AFarmKilledOutrightLeavesNoCaptureRendering) {
    const fs::path work = *folder / "killed.chunks";
    ChildOptions options;
    bool killed = false;
    options.whileRunning = [&](int pid) {
        const auto names = processesIn(work);
        if (!killed && std::find(names.begin(), names.end(), "velmora2020-cap\n") != names.end()) {
            kill(pid, SIGKILL);
            killed = true;
        }
    };
    // 840 frames after 180 of warm-up: seconds of drawing.
    const ChildRun run = farm({"--size", "64x36", "--fps", "30", "--from", "36", "--to", "64", "--chunks", "1",
                               "--out", "killed.mp4"},
                              options);
    ASSERT_TRUE(killed) << run.err;
    EXPECT_EQ(run.signal, SIGKILL);
    // A hang guard only: the jobs end by themselves.
    for (int tries = 0; tries < 1200 && !processesIn(work).empty(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(processesIn(work).empty());
    // What the capture drew before it stopped, if it drew a frame.
    const fs::path drawn = work / "chunk-0001080-0001920.drawn.mkv";
    if (fs::exists(drawn)) {
        const ChildRun frames =
            runChild({"/usr/bin/env", "ffmpeg", "-v", "error", "-i", drawn.string(), "-f", "framemd5", "-"});
        EXPECT_LT(std::count(frames.out.begin(), frames.out.end(), '\n'), 100) << "the chunk was drawn for nobody";
    }
    EXPECT_FALSE(fs::exists(work / "chunk-0001080-0001920.manifest"));
}

// A private sshd on a free loopback port with throwaway keys, ended by its PID.
class LoopbackSshd {
public:
    // Each of sessionSettings ("NAME=value") is set in every session, as a
    // host's own environment would be.
    explicit LoopbackSshd(const fs::path& dir, const std::vector<std::string>& sessionSettings = {}) {
        const auto keygen = [&](const std::string& name) {
            return runChild({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (dir / name).string()});
        };
        EXPECT_EQ(keygen("host-key").exitCode, 0);
        EXPECT_EQ(keygen("user-key").exitCode, 0);
        fs::copy_file(dir / "user-key.pub", dir / "authorized_keys");
        port = freePort();
        std::ofstream(dir / "sshd_config") << "ListenAddress 127.0.0.1\nPort " << port << "\nHostKey "
                                           << (dir / "host-key").string() << "\nAuthorizedKeysFile "
                                           << (dir / "authorized_keys").string()
                                           << "\nPidFile none\nStrictModes no\nUsePAM no\n"
                                              "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                                              "PermitRootLogin prohibit-password\n";
        // A sanitizer build's settings (its suppressions of system libraries'
        // reports) reach the remote jobs as they reach local ones. One SetEnv
        // line: sshd takes only the first.
        std::string variables;
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
            if (const char* value = std::getenv(name))
                variables += std::string(" \"") + name + "=" + value + "\"";
        for (const std::string& setting : sessionSettings)
            variables += " \"" + setting + "\"";
        if (!variables.empty())
            std::ofstream(dir / "sshd_config", std::ios::app) << "SetEnv" << variables << "\n";
        // Run as root, sshd insists on its privilege separation folder.
        if (geteuid() == 0)
            fs::create_directories("/run/sshd");
        const std::string config = (dir / "sshd_config").string();
        const std::string log = (dir / "sshd.log").string();
        const char* argv[] = {"/usr/sbin/sshd", "-D", "-E", log.c_str(), "-f", config.c_str(), nullptr};
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            pid = -1;
        for (int attempt = 0; attempt < 100 && pid > 0 && !accepting(); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~LoopbackSshd() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    bool running() const { return pid > 0 && accepting(); }

    // A GNU parallel sshlogin for this server, as GNU parallel names it to a
    // job (a line of an sshlogin file may put "N/" before it).
    std::string sshlogin(const fs::path& dir) const {
        const passwd* user = getpwuid(geteuid());
        return "ssh -i " + (dir / "user-key").string() + " -p " + std::to_string(port) +
               " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes -o LogLevel=error " +
               (user ? user->pw_name : "root") + "@127.0.0.1";
    }

private:
    static int freePort() {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        close(s);
        return ntohs(address.sin_port);
    }
    bool accepting() const {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(s);
        return ok;
    }

    pid_t pid = -1;
    int port = 0;
};

int cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return CPU_COUNT(&set);
}

// The rasterizer threads (LP_NUM_THREADS) of the captures running as chunk
// jobs of the given hosts, by host, read from the processes themselves. A job
// on this machine (":") counts only if it works under the test's folder.
void noteJobThreads(const std::set<std::string>& hosts, const fs::path& under,
                    std::map<std::string, std::set<std::string>>& seen) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string command = readFile(entry.path() / "cmdline");
        if (fs::path(command.substr(0, command.find('\0'))).filename() != "velmora2020-capture")
            continue;
        std::map<std::string, std::string> environment;
        std::istringstream variables(readFile(entry.path() / "environ"));
        for (std::string variable; std::getline(variables, variable, '\0');)
            if (const auto equals = variable.find('='); equals != std::string::npos)
                environment[variable.substr(0, equals)] = variable.substr(equals + 1);
        const std::string host = environment["PARALLEL_SSHLOGIN"];
        // The host check runs the capture too, for its --help, without threads.
        if (!hosts.contains(host) || !environment.contains("LP_NUM_THREADS"))
            continue;
        if (host == ":" && !fs::read_symlink(entry.path() / "cwd", error).string().starts_with(under.string()))
            continue;
        seen[host].insert(environment["LP_NUM_THREADS"]);
    }
}

TEST_F(RenderFarmTest, OverSshAndOnThisMachineTheChunksComeBackTheSame) {
    reference();
    const fs::path keys = *folder / "ssh";
    fs::create_directories(keys);
    const LoopbackSshd sshd(keys);
    ASSERT_TRUE(sshd.running());
    const std::string login = sshd.sshlogin(keys);
    // Spaces in every path the farm is given, and a video whose name starts
    // like an option.
    const fs::path capture = copyOfPrograms("a build");
    // A comment after a host, too.
    std::ofstream(*folder / "the hosts") << "# the loopback host, two jobs at a time\n2/" << login
                                         << "\n:   # this machine\n";

    std::map<std::string, std::set<std::string>> threads;
    ChildOptions options;
    options.whileRunning = [&](int) { noteJobThreads({login, ":"}, *folder, threads); };
    const ChildRun run = farm(withRange({"--chunks", "3", "--hosts", "the hosts", "--capture", capture.string(),
                                         "--soundtrack", spacedSoundtrack(), "--out", "-remote video.mp4"}),
                              options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const fs::path work = *folder / "-remote video.chunks";
    expectSameChunksAsReference(work);
    EXPECT_FALSE(fs::exists(work / "kit"));
    EXPECT_EQ(probe(*folder / "-remote video.mp4").at("streams.stream.0.nb_read_frames"), "120");
    // A host's cores are shared between that host's own jobs: two over ssh,
    // and one (--jobs) here.
    EXPECT_EQ(threads[login], std::set<std::string>{std::to_string(std::max(1, cores() / 2))}) << run.err;
    EXPECT_EQ(threads[":"], std::set<std::string>{std::to_string(cores())}) << run.err;

    // A run that starts from the state of a kept chunk takes that state along
    // to its host, and draws the chunk drawn on from it here.
    std::ofstream(*folder / "the remote host") << login << "\n";
    std::map<std::string, fs::path> works;
    for (const std::string where : {"here", "there"}) {
        works[where] = copyOfReference("from-state-" + where + ".chunks");
        removeChunk(works[where], chunkNames[2]);
        std::vector<std::string> args = {"--chunks", "3", "--work", works[where].string(), "--out",
                                         "from-state-" + where + ".mp4"};
        if (where == "there")
            args.insert(args.end(), {"--hosts", "the remote host"});
        const ChildRun resumed = farm(withRange(args));
        ASSERT_EQ(resumed.exitCode, 0) << where << ": " << resumed.err;
    }
    EXPECT_NE(readFile(works["there"] / (chunkNames[2] + ".manifest")).find("\nwarmup=0\n"), std::string::npos);
    for (const char* ending : {".mkv", ".overlap.rgb", ".state", ".manifest"})
        EXPECT_EQ(readFile(works["there"] / (chunkNames[2] + ending)), readFile(works["here"] / (chunkNames[2] + ending)))
            << ending;
}

TEST_F(RenderFarmTest, LeadingZerosAreDecimalAndPathsMayHoldSpacesOrStartWithADash) {
    reference();
    const fs::path work = copyOfReference("-leading zeros.chunks");
    // The first: it has no chunk before it to draw on from.
    removeChunk(work, chunkNames[0]);
    // The same plan as the reference's, and its warm-up of 45 frames; on this
    // machine, with spaces in the paths.
    const ChildRun run = farm({"--size", "064x036", "--fps", "030", "--from", "60", "--to", "64", "--chunk-frames",
                               "040", "--jobs", "08", "--capture", copyOfPrograms("a build").string(), "--soundtrack",
                               spacedSoundtrack(), "--out", "-leading zeros.mp4"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("120 frames from frame 1800 in 3 chunks; 1 to render"), std::string::npos) << run.err;
    expectSameChunksAsReference(work);
    EXPECT_EQ(probe(*folder / "-leading zeros.mp4").at("streams.stream.0.nb_read_frames"), "120");
}

TEST_F(RenderFarmTest, AHostThatLacksWhatAChunkRunsIsNamedBeforeAnythingRenders) {
    reference();
    // A host's programs, all but one.
    const auto pathWithout = [](const std::string& tool) {
        const fs::path dir = *folder / ("bin-without-" + tool);
        fs::create_directories(dir);
        for (const char* from : {"/usr/bin", "/bin"})
            for (const auto& entry : fs::directory_iterator(from)) {
                std::error_code alreadyThere;
                if (entry.path().filename() != tool)
                    fs::create_symlink(entry.path(), dir / entry.path().filename(), alreadyThere);
            }
        return "PATH=" + dir.string();
    };
    const fs::path brokenLibraries = *folder / "broken-libraries";
    fs::create_directories(brokenLibraries);
    std::ofstream(brokenLibraries / "libmpg123.so.0") << "not a library\n";
    struct Case {
        std::string name;
        std::string setting;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"perl", pathWithout("perl"), "has no perl"},
        {"rsync", pathWithout("rsync"), "lacks rsync"},
        {"ffmpeg", pathWithout("ffmpeg"), "lacks ffmpeg"},
        {"library", "LD_LIBRARY_PATH=" + brokenLibraries.string(),
         "cannot run the capture program (status 127): kit/velmora2020-capture: error while loading shared "
         "libraries: " +
             (brokenLibraries / "libmpg123.so.0").string()},
    };
    for (const Case& c : cases) {
        const fs::path keys = *folder / ("ssh-" + c.name);
        fs::create_directories(keys);
        const LoopbackSshd sshd(keys, {c.setting});
        ASSERT_TRUE(sshd.running()) << c.name;
        std::ofstream(*folder / ("hosts-" + c.name)) << sshd.sshlogin(keys) << "\n";
        const fs::path work = copyOfReference("lacking-" + c.name);
        removeChunk(work, chunkNames[2]);
        const auto before = contents(work);
        const ChildRun run = farm(withRange({"--chunks", "3", "--hosts", "hosts-" + c.name, "--work", work.string(),
                                             "--out", "lacking-" + c.name + ".mp4"}));
        EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("render-farm: host '" + sshd.sshlogin(keys) + "' " + c.message), std::string::npos)
            << c.name << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
        EXPECT_EQ(contents(work), before) << c.name << ": the work folder changed";
    }
}

TEST_F(RenderFarmTest, BadInputIsRefusedNamingTheChunkOrHostAndNothingIsLost) {
    reference();
    struct Case {
        std::string work;
        std::vector<std::string> args;
        std::string message;
        // Prepares the copy of the reference chunks in the work folder.
        std::function<void(const fs::path&)> damage;
    };
    const std::string first = chunkNames[0];
    // The same programs, but another capture build.
    const fs::path otherBuild = copyOfPrograms("other build");
    std::ofstream(otherBuild, std::ios::app | std::ios::binary) << '\n';
    const std::vector<Case> cases = {
        {"size", {"--size", "32x18", "--fps", "30", "--from", "60", "--to", "64", "--chunks", "3"},
         first + " was rendered at 64x36, 30 fps, not 32x18, 30 fps", nullptr},
        {"fps", {"--size", "64x36", "--fps", "25", "--from", "60", "--to", "64", "--chunks", "3"},
         first + " was rendered at 64x36, 30 fps, not 64x36, 25 fps", nullptr},
        {"overlap", withRange({"--chunks", "2"}),
         first + " (frames 1800 to 1839) overlaps this plan's chunks but is not one of them", nullptr},
        {"missing", withRange({"--chunks", "3"}),
         chunkNames[1] + ": the manifest is there but " + chunkNames[1] + ".mkv is missing",
         [](const fs::path& work) { fs::remove(work / (chunkNames[1] + ".mkv")); }},
        {"damaged", withRange({"--chunks", "3"}), chunkNames[2] + ".mkv is damaged",
         [](const fs::path& work) {
             std::fstream file(work / (chunkNames[2] + ".mkv"), std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(2000);
             file.put('\x5a');
         }},
        {"build", withRange({"--chunks", "3", "--capture", otherBuild.string()}),
         first + " was drawn by another build of the capture program", nullptr},
        // A manifest from before chunks recorded their build.
        {"unrecorded", withRange({"--chunks", "3"}), chunkNames[1] + " was drawn by another build",
         [](const fs::path& work) {
             const fs::path manifest = work / (chunkNames[1] + ".manifest");
             std::string text = readFile(manifest);
             if (const auto line = text.find("capture-sha256="); line != std::string::npos)
                 text.erase(line);
             std::ofstream(manifest, std::ios::trunc) << text;
         }},
        // A chunk whose file cannot be written: the others are kept.
        {"fails", withRange({"--chunks", "3"}), "1 chunk(s) failed: " + chunkNames[1],
         [](const fs::path& work) {
             removeChunk(work, chunkNames[1]);
             fs::create_directory(work / (chunkNames[1] + ".partial.mkv"));
         }},
        // With a chunk still to render, so that the hosts are needed.
        {"host", withRange({"--chunks", "3", "--hosts", "unreachable-hosts"}),
         "host 'ssh -p 1 -o BatchMode=yes -o ConnectTimeout=5 127.0.0.1' cannot be reached",
         [](const fs::path& work) { removeChunk(work, chunkNames[2]); }},
    };
    std::ofstream(*folder / "unreachable-hosts") << "ssh -p 1 -o BatchMode=yes -o ConnectTimeout=5 127.0.0.1\n";
    for (const Case& c : cases) {
        const fs::path work = copyOfReference("bad-" + c.work);
        if (c.damage)
            c.damage(work);
        const auto before = contents(work);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--work", work.string(), "--out", "bad-" + c.work + ".mp4"});
        const ChildRun run = farm(args);
        EXPECT_EQ(run.exitCode, 1) << c.work << ": " << run.err;
        EXPECT_NE(run.err.find("render-farm: " + c.message), std::string::npos) << c.work << ": " << run.err;
        EXPECT_FALSE(fs::exists(*folder / ("bad-" + c.work + ".mp4"))) << c.work;
        EXPECT_EQ(contents(work), before) << c.work << ": the work folder changed";
    }

    // Ranges and options that name nothing to render.
    const std::vector<std::pair<std::vector<std::string>, std::string>> usage = {
        {{"--size", "64x36", "--fps", "30", "--from", "64", "--to", "60"}, "--from must be before --to"},
        {{"--size", "64x36", "--fps", "30", "--to", "70"}, "--to 70.000 is past the end of the soundtrack"},
        {{"--size", "64x36", "--fps", "30", "--from", "60", "--to", "60.05", "--chunks", "3"},
         "shorter than the 3 frames each seam compares"},
        // Refused before the first frame, not once every chunk is drawn: a
        // chunk shorter than the overlap, and at the track's end a last one
        // too short for the one before to draw its overlap.
        {{"--size", "64x36", "--fps", "30", "--from", "60", "--to", "60.8", "--chunks", "10"},
         "10 chunks of 24 frames would be shorter than the 3 frames each seam compares"},
        {{"--size", "64x36", "--fps", "30", "--from", "64.8", "--chunk-frames", "2"},
         "3 chunks of 6 frames would be shorter than the 3 frames each seam compares"},
        {{"--size", "8x8", "--fps", "30", "--from", "60", "--to", "61", "--chunks", "2"},
         "--size: 8x8 is smaller than the 16x9 pictures the seam check measures; ask for one chunk"},
        {{"--size", "64x36", "--out", "v.mkv"}, "--out: 'v.mkv' must end in .mp4"},
        {{"--chunks", "x"}, "--chunks: 'x' is not a whole number"},
        {{"--size", "64x36", "--fps", "30", "--from", "60", "--to", "60.3", "--chunks", "010"},
         "10 chunks of 9 frames would be shorter than the 3 frames each seam compares"},
        {{"--jobs", "0x10"}, "--jobs: '0x10' is not a whole number from 1"},
        {{"--fps", "3e1"}, "--fps: '3e1' is not a whole number from 1"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
    };
    for (const auto& [args, message] : usage) {
        const ChildRun run = farm(args);
        EXPECT_EQ(run.exitCode, 2) << args[0] << ": " << run.err;
        EXPECT_NE(run.err.find("render-farm: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }

    const ChildRun chunkHelp = runChild({(fs::path(RENDER_FARM).parent_path() / "render-chunk").string(), "--help"});
    EXPECT_EQ(chunkHelp.exitCode, 0) << chunkHelp.err;
    EXPECT_NE(chunkHelp.out.find("--host-jobs"), std::string::npos) << chunkHelp.out;

    const ChildRun help = farm({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--size", "--fps", "--from", "--to", "--chunks", "--chunk-frames", "--jobs", "--hosts",
                               "--soundtrack", "--out", "--warmup"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

} // namespace
} // namespace velmora
