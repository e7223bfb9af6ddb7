/*
 * Opens PDF documents and draws their pages with MuPDF on one worker thread. Open and Render put a
 * job in the queue and return it at once; the worker fills in the result or an error and then sets
 * the job's ready flag. PdfShared holds the queue, the MuPDF base context and the counted heap,
 * and open documents hold a reference to it, so it can outlive the renderer. A document handle
 * that goes away passes its MuPDF document and bytes back to the worker for dropping. Destroying
 * the renderer cancels the outstanding jobs and waits for the worker to end.
 */
#include "platform/pdf/PdfRenderer.h"

#include "platform/log/Log.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

namespace sparescope::platform {

namespace {

// Every block carries its size in front, so the allocator can count what MuPDF holds.
constexpr std::size_t HEADER = alignof(std::max_align_t);

// Counts the sizes MuPDF asked for, without the headers. The count is atomic because allocations
// can come from more than one thread.
struct CountingHeap {
  std::size_t limit = 0;
  std::atomic<std::size_t> used{0};
};

// Reserves the size in the count first and gives it back on failure, so two threads cannot both
// take the last free bytes. With limit 100 and 70 used, a request for 40 reaches 110, is undone to
// 70 and returns null.
void* HeapMalloc(void* user, std::size_t size) {
  auto& heap = *static_cast<CountingHeap*>(user);
  // A size above the limit is refused before anything is added, which also keeps a huge size from
  // wrapping the sum; that is why the inner test subtracts only for smaller sizes.
  if (size > heap.limit || heap.used.fetch_add(size) + size > heap.limit) {
    if (size <= heap.limit) {
      heap.used.fetch_sub(size);
    }
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(size + HEADER));
  if (!block) {
    heap.used.fetch_sub(size);
    return nullptr;
  }
  std::memcpy(block, &size, sizeof size);
  // HEADER equals the strictest fundamental alignment, so the pointer handed out is aligned as
  // well as the one from malloc.
  return block + HEADER;
}

void HeapFree(void* user, void* pointer) {
  if (!pointer) {
    return;
  }
  auto* block = static_cast<unsigned char*>(pointer) - HEADER;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  static_cast<CountingHeap*>(user)->used.fetch_sub(size);
  std::free(block);
}

// Old and new block are both counted while the contents are copied, so growing needs room for
// both: under a limit of 100, a block of 60 cannot grow to 70.
void* HeapRealloc(void* user, void* pointer, std::size_t size) {
  if (!pointer) {
    return HeapMalloc(user, size);
  }
  if (size == 0) {
    HeapFree(user, pointer);
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(pointer) - HEADER;
  std::size_t old = 0;
  std::memcpy(&old, block, sizeof old);
  void* fresh = HeapMalloc(user, size);
  if (!fresh) {
    return nullptr;  // the old block stays as it was
  }
  std::memcpy(fresh, pointer, std::min(old, size));
  HeapFree(user, pointer);
  return fresh;
}

void LogWarning(void*, const char* message) {
  Log::Info(std::string("PDF: ") + message);
}

void LogError(void*, const char* message) {
  Log::Warning(std::string("PDF: ") + message);
}

// Puts the picture on the white page: drawing starts on opaque white, but content that knocks
// out what lies below (damaged content streams can) leaves pixels partly transparent. MuPDF's
// pixels are premultiplied, so each channel gains what the alpha leaves.
void OnWhite(std::vector<std::uint8_t>& rgba) {
  // Starts at the first pixel's alpha byte and steps by whole pixels. Alpha 200 leaves 55, so a
  // channel of 120 becomes 175; the cap at 255 covers channels larger than their alpha.
  for (std::size_t i = 3; i < rgba.size(); i += 4) {
    const int rest = 255 - rgba[i];
    if (rest != 0) {
      for (std::size_t c = i - 3; c < i; ++c) {
        rgba[c] = static_cast<std::uint8_t>(std::min(255, rgba[c] + rest));
      }
      rgba[i] = 255;
    }
  }
}

}  // namespace

// State shared by the renderer, its worker and the open documents. The mutex guards queue,
// running, drops, stop and workerDone. MuPDF keeps pointers to heap and to this object, so it must
// stay at one address.
struct PdfShared {
  PdfLimits limits;
  CountingHeap heap;
  fz_alloc_context alloc{};
  std::array<std::mutex, FZ_LOCK_MAX> mupdfLocks;
  fz_locks_context locks{};
  fz_context* base = nullptr;

