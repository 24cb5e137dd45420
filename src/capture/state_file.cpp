/*
 * Saves the pixels of three render targets to a file and brings them back, as a short text header
 * followed by raw RGBA bytes. For saving, readTargets copies the pixels out of OpenGL and
 * writeStateFile stores them. For resuming, readStateFile checks the header and the length,
 * stateMisfit compares the header with what the capture needs, and loadTargets uploads the pixels.
 * Problems with a file are returned as text for the user.
 */
#include "state_file.h"

#include "command_line.h"
#include "frame_timeline.h"
#include "shader_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

namespace velmora::capture {
namespace {

// Compared as a whole line, so any change to it makes the files written before unreadable here.
constexpr std::string_view magic = "velmora2020-capture state 1";
constexpr std::string_view pixelsLine = "pixels";
// A header is a few short lines; a file whose first bytes hold none is not one.
constexpr std::size_t maxHeaderBytes = 1024;

// Bumped whenever the frame wiring (frame_loop.cpp, render_targets.cpp:
// which pass reads and writes which target, the targets' format) or this
// format changes: such a change gives other pictures from the same state,
// though no shader text changed.
constexpr std::string_view wiringVersion =
    "state 1; scene -> target p from 1-p and 2, gather -> target 2 from p and 1-p, post -> screen; RGBA8";

// Takes the running hash, so calls can be chained: hashing two pieces in turn equals hashing them
// joined. The cast keeps bytes above 127 from being sign-extended over the upper bits.
std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// The key=value lines after the magic line, up to the pixels line; returns
// where the pixels start, or nothing with `why` set.
std::optional<std::size_t> headerFields(std::string_view head, std::map<std::string, std::string>& fields,
                                        std::string& why) {
    std::size_t at = 0;
    bool first = true;
    for (;;) {
        const std::size_t end = head.find('\n', at);
        // The caller passes only the first maxHeaderBytes, so a header that runs past them also
        // ends here.
        if (end == std::string_view::npos) {
            why = first ? "not a state file (no '" + std::string(magic) + "' line)"
                        : "damaged header (no '" + std::string(pixelsLine) + "' line)";
            return std::nullopt;
        }
        const std::string_view line = head.substr(at, end - at);
        at = end + 1;
        if (first) {
            if (line != magic) {
                why = "not a state file (its first line is not '" + std::string(magic) + "')";
                return std::nullopt;
            }
            first = false;
            continue;
        }
        // Tested before the search for '=', which this line lacks. `at` is already past the
        // newline and so points at the first pixel byte.
        if (line == pixelsLine)
            return at;
        // Splits at the first '=', so a value may itself contain one. The insertion fails for a
        // key already seen, so a second fps line is refused instead of silently losing to the
        // first.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos ||
            !fields.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))).second) {
            why = "damaged header (line '" + std::string(line) + "')";
            return std::nullopt;
        }
    }
}

// The header's values, checked for range; `why` names the first bad one.
std::optional<StateHeader> headerValues(const std::map<std::string, std::string>& fields, std::string& why) {
    static constexpr const char* keys[] = {"size", "fps", "frame", "parity", "history-from", "build"};
    // Unknown keys and then missing ones are refused up front, so that the lookups with at() below
    // cannot throw.
    for (const auto& [key, value] : fields) {
        if (std::find_if(std::begin(keys), std::end(keys), [&](const char* k) { return key == k; }) == std::end(keys)) {
            why = "damaged header (unknown key '" + key + "')";
            return std::nullopt;
        }
    }
    for (const char* key : keys) {
        if (!fields.contains(key)) {
            why = std::string("damaged header (no ") + key + "=)";
            return std::nullopt;
        }
    }
    const auto bad = [&](const char* key) {
        why = std::string("damaged header (") + key + "=" + fields.at(key) + ")";
        return std::nullopt;
    };
    StateHeader header;
    const auto size = parsePictureSize(fields.at("size"));
    if (!size)
        return bad("size");
    header.width = size->width;
    header.height = size->height;
    const auto fps = parseWhole(fields.at("fps"), 1, 1000);
    if (!fps)
        return bad("fps");
    header.fps = static_cast<int>(*fps);
    // The highest frame grows with the rate, so fps has to be parsed before the frame.
    const std::int64_t maxFrame = maxTime / 1'000'000 * *fps;
    const auto frame = parseWhole(fields.at("frame"), 0, maxFrame);
    if (!frame)
        return bad("frame");
    header.frame = *frame;
    const auto parity = parseWhole(fields.at("parity"), 0, 1);
    if (!parity)
        return bad("parity");
    header.parity = static_cast<int>(*parity);
    // The history cannot begin after the saved frame, so the frame just parsed is the upper limit.
    const auto historyFrom = parseWhole(fields.at("history-from"), 0, header.frame);
    if (!historyFrom)
        return bad("history-from");
    header.historyFrom = *historyFrom;
    header.build = fields.at("build");
    // Exactly the form buildIdentity prints: 16 digits, lower case only.
    if (header.build.size() != 16 || header.build.find_first_not_of("0123456789abcdef") != std::string::npos)
        return bad("build");
    return header;
}

