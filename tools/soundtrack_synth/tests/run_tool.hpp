#pragma once

#include <string>
#include <vector>

namespace synth::test {

struct ToolResult {
    int exit_status = -1;
    std::string standard_error;
};

// Runs the soundtrack-synth executable under test with `args` and waits for it.
ToolResult run_tool(const std::vector<std::string>& args, const std::string& stderr_path);

}  // namespace synth::test