  mutable std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::shared_ptr<PdfJob>> queue;
  std::shared_ptr<PdfJob> running;
  // MuPDF documents whose handles are gone, with the bytes they read from, dropped by the
  // worker (or here, once it has stopped).
  std::vector<std::pair<fz_document*, std::vector<std::uint8_t>>> drops;
  bool stop = false;
  bool workerDone = false;
  std::thread worker;

  explicit PdfShared(const PdfLimits& limits) : limits(limits) {
    // The limit has to be set before the context is made, since MuPDF allocates from this heap
    // while creating it.
    heap.limit = limits.heapBytes;
    alloc = {&heap, HeapMalloc, HeapRealloc, HeapFree};
    locks.user = this;
    // Contexts cloned from one base share data across threads, and MuPDF guards that data through
    // these callbacks.
    locks.lock = [](void* user, int lock) {
      static_cast<PdfShared*>(user)->mupdfLocks[static_cast<std::size_t>(lock)].lock();
    };
    locks.unlock = [](void* user, int lock) {
      static_cast<PdfShared*>(user)->mupdfLocks[static_cast<std::size_t>(lock)].unlock();
    };
    base = fz_new_context(&alloc, &locks, limits.storeBytes);
    if (!base) {
      Log::Error("PDF: MuPDF could not be set up");
      return;
    }
    SetCallbacks(base);
    fz_try(base) {
      fz_register_document_handlers(base);
    }
    fz_catch(base) {
      Log::Error(std::string("PDF: MuPDF could not be set up: ") + fz_caught_message(base));
      fz_drop_context(base);
      // A null base marks the renderer as unusable: Valid() gives false and Queue fails each job
      // at once.
      base = nullptr;
    }
  }

  ~PdfShared() {
    if (base) {
      // Documents go before the context they belong to. Their bytes are still there, because the
      // members are destroyed only after this body.
      for (auto& [document, bytes] : drops) {
        fz_drop_document(base, document);
      }
      fz_drop_context(base);
    }
  }

  static void SetCallbacks(fz_context* ctx) {
    fz_set_warning_callback(ctx, LogWarning, nullptr);
    fz_set_error_callback(ctx, LogError, nullptr);
  }

  void Queue(std::shared_ptr<PdfJob> job) {
    {
      std::lock_guard lock(mutex);
      if (!base || stop) {
        job->error = base ? "the renderer is stopping" : "MuPDF could not be set up";
        // The error is written before the release store, so a thread that sees ready through an
        // acquire load also sees the error.
        job->ready.store(true, std::memory_order_release);
        return;
      }
      queue.push_back(std::move(job));
    }
    wake.notify_one();
  }

  // The bytes travel with the document because MuPDF reads from them in place until the document
  // is dropped. Testing workerDone under the mutex ensures that the worker either still picks the
  // document up or has already finished.
  void Drop(fz_document* document, std::vector<std::uint8_t> bytes) {
    {
      std::lock_guard lock(mutex);
      if (workerDone) {
        // No worker any more: drop it here (no other thread uses MuPDF now).
        fz_drop_document(base, document);
        return;
      }
      drops.emplace_back(document, std::move(bytes));
    }
    wake.notify_one();
  }

