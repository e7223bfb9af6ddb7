// Opens arbitrary bytes as a PDF document through the renderer, with the product's limits,
// and draws its first and last pages. A document that opens must have pages; a page drawn
// must be an opaque picture within the limits, of exactly its size; a page past the end must
// fail. Anything else stops the run.

#include "FuzzCheck.h"

#include "platform/log/Log.h"
#include "platform/pdf/PdfRenderer.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace sparescope::platform;

// Small pictures keep the runs quick; the limits lower the scale further where needed.
constexpr float SCALE = 0.5f;

template <class Job>
std::shared_ptr<Job> Wait(std::shared_ptr<Job> job) {
  while (!job->Ready()) {
    std::this_thread::yield();
  }
  return job;
}

void CheckPage(PdfRenderer& renderer, const std::shared_ptr<PdfDocument>& document, int page) {
  const auto rendered = Wait(renderer.Render(document, page, SCALE));
  const PdfRenderJob& job = *rendered;
  if (!job.Error().empty()) {
    FUZZ_CHECK(job.Pixels().empty());
    return;
  }
  const PdfLimits& limits = renderer.Limits();
  FUZZ_CHECK(job.Width() >= 1 && job.Width() <= limits.maxSide);
  FUZZ_CHECK(job.Height() >= 1 && job.Height() <= limits.maxSide);
  FUZZ_CHECK(std::int64_t{job.Width()} * job.Height() <= limits.maxPixels);
  FUZZ_CHECK(job.Scale() > 0.0f && job.Scale() <= SCALE);
  const std::vector<std::uint8_t>& pixels = job.Pixels();
  FUZZ_CHECK(pixels.size() == static_cast<size_t>(job.Width()) * job.Height() * 4);
  for (size_t i = 3; i < pixels.size(); i += 4) {
    FUZZ_CHECK(pixels[i] == 255);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static PdfRenderer& renderer = *[] {
    Log::SetStderr(false);
    return new PdfRenderer();
  }();
  FUZZ_CHECK(renderer.Valid());
  const auto opened = Wait(renderer.Open(std::vector<std::uint8_t>(data, data + size)));
  const PdfOpenJob& open = *opened;
  const std::shared_ptr<PdfDocument> document = open.Document();
  if (!document) {
    FUZZ_CHECK(!open.Error().empty());
    return 0;
  }
  FUZZ_CHECK(open.Error().empty() && document->PageCount() >= 1);
  CheckPage(renderer, document, 0);
  if (document->PageCount() > 1) {
    CheckPage(renderer, document, document->PageCount() - 1);
  }
  const auto past = Wait(renderer.Render(document, document->PageCount(), SCALE));
  FUZZ_CHECK(!past->Error().empty() && past->Pixels().empty());
  return 0;
}
