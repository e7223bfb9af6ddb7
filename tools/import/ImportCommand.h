#pragma once
// sparescope-model import FILE --out MODELDIR [--name NAME] [--split-assemblies]
//   [--unit mm|cm|m|in] [--deflection D] [--angle DEGREES] [--no-preview]

#include <iosfwd>
#include <string>
#include <vector>

namespace sparescope::tools {

// The usage lines of the command, for the tool's help text.
extern const char* IMPORT_USAGE;

// Runs the command (args[0] is "import"). Returns 0 on success, 1 when the file cannot be
// imported or the folder cannot be written (nothing is left behind), 2 for bad usage.
int RunImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace sparescope::tools