  // MuPDF needs a separate context for each thread. Without one the loop still runs, so that
  // queued jobs get an error and become ready instead of waiting forever.
  void Run() {
    fz_context* ctx = fz_clone_context(base);
    if (ctx) {
      SetCallbacks(ctx);
    } else {
      Log::Error("PDF: the worker's MuPDF context could not be made");
    }
    for (;;) {
      std::shared_ptr<PdfJob> job;
      std::vector<std::pair<fz_document*, std::vector<std::uint8_t>>> dropping;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stop || !queue.empty() || !drops.empty(); });
        // Taken out under the lock but dropped after it is released, so callers are not held up by
        // MuPDF's work.
        dropping.swap(drops);
        if (!queue.empty()) {
          job = std::move(queue.front());
          queue.pop_front();
          running = job;
        } else if (stop) {
          // The worker ends only when stop is set and both queue and drops are empty under the
          // same lock. If it has just taken documents to drop, it goes round once more to catch
          // those added meanwhile.
          workerDone = dropping.empty();
          if (workerDone) {
            break;
          }
        }
      }
      for (auto& [document, bytes] : dropping) {
        fz_drop_document(ctx ? ctx : base, document);
      }
      dropping.clear();
      if (!job) {
        continue;
      }
      if (!ctx) {
        job->error = "MuPDF could not be set up";
      } else if (job->Cancelled()) {
        job->error = "cancelled";
      } else if (auto* open = dynamic_cast<PdfOpenJob*>(job.get())) {
        RunOpen(ctx, *open);
      } else if (auto* render = dynamic_cast<PdfRenderJob*>(job.get())) {
        RunRender(ctx, *render);
      }
      // A drawn page keeps no hold on its document.
      if (auto* render = dynamic_cast<PdfRenderJob*>(job.get())) {
        render->document.reset();
      }
      // Comes after the last write to the job's results. The job still counts as running for a
      // moment, so Pending() may include a job that is already ready.
      job->ready.store(true, std::memory_order_release);
      {
        std::lock_guard lock(mutex);
        // The local job still owns the object here, so its destructor cannot run under the mutex;
        // a document released with it would call Drop, which locks the same mutex.
        running.reset();
      }
      job.reset();
    }
    if (ctx) {
      fz_drop_context(ctx);
    }
  }

  void RunOpen(fz_context* ctx, PdfOpenJob& job) {
    if (job.bytes.empty()) {
      job.error = "the document is empty";
      return;
    }
    auto document = std::shared_ptr<PdfDocument>(new PdfDocument());
    // Moved into the document before the stream is opened, because the stream reads this buffer
    // without copying it.
    document->bytes = std::move(job.bytes);
    fz_stream* stream = nullptr;
    fz_document* opened = nullptr;
    int pages = 0;
    // MuPDF's fz_try rests on setjmp and longjmp; fz_var keeps locals changed inside it valid in
    // the always and catch blocks.
    fz_var(stream);
    fz_var(opened);
    fz_try(ctx) {
      stream = fz_open_memory(ctx, document->bytes.data(), document->bytes.size());
      opened = fz_open_document_with_stream(ctx, "application/pdf", stream);
      if (fz_needs_password(ctx, opened) && !fz_authenticate_password(ctx, opened, "")) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "the document needs a password");
      }
      pages = fz_count_pages(ctx, opened);
      if (pages <= 0) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "the document has no pages");
      }
    }
    fz_always(ctx) {
      // The opened document holds its own reference to the stream, so this gives up only the local
      // one.
      fz_drop_stream(ctx, stream);
    }
    fz_catch(ctx) {
      fz_drop_document(ctx, opened);
      opened = nullptr;
      job.error = fz_caught_message(ctx);
    }
    if (!opened) {
      // The handle has neither document nor shared set yet, so its destructor has nothing to drop.
      return;
    }
    document->document = opened;
    document->pageCount = pages;
    document->shared = self.lock();
    job.document = std::move(document);
  }

  void RunRender(fz_context* ctx, PdfRenderJob& job) {
    auto* document = static_cast<fz_document*>(job.document->document);
    // Pages count from 0 in the job but from 1 in messages.
    if (job.page < 0 || job.page >= job.document->pageCount) {
      job.error = "the document has no page " + std::to_string(job.page + 1);
      return;
    }
    fz_page* page = nullptr;
    fz_rect bounds{};
    fz_var(page);
    fz_try(ctx) {
      page = fz_load_page(ctx, document, job.page);
      bounds = fz_bound_page(ctx, page);
    }
    fz_catch(ctx) {
      fz_drop_page(ctx, page);
      job.error = fz_caught_message(ctx);
      return;
    }
    const float width = bounds.x1 - bounds.x0;
    const float height = bounds.y1 - bounds.y0;
    // Written as a negated comparison so that NaN fails it too.
    if (!(width > 0.0f && height > 0.0f) || !std::isfinite(width) || !std::isfinite(height)) {
      fz_drop_page(ctx, page);
      job.error = "the page has no size";
      return;
    }
    job.pageWidth = width;
    job.pageHeight = height;
    const PdfRenderer::Fit fit = PdfRenderer::FitScale(limits, width, height, job.askedScale);
    if (fit.scale < job.askedScale) {
      char line[160];
      std::snprintf(line, sizeof line,
                    "PDF: page %d drawn at scale %.3f instead of %.3f, as %dx%d pixels",
                    job.page + 1, static_cast<double>(fit.scale),
                    static_cast<double>(job.askedScale), fit.width, fit.height);
      Log::Info(line);
    }
    // The pixels are allocated outside fz_try, as a C++ exception must not leave a MuPDF try
    // block. A picture of 600x800 takes 1,920,000 bytes, filled with 255 as opaque white.
    try {
      job.rgba.assign(
          static_cast<std::size_t>(fit.width) * static_cast<std::size_t>(fit.height) * 4, 255);
    } catch (const std::bad_alloc&) {
      fz_drop_page(ctx, page);
      job.error = "no memory for a picture of " + std::to_string(fit.width) + "x" +
                  std::to_string(fit.height) + " pixels";
      return;
    }
    fz_cookie cookie{};
    job.cookie = &cookie;
    fz_pixmap* pixmap = nullptr;
    fz_device* device = nullptr;
    // Volatile, so the value set inside fz_try is still reliable after a longjmp.
    volatile bool drawn = false;
    fz_var(pixmap);
    fz_var(device);
    fz_try(ctx) {
      // The pixmap draws straight into job.rgba, which must therefore not be resized until the
      // pixmap is dropped. Dropping it leaves the pixels in place.
      pixmap = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), fit.width, fit.height, nullptr, 1,
                                       fit.width * 4, job.rgba.data());
      // Moves the page's corner to the origin, then scales each axis to the rounded pixel size so
      // the page fills the picture exactly. If x runs from 10 to 610 and the picture is 1200 wide,
      // 10 maps to 0 and 610 to 1200.
      const fz_matrix transform = fz_concat(
          fz_translate(-bounds.x0, -bounds.y0),
          fz_scale(static_cast<float>(fit.width) / width, static_cast<float>(fit.height) / height));
      device = fz_new_draw_device(ctx, fz_identity, pixmap);
      // A Cancel that came before the cookie was reachable set only the job's own flag, so it is
      // carried over here.
      if (job.Cancelled()) {
        cookie.abort = 1;
      }
      fz_run_page(ctx, page, device, transform, &cookie);
      // Closing finishes the drawing and may throw, so drawn is set only after it.
      fz_close_device(ctx, device);
      drawn = true;
    }
    fz_always(ctx) {
      fz_drop_device(ctx, device);
      fz_drop_pixmap(ctx, pixmap);
      fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
      job.error = fz_caught_message(ctx);
    }
    {
      // The cookie lives on this stack. Clearing the pointer under the lock lets a Cancel that is
      // writing to it finish, and later ones find null.
      std::lock_guard lock(job.cookieMutex);
      job.cookie = nullptr;
    }
    // An aborted run returns normally with a partial picture, so cancelling has to be checked
    // separately from exceptions. Other drawing errors only cause a log line and the picture is
    // kept.
    if (drawn && (cookie.abort || job.Cancelled())) {
      job.error = "cancelled";
    } else if (drawn && cookie.errors > 0) {
      Log::Warning("PDF: page " + std::to_string(job.page + 1) + " drawn with " +
                   std::to_string(cookie.errors) + " errors");
    }
    if (!job.error.empty()) {
      job.rgba = {};
      return;
    }
    OnWhite(job.rgba);
    job.scale = fit.scale;
    job.width = fit.width;
    job.height = fit.height;
  }

  std::weak_ptr<PdfShared> self;
};

