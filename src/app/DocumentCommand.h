#pragma once
// sparescope --document FILE.pdf|URL [--page N] [--size WxH] [--screenshot OUT.png]
//                                    [--timeout SECONDS]
//
// Opens the PDF viewer on a document (a local file, or an http://, https:// or file:/// URL)
// at page N (from 1; 1 by default) in a window. With --screenshot the picture is written as
// PNG once the page is drawn and the program exits with 0; a document or page that cannot be
// opened or drawn ends with a message and status 1 instead. Without it the window stays until
// Back or the window is closed.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sparescope::app {

struct DocumentOptions {
  std::string url;  // the document as given
  int page = 1;     // from 1
  int width = 1280;
  int height = 720;
  std::filesystem::path screenshot;
  double timeout = 120.0;  // seconds to wait for the page before giving up
};

// Reads the command's arguments (argv without the program name); a message on bad input.
std::optional<std::string> ParseDocumentOptions(const std::vector<std::string>& args,
                                                DocumentOptions& options);

// The address to fetch: URLs as they are, a file path as an absolute file:/// URL.
std::string DocumentUrl(const std::string& fileOrUrl);

// Opens the window and runs the viewer; returns the process's exit code.
int RunDocument(const DocumentOptions& options);

}  // namespace sparescope::app
