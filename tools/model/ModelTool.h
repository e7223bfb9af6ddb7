#pragma once
// The authoring tool's commands, callable in-process (tests) or from main().

#include <iosfwd>
#include <string>
#include <vector>

namespace sparescope::tools {

// Runs one command line (without the program name). Normal output goes to out, messages for
// the user to err. Returns the process exit status: 0 success, 1 failure, 2 bad usage.
int RunModelTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace sparescope::tools
