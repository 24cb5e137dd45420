#include "shader_text.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ShaderText, RewritesOnlyTheResolutionLines) {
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
    EXPECT_EQ(*text, "#version 430\r\nconst vec2 R = vec2(1920, 1080);\nx\n");
}

TEST(ShaderText, ASourceWithoutResolutionIsRefused) {
    EXPECT_FALSE(withResolution("#version 430\nvoid main() {}\n", 64, 64));
}

} // namespace
} // namespace velmora
