/*
 * Runs HTTP and HTTPS transfers on one libcurl multi handle and reads "file:" URLs through a
 * FileReader, both advanced from Poll(). Start() files a request under one of three lists: curl
 * transfers, file reads, or rejected requests whose error waits for the next Poll(). libcurl calls
 * OnHeader and OnBody during curl_multi_perform, and they fill the CurlTransfer that SetUp()
 * attached to the easy handle. Poll() first drops abandoned transfers, then reports rejections,
 * drives curl, applies the time and rate rules, and last collects file reads. An easy handle must
 * leave the multi handle before its CurlTransfer is destroyed.
 */
#include "platform/http/CurlHttp.h"

#include "BuildConfig.h"
#include "platform/http/FileReader.h"
#include "platform/http/FileUrl.h"
#include "platform/log/Assert.h"
#include "platform/log/Log.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <new>

namespace sparescope::platform {

namespace {

using Clock = std::chrono::steady_clock;

// One running curl request and all that its callbacks write. libcurl keeps raw pointers to this
// object and to its error buffer, so it must stay at one address until the easy handle is cleaned
// up.
struct CurlTransfer {
  std::shared_ptr<HttpTransfer> transfer;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::vector<std::uint8_t> body;
  // Inclusive bound: a body of exactly this many bytes is accepted.
  std::uint64_t maxBodyBytes = 0;
  // This flag and outOfMemory keep the real reason for a refusal, since curl itself reports both
  // only as a write error.
  bool tooLarge = false;
  bool outOfMemory = false;
  std::string statusLine;
  // Header and body bytes so far, and where the current rate window began.
  std::uint64_t moved = 0;
  // Set once in Start(), so the total time allowed also covers name lookup, connecting and
  // redirects.
  Clock::time_point started;
  Clock::time_point windowStart;
  std::uint64_t movedAtWindowStart = 0;
  std::array<char, CURL_ERROR_SIZE> errorBuffer{};

  // The handle goes before the header list, because libcurl uses the list without copying it.
  // Freeing a null list does nothing.
  ~CurlTransfer() {
    if (easy != nullptr) {
      curl_easy_cleanup(easy);
    }
    curl_slist_free_all(headers);
  }
};

// The job is shared with the reader, so cancelling or dropping this entry leaves the worker's own
// reference valid.
struct FileTransfer {
  std::shared_ptr<HttpTransfer> transfer;
  std::shared_ptr<FileReader::Job> job;
};

// A request that failed before it began. It is held back so that its error arrives from Poll(),
// like any other result, and not from inside Start().
struct RejectedTransfer {
  std::shared_ptr<HttpTransfer> transfer;
  std::string error;
};

// Empty while no length is known: libcurl reports -1 when the response declared none.
std::optional<std::uint64_t> ContentLength(CURL* easy) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
      length < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(length);
}

// Room for bytes more in the body, which must fit the bound: the declared length at once,
// else doubling, but past a quarter of the bound straight to the bound. So the copy a step
// makes holds at most half the bound, and a body near or over its bound never costs twice it.
void MakeRoom(CurlTransfer& active, std::size_t bytes) {
  std::vector<std::uint8_t>& body = active.body;
  // OnBody has already checked that this sum is within the bound.
  const std::uint64_t needed = body.size() + bytes;
  if (needed <= body.capacity()) {
    return;
  }
  const std::uint64_t bound = active.maxBodyBytes;
  // Asked only for the first bytes of a body. Later growth follows the doubling rule, whatever was
  // declared.
  const std::optional<std::uint64_t> declared =
      body.empty() ? ContentLength(active.easy) : std::nullopt;
  std::uint64_t room = 0;
  // A declared length that is too small for the bytes at hand or above the bound is ignored, so a
  // false header cannot force a large allocation.
  if (declared && *declared >= needed && *declared <= bound) {
    room = *declared;
  } else {
    // With a bound of 100 and a full capacity of 20, one more byte gives max(21, 40) = 40, which
    // is kept. At a full 40 the next step gives 80, which is over 50, so the room becomes 100 and
    // no further copy is needed.
    room = std::max<std::uint64_t>(needed, std::uint64_t{2} * body.capacity());
    if (room > bound / 2) {
      room = bound;
    }
  }
  body.reserve(static_cast<std::size_t>(room));
}

// Called by libcurl for each piece of body. Returning any count other than the one received ends
// the transfer, and the flag set beforehand lets NetworkError() tell why.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& active = *static_cast<CurlTransfer*>(user);
  const size_t bytes = size * count;
  active.moved += bytes;
  // Checked before anything is stored: with a bound of 100 and 90 bytes held, a piece of 10 is
  // taken and a piece of 11 is refused.
  if (active.body.size() + bytes > active.maxBodyBytes) {
    active.tooLarge = true;
    return 0;  // makes curl end the transfer with a write error
  }
  // No exception may cross libcurl's C frames.
  try {
    MakeRoom(active, bytes);
    const auto* begin = reinterpret_cast<const std::uint8_t*>(data);
    active.body.insert(active.body.end(), begin, begin + bytes);
  } catch (const std::bad_alloc&) {
    active.outOfMemory = true;
    return 0;
  }
  return bytes;
}

