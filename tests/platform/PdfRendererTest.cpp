/*
 * Tests opening PDF documents and drawing their pages, work that is handed out as shared jobs. A
 * test starts a job, polls until it is ready, and then reads either its error text or its document
 * or pixels. The input is real installed documents, generated ones whose pages carry a blue box in
 * the lower-left quarter, or damaged bytes. Later tests cover the limits on picture size and heap,
 * and what becomes of jobs that are cancelled or still queued when their renderer is destroyed.
 */
#include "platform/pdf/PdfRenderer.h"

#include "platform/log/Log.h"
#include "support/MiniPdf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace sparescope::platform {
namespace {

using testing::MiniPdf;
using testing::ReadBytes;

// Polls every millisecond and needs nothing of the job but Ready(), so it serves open and render
// jobs alike. A timeout records a failure but does not end the test: the job comes back even if it
// is not ready.
template <class Job>
std::shared_ptr<Job> Wait(std::shared_ptr<Job> job) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!job->Ready() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(job->Ready()) << "the job did not end within 60 s";
  return job;
}

// The error check does not stop the test, and the returned document may be null, so callers assert
// it before use.
std::shared_ptr<PdfDocument> OpenOrFail(PdfRenderer& renderer, std::vector<std::uint8_t> bytes) {
  const auto opened = Wait(renderer.Open(std::move(bytes)));
  EXPECT_EQ(opened->Error(), "");
  return opened->Document();
}

struct Rgb {
  int r, g, b;
};
// Pixels are four bytes each in rows without padding; the fourth byte is not read here. In a
// picture 200 wide, (5, 95) starts at byte (95 * 200 + 5) * 4 = 76020. The cast comes first so
// that the product is computed in size_t. Nothing checks the range, so x and y must lie inside the
// picture.
Rgb Pixel(const PdfRenderJob& page, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * page.Width() + x) * 4;
  return {page.Pixels()[i], page.Pixels()[i + 1], page.Pixels()[i + 2]};
}
// Compares with a margin instead of exact values, so slight rounding in the colours does not
// matter.
bool IsBlue(Rgb c) {
  return c.r < 10 && c.g < 10 && c.b > 245;
}
bool IsWhite(Rgb c) {
  return c.r > 245 && c.g > 245 && c.b > 245;
}

TEST(PdfRenderer, RealDocumentsOpenWithTheirPageCountsAndDrawText) {
  struct Case {
    std::filesystem::path file;
    int pages;
  };
  for (const Case& c : {Case{testing::TASN1_PDF, 36}, Case{testing::MIME_PDF, 17}}) {
    SCOPED_TRACE(c.file.string());
    const auto bytes = ReadBytes(c.file);
    // A failed ASSERT returns from the whole test, so the second document is then not tried
    // either.
    ASSERT_FALSE(bytes.empty()) << "install the packages of scripts/install-deps.sh";
    PdfRenderer renderer;
    const auto document = OpenOrFail(renderer, bytes);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->PageCount(), c.pages);
    // First, middle and last page, counted from 0: 0, 18 and 35 of 36 pages, or 0, 8 and 16 of 17.
    for (int page : {0, c.pages / 2, c.pages - 1}) {
      const auto drawn = Wait(renderer.Render(document, page, 2.0f));
      ASSERT_EQ(drawn->Error(), "") << "page " << page;
      EXPECT_EQ(drawn->Page(), page);
      EXPECT_FLOAT_EQ(drawn->Scale(), 2.0f);
      EXPECT_EQ(drawn->Width(), std::lround(2.0f * drawn->PageWidth()));
      EXPECT_EQ(drawn->Height(), std::lround(2.0f * drawn->PageHeight()));
      EXPECT_GT(drawn->PageHeight(), drawn->PageWidth());  // portrait Letter or A4
      // Opaque, mostly white paper with dark text on it.
      std::size_t dark = 0;
      std::size_t white = 0;
      bool opaque = true;
      for (std::size_t i = 0; i < drawn->Pixels().size(); i += 4) {
        // The sum runs from 0 to 765. Below 200 counts as dark and above 740 as nearly white;
        // smoothed glyph edges may fall between and count as neither.
        const int sum = drawn->Pixels()[i] + drawn->Pixels()[i + 1] + drawn->Pixels()[i + 2];
        dark += sum < 200;
        white += sum > 740;
        opaque = opaque && drawn->Pixels()[i + 3] == 255;
      }
      const std::size_t count = drawn->Pixels().size() / 4;
      EXPECT_TRUE(opaque);
      EXPECT_GT(white, count / 2);
      // A Letter page at scale 2 is 1224 x 1584, about 1.94 million pixels, so more than 1938 of
      // them must be dark.
      EXPECT_GT(dark, count / 1000) << "page " << page << " shows no text";
    }
  }
}

