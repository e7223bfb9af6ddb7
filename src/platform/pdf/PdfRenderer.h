#pragma once
// PDF pages drawn off the frame with MuPDF. A PdfRenderer owns one worker thread; every call to
// MuPDF (opening, counting, loading, drawing, dropping) runs there, with its own MuPDF context
// cloned from the renderer's base context, which carries the locks MuPDF needs between threads.
// The main thread only queues jobs and asks each job whether it is ready, so no call here waits
// for MuPDF.
//
// Memory is bounded three ways: MuPDF's store (fonts, images, parsed objects it caches) is
// capped at PdfLimits::storeBytes; every allocation of MuPDF counts against
// PdfLimits::heapBytes and fails beyond it (the job then fails with MuPDF's message); and a
// page picture never exceeds PdfLimits::maxSide pixels on a side nor maxPixels in all, the
// scale being lowered to fit (logged). A page of 20,000 x 20,000 points or a document of
// 10,000 pages is drawn within those bounds.
//
// Safe for untrusted input: damaged or hostile bytes make a job fail with a message and never
// crash the program; MuPDF's own warnings go to the log as "PDF: " lines instead of stderr. No
// script in a document is run.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sparescope::platform {

struct PdfLimits {
  std::size_t storeBytes = std::size_t{64} << 20;
  std::size_t heapBytes = std::size_t{768} << 20;
  int maxSide = 8192;
  std::int64_t maxPixels = std::int64_t{32} << 20;  // 128 MiB of RGBA
};

class PdfRenderer;
struct PdfShared;

// An open document; only its renderer's worker touches its MuPDF state, and the worker drops
// it once the last handle is gone (a document that outlives its renderer is dropped where its
// last handle goes).
class PdfDocument {
 public:
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;
  int PageCount() const { return pageCount; }

 private:
  friend class PdfRenderer;
  friend struct PdfShared;
  PdfDocument() = default;
  std::shared_ptr<PdfShared> shared;
  std::vector<std::uint8_t> bytes;  // MuPDF reads the document from here
  void* document = nullptr;         // fz_document
  int pageCount = 0;
};

// A queued piece of work. Ready() turns true once, on the worker; the fields of the result
// may be read from then on, on any thread. Cancel() makes a queued job end at once and a page
// being drawn stop early; a cancelled job ends ready with an error.
class PdfJob {
 public:
  virtual ~PdfJob() = default;
  bool Ready() const { return ready.load(std::memory_order_acquire); }
  void Cancel();
  bool Cancelled() const { return abort.load(std::memory_order_relaxed) != 0; }
  // Empty when the job succeeded.
  const std::string& Error() const { return error; }

 protected:
  friend class PdfRenderer;
  friend struct PdfShared;
  std::string error;
  std::atomic<int> abort{0};
  std::atomic<bool> ready{false};
};

class PdfOpenJob final : public PdfJob {
 public:
  // The document when it was opened (null otherwise), with its page count.
  const std::shared_ptr<PdfDocument>& Document() const { return document; }

 private:
  friend class PdfRenderer;
  friend struct PdfShared;
  std::vector<std::uint8_t> bytes;
  std::shared_ptr<PdfDocument> document;
};

class PdfRenderJob final : public PdfJob {
 public:
  friend class PdfJob;
  int Page() const { return page; }
  // The page's size at scale 1 (PDF points).
  float PageWidth() const { return pageWidth; }
  float PageHeight() const { return pageHeight; }
  // Pixels per point of the picture: the scale asked for, or lower to stay within the limits.
  float Scale() const { return scale; }
  // The picture: Width() x Height() RGBA pixels, 8 bits per channel, top row first, opaque
  // (the page on white). Empty after a failure.
  int Width() const { return width; }
  int Height() const { return height; }
  std::vector<std::uint8_t>& Pixels() { return rgba; }
  const std::vector<std::uint8_t>& Pixels() const { return rgba; }

 private:
  friend class PdfRenderer;
  friend struct PdfShared;
  std::shared_ptr<PdfDocument> document;
  int page = 0;
  float askedScale = 1.0f;
  float pageWidth = 0.0f;
  float pageHeight = 0.0f;
  float scale = 0.0f;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  std::mutex cookieMutex;
  void* cookie = nullptr;  // MuPDF's fz_cookie while the page is drawn
};

class PdfRenderer {
 public:
  explicit PdfRenderer(PdfLimits limits = {});
  // Cancels every queued job, waits for the one being done and stops the worker.
  ~PdfRenderer();
  PdfRenderer(const PdfRenderer&) = delete;
  PdfRenderer& operator=(const PdfRenderer&) = delete;

  // False when MuPDF could not be set up (logged); every job then fails at once.
  bool Valid() const;
  const PdfLimits& Limits() const { return limits; }

  // Opens a document from its bytes with the empty password. Fails with a message for bytes
  // that are no PDF MuPDF can read, a document that wants a password, or no pages.
  std::shared_ptr<PdfOpenJob> Open(std::vector<std::uint8_t> bytes);
  // Draws page (from 0) of document at scale pixels per point, lowered to fit the limits.
  // Fails with a message for a page outside the document or one MuPDF cannot draw.
  std::shared_ptr<PdfRenderJob> Render(std::shared_ptr<PdfDocument> document, int page,
                                       float scale);

  // The scale at which a page of width x height points is drawn when scale is asked for, and
  // the picture's size: within maxSide and maxPixels, each side at least 1 pixel.
  struct Fit {
    float scale = 0.0f;
    int width = 0;
    int height = 0;
  };
  static Fit FitScale(const PdfLimits& limits, float width, float height, float scale);

  // Jobs queued or running now.
  std::size_t Pending() const;

 private:
  PdfLimits limits;
  std::shared_ptr<PdfShared> shared;
};

}  // namespace sparescope::platform