// libcurl passes one whole header line per call, not null-terminated, so its length comes from the
// arguments.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& active = *static_cast<CurlTransfer*>(user);
  const size_t bytes = size * count;
  // Headers count towards the rate as well, so a response still sending them is not taken for a
  // stalled one.
  active.moved += bytes;
  std::string_view line(data, bytes);
  if (line.substr(0, 5) == "HTTP/") {
    // The last status line wins: it belongs to the response after redirects and "100".
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
      line.remove_suffix(1);
    }
    active.statusLine = std::string(line);
    // A new response starts; a body of a redirect answer is not part of the result.
    active.body.clear();
  }
  return bytes;
}

// The global set-up must run once in the process, before any handle is made, however many clients
// are constructed.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    // Without asynchronous lookup, curl_multi_perform blocks the polling thread while a name is
    // resolved.
    if ((info->features & CURL_VERSION_ASYNCHDNS) == 0) {
      Log::Warning("HTTP: libcurl resolves host names synchronously; a slow DNS stalls frames");
    }
  });
}

// "30 s", "1.5 s".
std::string SecondsText(std::chrono::milliseconds time) {
  const auto count = time.count();
  std::string text = std::to_string(count / 1000);
  if (const auto fraction = count % 1000; fraction != 0) {
    // Adding 1000 keeps the leading zeros: 1050 ms has the fraction 50, which becomes "1050", then
    // "050", then "05", giving "1.05 s". The fraction is not zero here, so the loop stops at a
    // digit.
    std::string digits = std::to_string(1000 + fraction).substr(1);
    while (digits.back() == '0') {
      digits.pop_back();
    }
    text += "." + digits;
  }
  return text + " s";
}

// What one Poll() may wait for answers and local reads that end within it.
constexpr std::chrono::milliseconds SAME_FRAME_BUDGET{2};
// At most four performs in one Poll(), with up to three waits between them.
constexpr int PERFORM_ROUNDS = 4;

// The value goes through C variable arguments unconverted, so its type must be exactly what the
// option reads: long for plain numbers, curl_off_t for the _LARGE options.
template <typename Value>
bool Set(CURL* easy, CURLoption option, Value value) {
  return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

}  // namespace

struct CurlHttp::Impl {
  HttpOptions options;
  std::string userAgent;
  CURLM* multi = nullptr;
  // Held by pointer so that growing or erasing the vector never moves a transfer that libcurl
  // points to.
  std::vector<std::unique_ptr<CurlTransfer>> curlTransfers;
  std::vector<FileTransfer> fileTransfers;
  std::vector<RejectedTransfer> rejected;
  // Keeps a lasting failure from writing a log line in every frame.
  bool performFailureLogged = false;
  // Last member: destroyed first, so the worker stops before the jobs it fills go away.
  FileReader fileReader;