TEST(PdfRenderer, PictureIsTopRowFirstAndFillsThePage) {
  PdfRenderer renderer;
  const auto document = OpenOrFail(renderer, MiniPdf(1, 100, 50));
  ASSERT_TRUE(document);
  const auto drawn = Wait(renderer.Render(document, 0, 2.0f));
  ASSERT_EQ(drawn->Error(), "");
  ASSERT_EQ(drawn->Width(), 200);
  ASSERT_EQ(drawn->Height(), 100);
  EXPECT_FLOAT_EQ(drawn->PageWidth(), 100.0f);
  EXPECT_FLOAT_EQ(drawn->PageHeight(), 50.0f);
  // The box fills the page's lower-left quarter: in the picture, the lower rows on the left.
  EXPECT_TRUE(IsBlue(Pixel(*drawn, 5, 95)));
  // PDF coordinates start at the lower left, picture rows at the top. At scale 2 the box covers x
  // 0 to 99 and y 50 to 99, so this point lies just inside its inner corner and (105, 95) just
  // outside. A picture upside down would fail at (5, 5).
  EXPECT_TRUE(IsBlue(Pixel(*drawn, 95, 55)));
  EXPECT_TRUE(IsWhite(Pixel(*drawn, 5, 5)));
  EXPECT_TRUE(IsWhite(Pixel(*drawn, 195, 95)));
  EXPECT_TRUE(IsWhite(Pixel(*drawn, 105, 95)));
}

TEST(PdfRenderer, BadBytesFailWithAMessage) {
  // A fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<std::uint8_t> noise(20000);
  for (auto& byte : noise) {
    byte = static_cast<std::uint8_t>(random());
  }
  std::vector<std::uint8_t> header = noise;
  const char magic[] = "%PDF-1.7\n";
  // Nine bytes leave out the literal's terminating zero; the noise after them stays as it was.
  std::copy(magic, magic + 9, header.begin());
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  auto half = ReadBytes(testing::TASN1_PDF);
  // Checked before halving, since a file that could not be read would only repeat the empty case.
  ASSERT_FALSE(half.empty());
  half.resize(half.size() / 2);
  const Case cases[] = {{"empty", {}},
                        {"random bytes", noise},
                        {"a PDF header, then noise", header},
                        {"a document cut in half: repaired, no page tree left", half}};
  // One renderer takes all the cases, so a failed open must not keep it from handling the next.
  PdfRenderer renderer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto opened = Wait(renderer.Open(c.bytes));
    EXPECT_FALSE(opened->Document());
    EXPECT_NE(opened->Error(), "");
  }
}

TEST(PdfRenderer, PageOutsideTheDocumentFails) {
  PdfRenderer renderer;
  const auto document = OpenOrFail(renderer, MiniPdf(3, 100, 100));
  ASSERT_TRUE(document);
  for (int page : {-1, 3}) {
    const auto job = Wait(renderer.Render(document, page, 1.0f));
    // Pages count from 0 in calls but from 1 in messages: -1 is reported as page 0, and 3 as page
    // 4.
    EXPECT_EQ(job->Error(), "the document has no page " + std::to_string(page + 1));
  }
  PdfRenderer other;
  // A document can be drawn only by the renderer that opened it; a null document gets the same
  // message.
  EXPECT_EQ(Wait(other.Render(document, 0, 1.0f))->Error(),
            "the document is not open in this renderer");
  EXPECT_EQ(Wait(other.Render(nullptr, 0, 1.0f))->Error(),
            "the document is not open in this renderer");
}

TEST(PdfRenderer, HugePageIsDrawnWithinTheLimits) {
  PdfRenderer renderer;
  const auto document = OpenOrFail(renderer, MiniPdf(1, 20000, 20000));
  ASSERT_TRUE(document);
  // Scale 2 would ask for 40000 x 40000, or 1.6 billion pixels, so the renderer has to choose a
  // smaller scale.
  const auto drawn = Wait(renderer.Render(document, 0, 2.0f));
  ASSERT_EQ(drawn->Error(), "");
  const PdfLimits limits;
  EXPECT_LE(drawn->Width(), limits.maxSide);
  EXPECT_LE(static_cast<std::int64_t>(drawn->Width()) * drawn->Height(), limits.maxPixels);
  EXPECT_EQ(drawn->Width(), drawn->Height());
  // The job reports the scale that was used, not the 2 that was asked for, so callers can still
  // map pixels to page units.
  EXPECT_NEAR(drawn->Scale(), static_cast<float>(drawn->Width()) / 20000.0f, 1e-3f);
  EXPECT_TRUE(IsBlue(Pixel(*drawn, 10, drawn->Height() - 10)));
  EXPECT_TRUE(IsWhite(Pixel(*drawn, drawn->Width() - 10, 10)));
}

TEST(PdfRenderer, TenThousandPagesOpenAndTheLastOneDraws) {
  PdfRenderer renderer;
  const auto document = OpenOrFail(renderer, MiniPdf(10000, 200, 100));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->PageCount(), 10000);
  const auto drawn = Wait(renderer.Render(document, 9999, 2.0f));
  ASSERT_EQ(drawn->Error(), "");
  EXPECT_EQ(drawn->Width(), 400);
  // The picture is 400 x 200, with the box at x below 200 and y from 100 down.
  EXPECT_TRUE(IsBlue(Pixel(*drawn, 10, 190)));
}

