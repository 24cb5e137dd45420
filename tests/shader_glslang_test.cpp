// The embedded shader texts are GLSL 4.30 that a conforming compiler
// accepts, not only the driver at hand: each text, at each configuration's
// resolution, goes through the reference compiler's validator; and so do the
// GLSL ES 3.00 texts the web build makes of them.
#include "shader_text.h"
#include "support/gl_test_context.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::test {
namespace {

// An exit status of 0 means the text was accepted. The status is -1 when the validator could not
// be started or did not exit normally, so neither case can pass for acceptance.
struct Validation {
    int status = -1;
    std::string log;
};

// Runs the validator through the shell and waits for it to end. The stage is given by option, the
// path is quoted so that spaces survive, and stderr is joined to stdout because the pipe carries
// only the latter.
Validation validate(const std::filesystem::path& file) {
    const std::string command = std::string("\"") + GLSLANG_VALIDATOR + "\" -S frag \"" + file.string() + "\" 2>&1";
    Validation result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[512];
    // Reading to the end before pclose keeps the validator from blocking on a full pipe. A line
    // over 511 characters arrives in pieces, which appending joins again.
    while (fgets(buffer, sizeof buffer, pipe))
        result.log += buffer;
    const int status = pclose(pipe);
    // pclose gives a wait status, not an exit code: on Linux an exit with 2 comes back as 512, and
    // WEXITSTATUS makes it 2 again.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(ShaderGlslang, EveryTextValidatesInBothConfigurations) {
    const int resolutions[][2] = {{1280, 720}, {1920, 1080}};
    for (const char* name : {"fragment", "post", "gather"})
        for (const auto& [width, height] : resolutions) {
            const std::string label = std::string(name) + " at " + std::to_string(width) + "x" + std::to_string(height);
            const auto file = std::filesystem::temp_directory_path() /
                              ("velmora-" + std::string(name) + "-" + std::to_string(width) + "-" +
                               std::to_string(getpid()) + ".frag");
            // The unnamed stream is destroyed at the end of this statement, which flushes and
            // closes the file before the validator opens it.
            std::ofstream(file, std::ios::binary) << shaderText(std::string(name) + ".frag", width, height);
            const Validation result = validate(file);
            std::filesystem::remove(file);
            EXPECT_EQ(result.status, 0) << label << ":\n" << result.log;
        }
}

TEST(ShaderGlslang, EveryTextValidatesAsGlslEsForTheWeb) {
    for (const char* name : {"fragment", "post", "gather"})
        for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{320, 180}}) {
            const std::string label = std::string(name) + " at " + std::to_string(width) + "x" + std::to_string(height);
            const auto es = asGlslEs(shaderText(std::string(name) + ".frag", width, height));
            // Leaves the test on a refused text, since the lines below dereference the result.
            ASSERT_TRUE(es) << label;
            EXPECT_EQ(es->uniformNames.size(), 3u) << label;
            // Both sizes use this same name, which works because each pass removes its file before
            // the next writes one.
            const auto file = std::filesystem::temp_directory_path() /
                              ("velmora-es-" + std::string(name) + "-" + std::to_string(getpid()) + ".frag");
            std::ofstream(file, std::ios::binary) << es->text;
            const Validation result = validate(file);
            std::filesystem::remove(file);
            EXPECT_EQ(result.status, 0) << label << ":\n" << result.log;
        }
}

// The validator holds ES texts to ES rules (an int where a float is meant is
// refused) and numbers the lines of a rewritten text as its source's.
TEST(ShaderGlslang, AnEsTextIsHeldToEsRulesAndNamesTheSourceLine) {
    // Dividing an int by a float converts implicitly in desktop GLSL but not in ES. The main line
    // is the source's fourth; two precision lines and a #line directive make it the seventh of the
    // rewritten text, yet the log must say 4.
    const auto es = asGlslEs("#version 430\nout vec4 o;\nlayout(location = 0) uniform int m;\n"
                             "void main() { o = vec4(m / 1000.0); }\n");
    ASSERT_TRUE(es);
    const auto file = std::filesystem::temp_directory_path() / ("velmora-es-int-" + std::to_string(getpid()) + ".frag");
    std::ofstream(file, std::ios::binary) << es->text;
    const Validation result = validate(file);
    std::filesystem::remove(file);
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.log.find("0:4:"), std::string::npos) << result.log;
}

TEST(ShaderGlslang, ABrokenTextIsRejected) {
    const auto file =
        std::filesystem::temp_directory_path() / ("velmora-broken-" + std::to_string(getpid()) + ".frag");
    // The counterpart of the accepting tests: an undeclared name must give a nonzero status, or
    // their zeros would prove nothing.
    std::ofstream(file, std::ios::binary) << "#version 430\nout vec4 o;\nvoid main() { o = vec4(undeclared); }\n";
    const Validation result = validate(file);
    std::filesystem::remove(file);
    EXPECT_NE(result.status, 0) << result.log;
}

} // namespace
} // namespace velmora::test