  std::string SetUp(CurlTransfer& active);
  // One curl_multi_perform and the transfers it ended.
  void Perform();
  void Remove(CurlTransfer& active) { curl_multi_remove_handle(multi, active.easy); }
  std::string NetworkError(const CurlTransfer& active, CURLcode code, long status) const;
  // Why the transfer must end now by the rate and time rules, or empty; starts the next rate
  // window when the last one was kept.
  std::string TooSlow(CurlTransfer& active, Clock::time_point now) const;
  // Ends the transfer as a network error and forgets it.
  void End(CurlTransfer& active, std::string error);
};

// Sets every option before the handle joins the multi handle. Returns an empty string on success,
// else the error to report; the caller then drops the transfer, whose destructor frees the handle
// and the headers gathered so far.
std::string CurlHttp::Impl::SetUp(CurlTransfer& active) {
  const HttpRequest& request = active.transfer->Request();
  CURL* easy = active.easy;
  // The chain stops at the first refused option. MAXFILESIZE_LARGE ends a transfer early when the
  // declared length is over the bound, while OnBody covers a body of undeclared length.
  bool ok =
      Set(easy, CURLOPT_URL, request.url.c_str()) && Set(easy, CURLOPT_PRIVATE, &active) &&
      Set(easy, CURLOPT_WRITEFUNCTION, &OnBody) && Set(easy, CURLOPT_WRITEDATA, &active) &&
      Set(easy, CURLOPT_HEADERFUNCTION, &OnHeader) && Set(easy, CURLOPT_HEADERDATA, &active) &&
      Set(easy, CURLOPT_ERRORBUFFER, active.errorBuffer.data()) &&
      Set(easy, CURLOPT_NOSIGNAL, 1L) && Set(easy, CURLOPT_PROTOCOLS_STR, "http,https") &&
      Set(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") &&
      Set(easy, CURLOPT_FOLLOWLOCATION, 1L) && Set(easy, CURLOPT_MAXREDIRS, options.maxRedirects) &&
      Set(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connectTimeout.count())) &&
      Set(easy, CURLOPT_USERAGENT, userAgent.c_str()) &&
      Set(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(active.maxBodyBytes));
  if (ok && !options.caFile.empty()) {
    ok = Set(easy, CURLOPT_CAINFO, options.caFile.c_str());
  }
  if (ok && request.method == HttpMethod::Post) {
    const std::string form = EncodeForm(request.form);
    // The size must be set before COPYPOSTFIELDS, which copies that many bytes. The copy is needed
    // because form is gone when this block ends.
    ok = Set(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size())) &&
         Set(easy, CURLOPT_COPYPOSTFIELDS, form.c_str());
    // A large form would otherwise wait a second for "100 Continue".
    active.headers = curl_slist_append(active.headers, "Expect:");
  }
  for (const auto& [name, value] : request.headers) {
    // libcurl reads "Name;" as a header with an empty value, while "Name:" with nothing after it
    // would remove the header.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    // On failure the old list is untouched and still owned by active, so the result is checked
    // before it replaces the pointer.
    curl_slist* grown = curl_slist_append(active.headers, line.c_str());
    if (grown == nullptr) {
      return "cannot start transfer: out of memory";
    }
    active.headers = grown;
  }
  if (ok && active.headers != nullptr) {
    ok = Set(easy, CURLOPT_HTTPHEADER, active.headers);
  }
  if (!ok) {
    return "cannot start transfer: libcurl refused an option";
  }
  return {};
}

// Picks the most telling message first: our own limits, then a connect time-out, then libcurl's
// detailed text, then its general text for the code.
std::string CurlHttp::Impl::NetworkError(const CurlTransfer& active, CURLcode code,
                                         long status) const {
  if (active.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    return BodyTooLargeError(active.transfer->Url(), active.maxBodyBytes);
  }
  if (active.outOfMemory) {
    return "out of memory for the response of " + Log::StripQuery(active.transfer->Url());
  }
  // No status means that no response had begun, and the connect time-out is the only time limit
  // given to libcurl here.
  if (code == CURLE_OPERATION_TIMEDOUT && status == 0) {
    return "connect time-out: no connection within " +
           std::to_string(options.connectTimeout.count()) + " s";
  }
  if (active.errorBuffer[0] != '\0') {
    return std::string(active.errorBuffer.data());
  }
  return curl_easy_strerror(code);
}