TEST(PdfRenderer, MuPdfsHeapIsCapped) {
  // Enough for MuPDF's context and the page tree, too little for the page's fonts: the
  // allocations past the cap fail, MuPDF steps over what it could not load and says so.
  PdfLimits limits;
  // A cap of 1 MiB for the heap and 64 KiB for the store.
  limits.heapBytes = std::size_t{1} << 20;
  limits.storeBytes = std::size_t{64} << 10;
  // Declared before the renderer, so it is listening from the renderer's construction until after
  // its destruction.
  LogCapture log;
  PdfRenderer renderer(limits);
  ASSERT_TRUE(renderer.Valid());
  const auto document = OpenOrFail(renderer, ReadBytes(testing::TASN1_PDF));
  ASSERT_TRUE(document);
  const auto drawn = Wait(renderer.Render(document, 0, 2.0f));
  // Running out of heap while loading fonts is not an error of the job; the log is the only place
  // where it shows.
  EXPECT_EQ(drawn->Error(), "");
  std::size_t failed = 0;
  for (const std::string& line : log.Lines()) {
    // Matches the start, a part and the end of the line, leaving the text between them open.
    failed += line.starts_with("PDF: ") && line.find("alloc") != std::string::npos &&
              line.ends_with(" failed");
  }
  EXPECT_GT(failed, 0u) << "no allocation failed";
}

TEST(PdfRenderer, FitScaleKeepsWithinTheSideAndPixelLimits) {
  PdfLimits limits;
  limits.maxSide = 1000;
  limits.maxPixels = 250000;
  struct Case {
    float width, height, scale;
    int expectWidth, expectHeight;
  };
  // For 595 x 842, 500,990 pixels are too many. Shrinking both sides by sqrt(250000 / 500990),
  // about 0.706, gives 420.3 x 594.8, rounded to 420 x 595, which is 249,900 pixels.
  const Case cases[] = {
      {100, 50, 2, 200, 100},     // within the limits: as asked
      {595, 842, 1, 420, 595},    // more than 250,000 pixels: both sides shrink
      {2000, 10, 1, 1000, 5},     // the long side capped
      {100, 100, 0, 100, 100},    // no scale given: 1
      {100, 100, NAN, 100, 100},  // nor a number
      {1e6f, 0.1f, 1, 1000, 1},   // each side at least one pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const auto fit = PdfRenderer::FitScale(limits, c.width, c.height, c.scale);
    EXPECT_EQ(fit.width, c.expectWidth);
    EXPECT_EQ(fit.height, c.expectHeight);
    EXPECT_LE(static_cast<std::int64_t>(fit.width) * fit.height, limits.maxPixels);
  }
  // A side of zero yields width 0, unlike the thin page above, whose tiny height is raised to one
  // pixel.
  EXPECT_EQ(PdfRenderer::FitScale(limits, 0, 100, 1).width, 0);
}

TEST(PdfRenderer, DestroyedWithWorkQueuedEndsEveryJob) {
  std::vector<std::shared_ptr<PdfRenderJob>> jobs;
  std::shared_ptr<PdfOpenJob> late;
  {
    PdfRenderer renderer;
    const auto document = OpenOrFail(renderer, ReadBytes(testing::TASN1_PDF));
    ASSERT_TRUE(document);
    for (int page = 0; page < 20; ++page) {
      // Twenty pages at a large scale keep the queue from emptying before the renderer goes out of
      // scope.
      jobs.push_back(renderer.Render(document, page, 4.0f));
    }
    late = renderer.Open(MiniPdf(1, 10, 10));
  }
  std::size_t cancelled = 0;
  for (const auto& job : jobs) {
    // There is no Wait here on purpose of the check: every job must already have ended when the
    // renderer's destructor returns.
    EXPECT_TRUE(job->Ready());
    cancelled += job->Error() == "cancelled";
  }
  // How many pages get drawn first depends on timing, so only a minimum of one cancelled job can
  // be expected.
  EXPECT_GT(cancelled, 0u);
  EXPECT_TRUE(late->Ready());
}

TEST(PdfRenderer, CancelledJobEndsWithoutAPicture) {
  PdfRenderer renderer;
  const auto document = OpenOrFail(renderer, ReadBytes(testing::TASN1_PDF));
  ASSERT_TRUE(document);
  // The first job keeps the worker busy while the second waits and is cancelled.
  auto busy = renderer.Render(document, 0, 6.0f);
  auto second = renderer.Render(document, 1, 2.0f);
  second->Cancel();
  Wait(busy);
  // Cancelling does not replace waiting: the job still has to become ready before its error and
  // pixels are read.
  const auto job = Wait(second);
  EXPECT_EQ(job->Error(), "cancelled");
  EXPECT_TRUE(job->Pixels().empty());
  // The cancelled job must have left the count as well, not only the one that was drawn.
  EXPECT_EQ(renderer.Pending(), 0u);
}

}  // namespace
}  // namespace sparescope::platform
