/*
 * Runs ffprobe through env, which finds it on the PATH, and turns its flat key=value lines into a
 * map.
 */
#include "support/ffprobe.h"

#include "support/child_process.h"

#include <gtest/gtest.h>

#include <sstream>

namespace velmora::test {

std::map<std::string, std::string> probeStreams(const std::string& file) {
    const ChildRun run = runChild({"/usr/bin/env", "ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                   "stream=codec_type,codec_name,profile,pix_fmt,width,height,r_frame_rate,"
                                   "nb_read_frames,duration,sample_rate",
                                   "-of", "flat", file});
    EXPECT_EQ(run.exitCode, 0) << file << ": " << run.err;
    std::map<std::string, std::string> values;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first equals sign and drops the quotes flat output puts around strings:
        // streams.stream.0.codec_type="video" is stored under streams.stream.0.codec_type as
        // video. Lines without an equals sign are skipped.
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string value = line.substr(equals + 1);
        std::erase(value, '"');
        values[line.substr(0, equals)] = value;
    }
    return values;
}

} // namespace velmora::test