std::string CurlHttp::Impl::TooSlow(CurlTransfer& active, Clock::time_point now) const {
  using std::chrono::milliseconds;
  const std::string url = Log::StripQuery(active.transfer->Url());
  // Without a declared length the bytes received so far count, so the time allowed grows as the
  // body arrives.
  const std::uint64_t size = ContentLength(active.easy).value_or(active.body.size());
  // Rounds up: 1 byte counts as 1 megabyte, 1048577 bytes as 2, and 0 bytes as 0, which leaves
  // only the base time.
  const auto megabytes = static_cast<std::int64_t>((size + 1048575) / 1048576);
  // Saturating: a declared size and a setting can each be large.
  const std::int64_t perMegabyte = options.timePerMegabyte.count();
  const std::int64_t most = milliseconds::max().count() - options.timeBase.count();
  const milliseconds allowed =
      options.timeBase + milliseconds(megabytes > 0 && perMegabyte > most / megabytes
                                          ? most
                                          : perMegabyte * megabytes);
  // The total time is checked in every Poll(), before and apart from the rate rule.
  if (now - active.started > allowed) {
    return "time-out: " + url + " took longer than the " + SecondsText(allowed) + " allowed for " +
           std::to_string(size) + " bytes";
  }
  // A minimum of zero turns the rate rule off. Otherwise nothing is judged until a full window has
  // passed.
  if (options.minBytesPerSecond == 0 || now - active.windowStart < options.rateWindow) {
    return {};
  }
  const auto windowMs = static_cast<std::uint64_t>(options.rateWindow.count());
  const std::uint64_t moved = active.moved - active.movedAtWindowStart;
  // With a window of 10000 ms, 5000 bytes moved give 5000 * 1000 / 10000 = 500 bytes/s. Exactly
  // the minimum is enough.
  if (moved * 1000 / windowMs < options.minBytesPerSecond) {
    return "too slow: " + url + " moved less than " + std::to_string(options.minBytesPerSecond) +
           " bytes/s over " + SecondsText(options.rateWindow);
  }
  active.windowStart = now;
  active.movedAtWindowStart = active.moved;
  return {};
}

// Delivers no body and no status line. Both active and anything pointing to it are invalid
// afterwards, so callers must not be iterating over curlTransfers.
void CurlHttp::Impl::End(CurlTransfer& active, std::string error) {
  HttpTransfer& transfer = *active.transfer;
  long status = 0;
  curl_easy_getinfo(active.easy, CURLINFO_RESPONSE_CODE, &status);
  SetProgress(transfer, active.body.size(), ContentLength(active.easy));
  Finish(transfer, status, {}, std::move(error));
  // The handle leaves the multi handle before the erase below destroys it.
  Remove(active);
  CurlTransfer* gone = &active;
  std::erase_if(curlTransfers,
                [gone](const std::unique_ptr<CurlTransfer>& item) { return item.get() == gone; });
}