// The last handle may go away on any thread, so the MuPDF document is handed to Drop. A handle
// whose opening failed has no document and skips this.
PdfDocument::~PdfDocument() {
  if (shared && document) {
    shared->Drop(static_cast<fz_document*>(document), std::move(bytes));
  }
}

// Only sets flags. A queued job becomes ready with the error "cancelled" when the worker reaches
// it, and a page being drawn stops when MuPDF next looks at its cookie.
void PdfJob::Cancel() {
  abort.store(1, std::memory_order_relaxed);
  if (auto* render = dynamic_cast<PdfRenderJob*>(this)) {
    std::lock_guard lock(render->cookieMutex);
    if (render->cookie) {
      // MuPDF polls this field while it draws; the cookie lives until the draw has ended.
      std::atomic_ref<int>(static_cast<fz_cookie*>(render->cookie)->abort)
          .store(1, std::memory_order_relaxed);
    }
  }
}

PdfRenderer::PdfRenderer(PdfLimits limits)
    : limits(limits), shared(std::make_shared<PdfShared>(limits)) {
  // Set before the worker starts, because RunOpen locks self to give each document its reference.
  shared->self = shared;
  if (shared->base) {
    // A raw pointer is enough, since the destructor joins the worker before the renderer gives up
    // its reference.
    shared->worker = std::thread([raw = shared.get()] { raw->Run(); });
  } else {
    shared->workerDone = true;
  }
}