// The counterpart of headerFields and headerValues. A key added here must also be in the list
// there, or the files written are refused on reading, and the whole text must fit in
// maxHeaderBytes.
std::string headerText(const StateHeader& header) {
    return std::string(magic) + "\nsize=" + sizeText(header.width, header.height) +
           "\nfps=" + std::to_string(header.fps) + "\nframe=" + std::to_string(header.frame) +
           "\nparity=" + std::to_string(header.parity) + "\nhistory-from=" + std::to_string(header.historyFrom) +
           "\nbuild=" + header.build + "\n" + std::string(pixelsLine) + "\n";
}

} // namespace

FeedbackHistory StateHeader::history() const {
    return {frameTimeMs(historyFrom, fps), frameTimeMs(frame, fps)};
}

// Three targets of 4 bytes per pixel: 320x180 gives 691200 bytes. The sides are widened before
// multiplying, so the product is not limited to the range of int.
std::size_t stateBytes(int width, int height) {
    return 3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

// Hashes the wiring text, the nudge flag and the three shader texts in that order. The picture
// size enters only through the texts sized for it.
std::string buildIdentity(const std::string_view (&texts)[3], int width, int height, bool nudge) {
    std::uint64_t hash = fnv1a(0xcbf29ce484222325ULL, wiringVersion);
    hash = fnv1a(hash, nudge ? "\nnudge\n" : "\nno nudge\n");
    for (const std::string_view text : texts) {
        // A text the build cannot size is refused there; hashed as it is here.
        const std::string sized = withResolution(text, width, height).value_or(std::string(text));
        // Each text's length first, so that no two sets of texts run together
        // into the same bytes.
        hash = fnv1a(hash, std::to_string(sized.size()) + "\n");
        hash = fnv1a(hash, sized);
    }
    // Sixteen digits and the terminating null. Leading zeros keep the length fixed, which
    // headerValues insists on.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

std::variant<StateFile, std::string> readStateFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot read it: " + std::string(std::strerror(errno));
    std::string head(maxHeaderBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than the buffer sets the stream's fail and end flags, which is no error here.
    // Only bad() is, and the count tells how much was read.
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        return "cannot read it: " + std::string(std::strerror(errno));

    std::map<std::string, std::string> fields;
    std::string why;
    const auto pixelsAt = headerFields(head, fields, why);
    if (!pixelsAt)
        return why;
    auto header = headerValues(fields, why);
    if (!header)
        return why;

    StateFile file{std::move(*header), {}};
    const std::size_t expected = stateBytes(file.header.width, file.header.height);
    const std::string targets = " bytes of pixels of " + sizeText(file.header.width, file.header.height) + " targets";
    // Without this, the flags left by a short first read would make the seek and tellg fail.
    in.clear();
    in.seekg(0, std::ios::end);
    const auto length = static_cast<std::size_t>(in.tellg());
    const std::size_t got = length - *pixelsAt;
    // The length is compared before the pixels are allocated, so a header naming a huge size costs
    // no memory. A 64x36 state has to hold exactly 27648 bytes after its header.
    if (got < expected)
        return "truncated: " + std::to_string(got) + " of the " + std::to_string(expected) + targets;
    if (got > expected)
        return "damaged: " + std::to_string(got - expected) + " bytes more than the " + std::to_string(expected) +
               targets;
    file.pixels.resize(expected);
    in.seekg(static_cast<std::streamoff>(*pixelsAt));
    in.read(reinterpret_cast<char*>(file.pixels.data()), static_cast<std::streamsize>(expected));
    if (!in)
        return "cannot read its pixels: " + std::string(std::strerror(errno));
    return file;
}

// Returns the first mismatch, or nothing when the state fits. To go on at frame 300 the file must
// hold frame 299. The build comes last because another size can change the hash too, and would
// then be reported as another build.
std::optional<std::string> stateMisfit(const StateHeader& header, const StateNeeds& needs) {
    if (header.width != needs.width || header.height != needs.height)
        return "drawn at --size " + sizeText(header.width, header.height) + ", not " +
               sizeText(needs.width, needs.height);
    if (header.fps != needs.fps)
        return "drawn at --fps " + std::to_string(header.fps) + ", not " + std::to_string(needs.fps);
    if (header.frame != needs.frame)
        return "holds the state after frame " + std::to_string(header.frame) + ", not after frame " +
               std::to_string(needs.frame) + ", the one before the first frame " + std::to_string(needs.frame + 1);
    if (header.build != needs.build)
        return "drawn by another build of the capture (build " + header.build + ", this one is " + needs.build +
               ": the shader texts, the frame wiring or --nudge differ)";
    return std::nullopt;
}

// Targets 0, 1 and 2 lie one after another, each with its rows from the bottom as OpenGL delivers
// them. loadTargets uses the same order, so nothing is flipped.
std::vector<unsigned char> readTargets(const RenderTargets& targets, int width, int height) {
    const std::size_t one = stateBytes(width, height) / 3;
    std::vector<unsigned char> pixels(3 * one);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (int k = 0; k < 3; ++k) {
        GLPROC(glBindFramebuffer)(GL_READ_FRAMEBUFFER, targets.framebuffer[k]);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data() + k * one);
    }
    // Leaves the default framebuffer bound for reading and drawing, not whatever was bound before
    // the call.
    GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, 0);
    return pixels;
}