// Finished transfers are delivered and erased here, so pointers into curlTransfers may be stale
// after a call.
void CurlHttp::Impl::Perform() {
  int running = 0;
  const CURLMcode code = curl_multi_perform(multi, &running);
  if (code != CURLM_OK && !performFailureLogged) {
    performFailureLogged = true;
    Log::Error(std::string("HTTP: curl_multi_perform failed: ") + curl_multi_strerror(code));
  }
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg != CURLMSG_DONE) {
      continue;
    }
    CurlTransfer* active = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &active);
    if (active == nullptr) {
      continue;
    }
    // Copied now, because the message does not outlive the removal of its handle.
    const CURLcode result = message->data.result;
    long status = 0;
    curl_easy_getinfo(active->easy, CURLINFO_RESPONSE_CODE, &status);
    const char* effective = nullptr;
    if (curl_easy_getinfo(active->easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
        effective != nullptr) {
      // After redirects this is the last URL requested. The text belongs to the easy handle, so it
      // must be handed on before the erase.
      SetEffectiveUrl(*active->transfer, effective);
    }
    HttpTransfer& transfer = *active->transfer;
    std::string error = result == CURLE_OK ? std::string() : NetworkError(*active, result, status);
    // Must come before the body is moved out, as it reads the body's size.
    SetProgress(transfer, active->body.size(), ContentLength(active->easy));
    SetBody(transfer, std::move(active->body));
    Finish(transfer, status, std::move(active->statusLine), std::move(error));
    Remove(*active);
    std::erase_if(curlTransfers, [active](const std::unique_ptr<CurlTransfer>& item) {
      return item.get() == active;
    });
  }
}

CurlHttp::CurlHttp(HttpOptions options) : impl(std::make_unique<Impl>()) {
  // A zero window would make TooSlow() divide by zero, and libcurl takes a zero connect time-out
  // to mean its own default.
  SPARESCOPE_ASSERT(options.connectTimeout.count() >= 1 && options.rateWindow.count() >= 1,
                    "CurlHttp::CurlHttp(): the connect time-out and the rate window must not be "
                    "zero");
  InitCurlOnce();
  impl->options = std::move(options);
  impl->userAgent = impl->options.userAgent.empty() ? std::string("Sparescope/") + config::VERSION
                                                    : impl->options.userAgent;
  impl->multi = curl_multi_init();
  SPARESCOPE_ASSERT(impl->multi != nullptr, "CurlHttp::CurlHttp(): curl_multi_init failed");
}

// Order matters: each handle is removed, then cleaned up by clear(), and only then does the multi
// handle go. File jobs are told to stop before the reader is destroyed along with impl.
CurlHttp::~CurlHttp() {
  for (auto& active : impl->curlTransfers) {
    impl->Remove(*active);
    active->transfer->Abort();
  }
  impl->curlTransfers.clear();
  for (auto& file : impl->fileTransfers) {
    file.job->cancelled = true;
    file.transfer->Abort();
  }
  for (auto& rejected : impl->rejected) {
    rejected.transfer->Abort();
  }
  curl_multi_cleanup(impl->multi);
}

const HttpOptions& CurlHttp::Options() const {
  return impl->options;
}

std::size_t CurlHttp::RunningCount() const {
  // Rejected requests count as running until Poll() delivers their error.
  return impl->curlTransfers.size() + impl->fileTransfers.size() + impl->rejected.size();
}

// Always returns a transfer, even for a bad request. No network or file result is set on it before
// Poll().
std::shared_ptr<HttpTransfer> CurlHttp::Start(HttpRequest request) {
  auto transfer = std::make_shared<HttpTransfer>(std::move(request));
  if (auto problem = CheckRequest(transfer->Request())) {
    impl->rejected.push_back({transfer, std::move(*problem)});
    return transfer;
  }
  if (IsFileUrl(transfer->Url())) {
    std::string error;
    auto path = FileUrlToPath(transfer->Url(), &error);
    if (!path) {
      impl->rejected.push_back({transfer, "bad file URL: " + error});
      return transfer;
    }
    impl->fileTransfers.push_back(
        {transfer, impl->fileReader.Read(std::move(*path),
                                         transfer->MaxBodyBytes(impl->options.maxBodyBytes))});
    return transfer;
  }
  auto active = std::make_unique<CurlTransfer>();
  active->transfer = transfer;
  active->maxBodyBytes = transfer->MaxBodyBytes(impl->options.maxBodyBytes);
  active->started = Clock::now();
  active->windowStart = active->started;
  active->easy = curl_easy_init();
  std::string problem = active->easy == nullptr ? "cannot start transfer: curl_easy_init failed"
                                                : impl->SetUp(*active);
  if (problem.empty() && curl_multi_add_handle(impl->multi, active->easy) != CURLM_OK) {
    problem = "cannot start transfer: curl_multi_add_handle failed";
  }
  // The transfer never joined the list, so the CurlTransfer is destroyed on return and only the
  // shared HttpTransfer lives on.
  if (!problem.empty()) {
    impl->rejected.push_back({transfer, std::move(problem)});
    return transfer;
  }
  impl->curlTransfers.push_back(std::move(active));
  return transfer;
}