PdfRenderer::~PdfRenderer() {
  std::deque<std::shared_ptr<PdfJob>> cancelled;
  {
    std::lock_guard lock(shared->mutex);
    shared->stop = true;
    // Queued jobs are finished here rather than by the worker, so only the running one has to be
    // waited for.
    cancelled.swap(shared->queue);
    if (shared->running) {
      shared->running->Cancel();
    }
  }
  shared->wake.notify_one();
  for (const auto& job : cancelled) {
    job->error = "cancelled";
    job->ready.store(true, std::memory_order_release);
  }
  // Cleared outside the mutex, because a render job may hold the last reference to its document,
  // whose destructor locks that mutex in Drop.
  cancelled.clear();
  if (shared->worker.joinable()) {
    shared->worker.join();
  }
}

bool PdfRenderer::Valid() const {
  return shared->base != nullptr;
}

std::shared_ptr<PdfOpenJob> PdfRenderer::Open(std::vector<std::uint8_t> bytes) {
  auto job = std::make_shared<PdfOpenJob>();
  job->bytes = std::move(bytes);
  shared->Queue(job);
  return job;
}

std::shared_ptr<PdfRenderJob> PdfRenderer::Render(std::shared_ptr<PdfDocument> document, int page,
                                                  float scale) {
  auto job = std::make_shared<PdfRenderJob>();
  job->page = page;
  job->askedScale = scale;
  // A document belongs to the MuPDF context of the renderer that opened it, so one from another
  // renderer is refused, as is null.
  if (!document || document->shared != shared) {
    job->error = "the document is not open in this renderer";
    job->ready.store(true, std::memory_order_release);
    return job;
  }
  job->document = std::move(document);
  shared->Queue(job);
  return job;
}

// Takes the smallest of the asked scale, the scale that fits the longer side and the scale that
// fits the pixel count. A 600x800 page at scale 4, with limits of 2000 per side and 1,000,000
// pixels, gets min(4, 2.5, 1.443). Rounding to nearest would give 866x1155 = 1,000,230 pixels, so
// it rounds down to 866x1154 = 999,364.
PdfRenderer::Fit PdfRenderer::FitScale(const PdfLimits& limits, float width, float height,
                                       float scale) {
  Fit fit;
  if (!(width > 0.0f && height > 0.0f) || !std::isfinite(width) || !std::isfinite(height)) {
    return fit;
  }
  // A scale that is zero, negative, infinite or NaN counts as 1.
  double s = std::isfinite(scale) && scale > 0.0f ? scale : 1.0;
  const double side = std::max(width, height);
  s = std::min(s, static_cast<double>(limits.maxSide) / side);
  s = std::min(s, std::sqrt(static_cast<double>(limits.maxPixels) /
                            (static_cast<double>(width) * static_cast<double>(height))));
  // Rounding to the nearest pixel may pass the pixel limit by a row; rounding down cannot.
  const bool roundDown = std::floor(width * s + 0.5) * std::floor(height * s + 0.5) >
                         static_cast<double>(limits.maxPixels);
  const auto pixels = [&](double size) {
    const double exact = size * s;
    // At least one pixel remains: a 1x10000 page limited to 1000 per side has scale 0.1, and its
    // width of 0.1 becomes 1.
    return static_cast<int>(std::clamp(roundDown ? std::floor(exact) : std::floor(exact + 0.5), 1.0,
                                       static_cast<double>(limits.maxSide)));
  };
  fit.width = pixels(width);
  fit.height = pixels(height);
  fit.scale = static_cast<float>(s);
  return fit;
}

std::size_t PdfRenderer::Pending() const {
  std::lock_guard lock(shared->mutex);
  return shared->queue.size() + (shared->running ? 1 : 0);
}

}  // namespace sparescope::platform
