// What ffprobe sees in a media file, for end-to-end tests of the programs
// that write video.
#pragma once

#include <map>
#include <string>

namespace velmora::test {

// The streams of `file` as "streams.stream.N.key" -> value, with frames
// counted by decoding: codec_type, codec_name, profile, pix_fmt, width,
// height, r_frame_rate, nb_read_frames, duration and sample_rate. Fails the
// test when ffprobe does.
std::map<std::string, std::string> probeStreams(const std::string& file);

} // namespace velmora::test