void CurlHttp::Poll() {
  // Abandoned first, so that nothing below updates them.
  auto abandoned = [](const std::shared_ptr<HttpTransfer>& transfer) {
    // A use count of 1 means that only our own list still holds the transfer, so nobody can read
    // its result. Taking it by reference keeps the count true.
    return transfer->IsAborted() || transfer.use_count() == 1;
  };
  std::erase_if(impl->curlTransfers, [&](const std::unique_ptr<CurlTransfer>& active) {
    if (!abandoned(active->transfer)) {
      return false;
    }
    // Must precede the return of true, after which the handle is cleaned up.
    impl->Remove(*active);
    return true;
  });
  std::erase_if(impl->fileTransfers, [&](const FileTransfer& file) {
    if (!abandoned(file.transfer)) {
      return false;
    }
    file.job->cancelled = true;
    return true;
  });

  for (auto& rejected : impl->rejected) {
    if (!rejected.transfer->IsAborted()) {
      // Status 0, since no response was received.
      Finish(*rejected.transfer, 0, {}, std::move(rejected.error));
    }
  }
  impl->rejected.clear();

  // Answers already on their way are taken in this frame: after the first perform, a few more
  // rounds run while the sockets have something, each waiting at most a millisecond.
  const auto deadline = std::chrono::steady_clock::now() + SAME_FRAME_BUDGET;
  for (int round = 0; !impl->curlTransfers.empty(); ++round) {
    impl->Perform();
    if (impl->curlTransfers.empty() || round + 1 >= PERFORM_ROUNDS ||
        std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    int ready = 0;
    // Wakes as soon as a socket is ready. Nothing ready within the millisecond ends the rounds,
    // and the rest waits for the next Poll().
    if (curl_multi_poll(impl->multi, nullptr, 0, 1, &ready) != CURLM_OK || ready == 0) {
      break;
    }
  }
  // Taken after the rounds, so bytes that just arrived count before a transfer is judged slow.
  const auto now = Clock::now();
  // Collected first and ended afterwards, because End() erases from the vector that the loop
  // walks.
  std::vector<std::pair<CurlTransfer*, std::string>> slow;
  for (auto& active : impl->curlTransfers) {
    SetProgress(*active->transfer, active->body.size(), ContentLength(active->easy));
    if (std::string error = impl->TooSlow(*active, now); !error.empty()) {
      slow.emplace_back(active.get(), std::move(error));
    }
  }
  for (auto& [active, error] : slow) {
    impl->End(*active, std::move(error));
  }

  // A local file read is short: one that ends within the budget is delivered in this frame.
  for (FileTransfer& file : impl->fileTransfers) {
    if (std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    // Uses the same deadline as the network rounds, so file reads get only what is left of the
    // budget.
    FileReader::WaitFor(*file.job, deadline);
  }

  std::erase_if(impl->fileTransfers, [](FileTransfer& file) {
    FileReader::Job& job = *file.job;
    // The worker writes these fields under the same mutex. The lock is released when the lambda
    // returns, before the entry and its job reference are erased.
    std::lock_guard lock(job.mutex);
    SetProgress(*file.transfer, job.received, job.total);
    if (!job.finished) {
      return false;
    }
    SetBody(*file.transfer, std::move(job.body));
    // A file has no HTTP status, so 0 is passed whether or not the read succeeded.
    Finish(*file.transfer, 0, {}, std::move(job.error));
    return true;
  });
}

}  // namespace sparescope::platform
