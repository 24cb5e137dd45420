/*
 * Checks the two shader text rewrites as plain string work, with no compiler or GL context.
 * withResolution puts a new size into a desktop text, and asGlslEs turns such a text into GLSL ES
 * 3.00 and lists its uniforms. Both return an empty result for a source they refuse, so a test
 * asserts that there is a result before it reads it. Expected texts are compared whole, so a
 * change in spacing or line ends fails too.
 */
#include "shader_text.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ShaderText, RewritesOnlyTheResolutionLines) {
    // The indented PIXELR line counts as a resolution line and loses its indentation, while the
    // commented one does not count. The width 32 is written as 32.0 there to stay a float literal,
    // and the last line gains no newline.
    const std::string source = "#version 430\n"
                               "const vec2 R = vec2(1280, 720);\n"
                               "  const float PIXELR = 0.5 / 1280.0;\n"
                               "// const vec2 R = vec2(1, 1); in a comment stays\n"
                               "void main() {}";
    const auto text = withResolution(source, 32, 18);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "#version 430\n"
                     "const vec2 R = vec2(32, 18);\n"
                     "const float PIXELR = 0.5 / 32.0;\n"
                     "// const vec2 R = vec2(1, 1); in a comment stays\n"
                     "void main() {}");
}

TEST(ShaderText, KeepsLineEndsAndTheFinalNewline) {
    const auto text = withResolution("#version 430\r\nconst vec2 R = vec2(1280, 720);\r\nx\n", 1920, 1080);
    ASSERT_TRUE(text);
    // Only the replaced line changes its end, from CRLF to LF; the untouched version line keeps
    // its own.
    EXPECT_EQ(*text, "#version 430\r\nconst vec2 R = vec2(1920, 1080);\nx\n");
}

TEST(ShaderText, ASourceWithoutResolutionIsRefused) {
    EXPECT_FALSE(withResolution("#version 430\nvoid main() {}\n", 64, 64));
}

TEST(ShaderTextEs, DeclaresEsAndPrecisionAndFreesTheUniformsOfTheirLocations) {
    // The locations come in the order 1, 0, 2, and one uniform has uneven spacing. ES 3.00 allows
    // no location on a uniform but does on a fragment output, so only the output keeps its layout.
    const auto es = asGlslEs("#version 430\n"
                             "// Scene pass.\n"
                             "layout(location = 1) uniform sampler2D u;\n"
                             "layout(location = 0) uniform int m;\n"
                             "  layout(location = 2)   uniform   sampler2D uu ;\n"
                             "layout(location = 0) out vec4 o;\n"
                             "void main() { o = vec4(float(m)); }\n");
    ASSERT_TRUE(es);
    EXPECT_EQ(es->text, "#version 300 es\n"
                        "precision highp float;\n"
                        "precision highp int;\n"
                        "#line 2\n"
                        "// Scene pass.\n"
                        "uniform sampler2D u;\n"
                        "uniform int m;\n"
                        "uniform   sampler2D uu ;\n"
                        "layout(location = 0) out vec4 o;\n"
                        "void main() { o = vec4(float(m)); }\n");
    // Names stand at the index of their former location, not in source order, so the list still
    // tells which uniform was which.
    EXPECT_EQ(es->uniformNames, (std::vector<std::string>{"m", "u", "uu"}));
}

TEST(ShaderTextEs, TakesWindowsLineEnds) {
    const auto es = asGlslEs("#version 430\r\nlayout(location = 0) uniform int m;\r\n");
    ASSERT_TRUE(es);
    EXPECT_EQ(es->text, "#version 300 es\nprecision highp float;\nprecision highp int;\n#line 2\nuniform int m;\n");
    EXPECT_EQ(es->uniformNames, std::vector<std::string>{"m"});
}

TEST(ShaderTextEs, RefusesWhatItCannotRewriteFaithfully) {
    // In order: no version line, another version, a version line that is not first, location 0
    // taken twice, a gap at location 1, and an empty source.
    const char* const refused[] = {
        "void main() {}\n",
        "#version 450\nvoid main() {}\n",
        "// comment\n#version 430\n",
        "#version 430\nlayout(location = 0) uniform int m;\nlayout(location = 0) uniform int n;\n",
        "#version 430\nlayout(location = 0) uniform int m;\nlayout(location = 2) uniform int n;\n",
        "",
    };
    for (const char* source : refused)
        EXPECT_FALSE(asGlslEs(source)) << source;
}

} // namespace
} // namespace velmora
