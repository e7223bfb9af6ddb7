#pragma once
// Named points in work that must survive the process being killed (writing a file, a download
// between two of its files, a settings transaction). A test that sets SPARESCOPE_PAUSE_AT to a
// point's name ("download-stored"), or to the name and a pass ("download-stored:3" pauses at
// the third pass), finds the process waiting there for ever after the log line
// "Paused at NAME", and kills it. Without the variable a point does nothing.

#include <string_view>

namespace sparescope::platform {

void PausePoint(std::string_view name);

}  // namespace sparescope::platform
