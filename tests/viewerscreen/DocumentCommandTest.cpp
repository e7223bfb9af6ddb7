// sparescope --document end to end: the window's picture of a page of a real PDF, and the
// status 1 of a document or page that cannot be shown.

#include "app/DocumentCommand.h"
#include "platform/image/Image.h"
#include "platform/log/Log.h"
#include "screen/ScreenInfo.h"
#include "support/MiniPdf.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>

namespace sparescope::app {
namespace {

TEST(DocumentCommand, ReadsItsArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: accepted
  };
  // The cases cover a missing value, a missing document, values that are not numbers or lie out of
  // range, and an unknown argument. A page without a document is reported as a missing document,
  // although the page itself is valid.
  const Case cases[] = {
      {{"--document", "a.pdf"}, ""},
      {{"--document", "http://h/a.pdf", "--page", "3", "--size", "800x600", "--screenshot",
        "o.png"},
       ""},
      {{"--document"}, "--document needs a value"},
      {{"--page", "2"}, "--document needs a PDF file or the URL of one"},
      {{"--document", "a.pdf", "--page", "0"}, "--page wants a page number from 1, not 0"},
      {{"--document", "a.pdf", "--page", "x"}, "--page wants a page number from 1, not x"},
      {{"--document", "a.pdf", "--size", "10x10"},
       "--size wants WIDTHxHEIGHT within 64..8192, not 10x10"},
      {{"--document", "a.pdf", "--zoom", "2"}, "unknown argument --zoom"},
  };
  for (const Case& c : cases) {
    // New options for each case, so that no value is carried over from the case before.
    DocumentOptions options;
    const auto error = ParseDocumentOptions(c.args, options);
    // An accepted command line yields no error, which value_or turns into the empty text of the
    // table.
    EXPECT_EQ(error.value_or(""), c.error) << c.args.front() << " ... " << c.args.size();
  }
  DocumentOptions options;
  ASSERT_FALSE(
      ParseDocumentOptions({"--document", "a.pdf", "--page", "3", "--size", "800x600"}, options));
  EXPECT_EQ(options.page, 3);
  EXPECT_EQ(options.width, 800);
  EXPECT_EQ(options.height, 600);
}

TEST(DocumentCommand, FilesBecomeFileUrlsAndUrlsStay) {
  EXPECT_EQ(DocumentUrl("http://h/a b.pdf"), "http://h/a b.pdf");
  EXPECT_EQ(DocumentUrl("file:///x/y.pdf"), "file:///x/y.pdf");
  // The percent sign is escaped as well as the space; left alone, it would read as the start of an
  // escape in the URL.
  EXPECT_EQ(DocumentUrl("/tmp/a b%c.pdf"), "file:///tmp/a%20b%25c.pdf");
  // A relative path is made absolute, which depends on the working directory, so only the two ends
  // of the result are checked.
  const std::string relative = DocumentUrl("docs/a.pdf");
  EXPECT_TRUE(relative.starts_with("file:///")) << relative;
  EXPECT_TRUE(relative.ends_with("/docs/a.pdf")) << relative;
}

class DocumentRun : public ::testing::Test {
 protected:
  DocumentRun() { platform::Log::SetStderr(false); }
  ~DocumentRun() override {
    // Left until the test is over, because the test still reads the bar's height from ScreenInfo
    // after the run.
    screen::ScreenInfo::ResetForTests();
    platform::Log::SetStderr(true);
  }
  DocumentOptions Options(const std::string& document, int page) const {
    DocumentOptions options;
    options.url = document;
    options.page = page;
    options.width = 640;
    options.height = 480;
    options.screenshot = out.Path() / "page.png";
    options.timeout = 60.0;
    return options;
  }
  testing::TempHome home;
  testing::TempDir out;
};

TEST_F(DocumentRun, WritesThePageOnceItIsDrawn) {
  const DocumentOptions options = Options(testing::TASN1_PDF.string(), 1);
  ASSERT_EQ(RunDocument(options), 0);
  const auto picture = platform::ReadImage(options.screenshot);
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->width, 640);
  ASSERT_EQ(picture->height, 480);
  const auto at = [&](int x, int y) {
    // Four bytes to a pixel, row by row. The sum of red, green and blue runs from 0 for black to
    // 765 for white.
    const std::size_t i = (static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 4;
    return picture->pixels[i] + picture->pixels[i + 1] + picture->pixels[i + 2];
  };
  // The whole Letter page above the bar, centred: grey beside it, white paper in the middle.
  const int row = 100;
  int left = -1;
  int right = -1;
  for (int x = 0; x < 640; ++x) {
    // Above 740 of 765 is almost pure white, which leaves out the grey surround. The first and
    // last such pixels mark the paper's edges, so dark text between them does no harm.
    if (at(x, row) > 740) {
      left = left < 0 ? x : left;
      right = x;
    }
  }
  ASSERT_GE(left, 0) << "no paper on row " << row;
  EXPECT_LT(at(5, row), 600);
  // Columns run from 0 to 639, so their middle is 319.5.
  EXPECT_NEAR(0.5 * (left + right), 319.5, 2.0);
  const float h = screen::ScreenInfo::GetCtlHeight();
  // A Letter page is 612 by 792 points, scaled to the height left above the bar. With a bar of 40
  // pixels that would be 440 / 792 * 612 = 340 pixels of width.
  EXPECT_NEAR(right - left + 1, (480.0f - h) / 792.0f * 612.0f, 3.0);
  // Text on the paper: the title's dark pixels.
  int dark = 0;
  // Ends short of the bottom edge, where the bar lies, and stays within the paper's columns.
  for (int y = 0; y < 400; ++y) {
    for (int x = left; x <= right; ++x) {
      dark += at(x, y) < 200;
    }
  }
  EXPECT_GT(dark, 200);
}

TEST_F(DocumentRun, DocumentsAndPagesThatCannotBeShownEndWithStatusOne) {
  const std::filesystem::path noise = out.Path() / "noise.pdf";
  // The file starts like a PDF but has no objects after its header, so it has to be refused for
  // its content and not for its first bytes.
  std::ofstream(noise, std::ios::binary) << "%PDF-1.4\nnot a document at all";
  struct Case {
    std::string document;
    int page;
  };
  // One case for each stage: content that cannot be read, a file that does not exist, and a page
  // beyond the end of a readable document.
  const Case cases[] = {
      {noise.string(), 1},
      {(out.Path() / "missing.pdf").string(), 1},
      {testing::MIME_PDF.string(), 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    const DocumentOptions options = Options(c.document, c.page);
    EXPECT_EQ(RunDocument(options), 1);
    // The output folder is new for each test, so a picture found here could only come from one of
    // these failed runs.
    EXPECT_FALSE(std::filesystem::exists(options.screenshot));
  }
}

}  // namespace
}  // namespace sparescope::app
