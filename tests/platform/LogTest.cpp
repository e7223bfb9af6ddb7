/*
 * Checks what reaches the log's outputs: lines go in through the static Log functions and are read
 * back from a LogCapture or a file. The stderr switch and the file are shared by all tests, so
 * each test restores what it changed.
 */
#include "platform/log/Log.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <fstream>

namespace sparescope::platform {
namespace {

// A URL's query ends at a space or a quote, and the text after it is kept. A question mark outside
// a URL stays.
TEST(Log, UrlsAreCutBeforeTheirQuery) {
  struct Case {
    const char* line;
    const char* logged;
  } cases[] = {
      {"Download took 12 ms http://h/Apps/qvlme.php?company=a&password=secret",
       "Download took 12 ms http://h/Apps/qvlme.php"},
      {"a https://x/y?p=1 and file:///tmp/z?q b", "a https://x/y and file:///tmp/z b"},
      {"no url here? really", "no url here? really"},
      {"\"http://h/a?x=1\" quoted", "\"http://h/a\" quoted"},
      {"http://h/plain", "http://h/plain"},
  };
  for (const auto& c : cases) {
    // A new capture for each case keeps the expected count at one line.
    LogCapture capture;
    Log::SetStderr(false);
    Log::Info(c.line);
    Log::SetStderr(true);
    ASSERT_EQ(capture.Lines().size(), 1u) << c.line;
    EXPECT_EQ(capture.Lines()[0], c.logged);
  }
}

TEST(Log, FileReceivesTheSameLines) {
  testing::TempDir dir;
  // Nothing here creates the "sub" folder before SetFile is called.
  const auto file = dir.Path() / "sub" / "log.txt";
  ASSERT_TRUE(Log::SetFile(file));
  Log::SetStderr(false);
  Log::Error("ERROR: something http://h/a?password=p");
  Log::Info("second");
  Log::SetStderr(true);
  // The file is detached before it is read back.
  Log::SetFile({});
  std::ifstream in(file);
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first, "ERROR: something http://h/a");
  EXPECT_EQ(second, "second");
}

TEST(Log, CaptureSeesOnlyLinesWhileItLives) {
  Log::SetStderr(false);
  Log::Info("before");
  LogCapture capture;
  Log::Info("during");
  Log::SetStderr(true);
  EXPECT_TRUE(capture.Has("during"));
  EXPECT_FALSE(capture.Has("before"));
  // "dur" starts the captured line, while "uri" lies inside it.
  EXPECT_TRUE(capture.HasPrefix("dur"));
  EXPECT_TRUE(capture.HasPart("uri"));
}

}  // namespace
}  // namespace sparescope::platform