// `pixels` must hold stateBytes(width, height) bytes, and the textures must already have storage
// of at least that size, since the upload only replaces their contents.
void loadTargets(const RenderTargets& targets, int width, int height, const std::vector<unsigned char>& pixels) {
    const std::size_t one = stateBytes(width, height) / 3;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (int k = 0; k < 3; ++k) {
        // glBindTexture acts on the active unit, so the unit is chosen first and each texture
        // lands on its own.
        GLPROC(glActiveTexture)(targets.textureUnit[k]);
        glBindTexture(GL_TEXTURE_2D, targets.texture[k]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data() + k * one);
    }
    bindRenderTargets(targets);
}

// Writes to a neighbouring name and renames only after the whole file is written and closed, so an
// interrupted write leaves no half file under `path`.
std::optional<std::string> writeStateFile(const std::string& path, const StateHeader& header,
                                          const std::vector<unsigned char>& pixels) {
    const std::string partial = path + ".partial";
    const auto failed = [&](const std::string& what) {
        // Copied before the removal, which may overwrite errno.
        const std::string reason = std::strerror(errno);
        std::remove(partial.c_str());
        return "cannot " + what + ": " + reason;
    };
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out)
        return "cannot create '" + partial + "': " + std::strerror(errno);
    const std::string head = headerText(header);
    const bool written = std::fwrite(head.data(), 1, head.size(), out) == head.size() &&
                         std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
    // Closes the stream even after a failed write, to release it. The result counts because
    // buffered bytes may reach the disk only here, so a full disk can first show at this point.
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed)
        return failed("write '" + partial + "'");
    if (std::rename(partial.c_str(), path.c_str()) != 0)
        return failed("rename '" + partial + "' to '" + path + "'");
    return std::nullopt;
}

} // namespace velmora::capture
