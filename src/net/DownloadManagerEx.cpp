/*
 * Runs a one-at-a-time download queue with an image cache on disk, advanced by Update. Enqueue
 * only appends; StartHead takes the front entry to the cache or the network, Deliver hands a
 * finished transfer to its requester, and FinishHead removes the entry afterwards, so the front
 * stays queued during its download. Handlers run in the middle of delivery and may stop the queue
 * or destroy the manager; the stops counter and the alive token tell the code after them what
 * happened. cachedFiles and totalBytesInCache record the listed cache files, oldest first, and
 * drive eviction.
 */
#include "net/DownloadManagerEx.h"

#include "core/GLB.h"
#include "net/CacheName.h"
#include "platform/fs/Fs.h"
#include "platform/http/FileUrl.h"
#include "platform/log/Log.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <tuple>
#include <utility>

namespace sparescope::net {

namespace fs = std::filesystem;
using platform::Log;

namespace {

std::string WithForwardSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Looks at the last four characters of the whole URL text, in either case: "a.PNG" passes,
// "a.jpeg" and "a.png?v=2" do not.
bool EndsWithImageExtension(std::string_view url) {
  if (url.size() < 4) {
    return false;
  }
  std::string tail(url.substr(url.size() - 4));
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".png" || tail == ".jpg";
}

// Changes nothing but spaces, so escapes already in the URL are not escaped twice. CacheFileName
// normalises a raw space to "%20" as well, so both spellings lead to the same cache file.
std::string SpacesEncoded(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    if (c == ' ') {
      out += "%20";
    } else {
      out += c;
    }
  }
  return out;
}

std::int64_t Milliseconds(const platform::Clock& clock) {
  return static_cast<std::int64_t>(std::llround(clock.Now() * 1000.0));
}

}  // namespace

DownloadManagerEx::DownloadManagerEx(DownloadServices services, DownloadSettings settings)
    : services(services),
      settings(settings),
      limits(BodyLimits::FromSettings()),
      cacheFolder(DefaultCacheFolder()) {
  receiver.On("HideSpinner", [this] { HideSpinner(); });
  std::error_code error;
  fs::create_directories(cacheFolder, error);
  if (error) {
    Log::Error("Download cache: cannot make " + cacheFolder + ": " + error.message());
  }
  // The listing must come before ClearCache, which deletes only listed files.
  ListCache();
  if (this->settings.clearCacheOnStart && !core::GLB::cachedCleared) {
    ClearCache();
    core::GLB::cachedCleared = true;
  }
}

DownloadManagerEx::~DownloadManagerEx() {
  if (current) {
    current->Abort();
  }
  // The delayed HideSpinner call captures this, so it must not outlive the manager.
  services.invoker.CancelInvoke(receiver);
}

std::string DownloadManagerEx::DefaultCacheFolder() {
  const std::string data = platform::Fs::DataFolder().generic_string();
  return WithForwardSlashes(core::GLB::CombinePath(
      core::GLB::CombinePath(core::GLB::CombinePath(data, "Vantorel"), "QVLT"), "cache"));
}

std::string DownloadManagerEx::DefaultOfflinePath() {
  const std::string documents = platform::Fs::DocumentsFolder().generic_string();
  return WithForwardSlashes(
      core::GLB::CombinePath(core::GLB::CombinePath(documents, "Vantorel"), "QVLT"));
}

void DownloadManagerEx::ListCache() {
  struct Found {
    fs::file_time_type time;
    std::string name;
    std::int64_t size;
  };
  std::vector<Found> found;
  std::error_code error;
  for (fs::directory_iterator it(cacheFolder, error), end; !error && it != end;
       it.increment(error)) {
    // Errors of a single entry get their own code: a file that vanishes meanwhile is skipped,
    // while a failure of the iterator itself ends the loop. File names are not checked, so any
    // regular file in this folder counts as cached and can be evicted.
    std::error_code entryError;
    if (!it->is_regular_file(entryError)) {
      continue;
    }
    const auto size = it->file_size(entryError);
    const auto time = entryError ? fs::file_time_type{} : it->last_write_time(entryError);
    if (entryError) {
      continue;
    }
    found.push_back({time, it->path().filename().string(), static_cast<std::int64_t>(size)});
  }
  if (error) {
    Log::Warning("Download cache: cannot list " + cacheFolder + ": " + error.message());
  }
  // Oldest first, so eviction across program runs still removes the oldest files.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(a.time, a.name) < std::tie(b.time, b.name);
  });
  cachedFiles.clear();
  totalBytesInCache = 0;
  for (Found& file : found) {
    totalBytesInCache += file.size;
    cachedFiles.push_back({std::move(file.name), file.size});
  }
}

void DownloadManagerEx::DownloadFile(const platform::Node* sender, std::string method,
                                     std::string fileName, bool useCache, FileKind kind) {
  DownloadInfoEx info;
  info.fileName = std::move(fileName);
  info.useCache = useCache;
  info.kind = kind;
  info.callbackObject = sender ? sender->Id() : 0;
  info.method = std::move(method);
  Enqueue(std::move(info));
}

void DownloadManagerEx::DownloadFile(const platform::Node* sender, std::string method,
                                     std::string fileName, platform::FormFields form) {
  DownloadInfoEx info;
  info.fileName = std::move(fileName);
  info.useCache = false;
  info.callbackObject = sender ? sender->Id() : 0;
  info.method = std::move(method);
  info.form = std::move(form);
  Enqueue(std::move(info));
}

// Starts no transfer itself; the entry waits for Update, so queuing from within a notification
// handler is possible.
void DownloadManagerEx::Enqueue(DownloadInfoEx info) {
  filesToDownload.push_back(std::move(info));
  ShowSpinner();
}

void DownloadManagerEx::ShowSpinner() {
  if (settings.spinner) {
    settings.spinner->SetVisible(true);
    settings.spinner->RefreshLayout();
  }
}

void DownloadManagerEx::ScheduleHideSpinner() {
  // One pending call: the spinner goes spinnerDelay seconds after the latest time the queue
  // ran empty, not after an earlier one.
  services.invoker.CancelInvoke(receiver, "HideSpinner");
  services.invoker.Invoke(receiver, "HideSpinner", settings.spinnerDelay);
}

void DownloadManagerEx::HideSpinner() {
  // The queue is tested again because downloads may have been added during the delay. The message
  // is sent last, so no member is used after its handler has run.
  if (!filesToDownload.empty() || !settings.spinner) {
    return;
  }
  settings.spinner->SetVisible(false);
  if (settings.messageReceiver != 0) {
    services.bus.Send(services.scene.Get(settings.messageReceiver), "DownloadsCompleted", {},
                      platform::Delivery::Optional);
  }
}

void DownloadManagerEx::StopDownload() {
  isDownloading = false;
  if (current) {
    current->Abort();
    current.reset();
  }
  currentFromCache = false;
  filesToDownload.clear();
  // Tells a FinishHead further up the call stack that the entry it was delivering is already gone.
  ++stops;
  delivered = 0;
  ScheduleHideSpinner();
  ResetProgress();
}

void DownloadManagerEx::ResetProgress() {
  if (settings.total) {
    settings.total->SetFill(0.0f);
  }
  if (settings.actual) {
    settings.actual->SetFill(0.0f);
  }
}

void DownloadManagerEx::UpdateProgress() {
  float actualFill = 0.0f;
  if (current) {
    // Without a known, positive length the bar of the current file stays at 0 until the transfer
    // ends.
    const auto expected = current->BytesTotal();
    if (expected && *expected > 0) {
      actualFill = std::min(1.0f, static_cast<float>(static_cast<double>(current->BytesReceived()) /
                                                     static_cast<double>(*expected)));
    }
  }
  if (settings.actual) {
    settings.actual->SetFill(actualFill);
  }
  if (settings.total) {
    // The file in flight is still in the queue, so the sum is the size of the batch. With 1
    // delivered, 3 queued and the current one half done, the bar shows 1.5 / 4 = 0.375.
    const auto count = static_cast<double>(delivered) + static_cast<double>(filesToDownload.size());
    settings.total->SetFill(
        count > 0 ? static_cast<float>((delivered + static_cast<double>(actualFill)) / count)
                  : 0.0f);
  }
}

void DownloadManagerEx::Update() {
  if (!isDownloading) {
    if (!filesToDownload.empty()) {
      StartHead();
    }
    return;
  }
  if (current && current->IsDone()) {
    // The weak pointer expires when a handler destroys the manager. It must be tested before any
    // member is read.
    const std::weak_ptr<int> guard = alive;
    Deliver();
    // The next file starts in the frame this one was delivered in: a round trip per file
    // costs one frame, not two.
    if (!guard.expired() && !isDownloading && !filesToDownload.empty()) {
      StartHead();
    }
  } else {
    UpdateProgress();
  }
}

void DownloadManagerEx::StartHead() {
  ShowSpinner();
  isDownloading = true;
  const DownloadInfoEx& head = filesToDownload.front();
  if (head.useCache) {
    const std::string cachePath = core::GLB::CombinePath(cacheFolder, CacheFileName(head.fileName));
    std::error_code error;
    // An error in this check counts as a miss, and the file is fetched from its URL.
    if (fs::exists(cachePath, error)) {
      if (!settings.directFile) {
        StartTransfer(FileUrlOf(cachePath), head);
        // Set after StartTransfer, which clears the flag.
        currentFromCache = true;
        return;
      }
      if (auto data = platform::Fs::ReadFile(cachePath)) {
        // A copy, because a handler that calls StopDownload clears the queue and leaves head
        // dangling.
        const DownloadInfoEx entry = head;
        const std::uint64_t stopsBefore = stops;
        const std::weak_ptr<int> guard = alive;
        // A direct hit is started, delivered and finished within this one call, with no transfer
        // in between.
        Notify(entry, WebData::FromFile(cachePath, std::move(*data)), platform::Delivery::Optional);
        if (!guard.expired()) {
          FinishHead(entry, stopsBefore);
        }
        return;
      }
      Log::Warning("Download cache: cannot read " + cachePath + ", fetching " + head.fileName);
    }
  }
  StartTransfer(SpacesEncoded(head.fileName), head);
}

void DownloadManagerEx::StartTransfer(const std::string& uri, const DownloadInfoEx& head) {
  // One start time is enough, as only one transfer runs at a time. A fallback from the cache to
  // the network sets it anew, so the logged duration covers the network part alone.
  tc = Milliseconds(services.clock);
  platform::HttpRequest request;
  request.url = uri;
  request.maxBodyBytes = limits.For(head.kind);
  if (head.form) {
    request.method = platform::HttpMethod::Post;
    request.form = *head.form;
  }
  currentFromCache = false;
  current = services.http.Start(std::move(request));
  ++transfersStarted;
}

void DownloadManagerEx::Deliver() {
  // The local pointer keeps the transfer and its body alive through the handler, even if that
  // destroys the manager. With current empty and isDownloading still set, a nested Update only
  // refreshes the progress bars.
  std::shared_ptr<platform::HttpTransfer> transfer = std::move(current);
  current.reset();
  const DownloadInfoEx entry = filesToDownload.front();
  if (currentFromCache && !transfer->Succeeded()) {
    // A damaged or vanished cache file must not cost the requester its download.
    Log::Warning("Download cache: cannot read " + transfer->Url() + " (" + transfer->Error() +
                 "), fetching " + entry.fileName);
    // The entry stays at the front and isDownloading stays true. StartTransfer clears
    // currentFromCache, so a second failure is delivered to the requester instead of being tried
    // again.
    StartTransfer(SpacesEncoded(entry.fileName), entry);
    return;
  }
  currentFromCache = false;
  if (transfer->Succeeded()) {
    Log::Info("Download took " + std::to_string(Milliseconds(services.clock) - tc) + "ms for " +
              Log::StripQuery(transfer->Url()));
    // Stored before the notification, since the manager may no longer exist after it.
    if (EndsWithImageExtension(transfer->Url())) {
      StoreInCache(transfer->Url(), transfer->Body());
    }
  }
  const std::uint64_t stopsBefore = stops;
  const std::weak_ptr<int> guard = alive;
  Notify(entry, WebData::FromTransfer(*transfer), platform::Delivery::Required);
  if (!guard.expired()) {
    FinishHead(entry, stopsBefore);
  }
}

// Must run after the handler, and only if the manager still exists. Removing the entry this late
// lets a handler see its own download in GetRemainingFiles. After the first of three files,
// delivered is 1 and two are queued, so the total bar shows 1/3.
void DownloadManagerEx::FinishHead(const DownloadInfoEx& entry, std::uint64_t stopsBefore) {
  isDownloading = false;
  if (stops != stopsBefore) {
    // The handler stopped every transfer: its own entry is gone already, and whatever it
    // queued afterwards must stay.
    Log::Info("Download queue was emptied while " + entry.method + " was delivered");
  } else if (!filesToDownload.empty()) {
    filesToDownload.pop_front();
    ++delivered;
  }
  if (filesToDownload.empty()) {
    // The next batch counts from zero again.
    delivered = 0;
    ScheduleHideSpinner();
    ResetProgress();
  } else {
    UpdateProgress();
  }
}

void DownloadManagerEx::Notify(const DownloadInfoEx& entry, WebData data,
                               platform::Delivery delivery) {
  services.bus.Send(services.scene.Get(entry.callbackObject), entry.method,
                    platform::Payload::Of(std::move(data)), delivery);
}

void DownloadManagerEx::StoreInCache(const std::string& url, std::span<const std::uint8_t> body) {
  // A file URL is a local file already, a cache hit included, and is not copied into the cache.
  if (platform::IsFileUrl(url)) {
    return;
  }
  std::string name = CacheFileName(url);
  const std::string path = core::GLB::CombinePath(cacheFolder, name);
  if (!platform::Fs::WriteFile(path, body, platform::Durability::Disposable)) {
    Log::Warning("Download cache: cannot store " + path);
    return;
  }
  const auto size = static_cast<std::int64_t>(body.size());
  // Recorded only once the file is written, and at the back, which keeps the list ordered oldest
  // first for eviction.
  cachedFiles.push_back({std::move(name), size});
  totalBytesInCache += size;
  ClearCachedFiles();
}

void DownloadManagerEx::ClearCachedFiles() {
  // With 510 MiB listed and oldest files of 6 and 8 MiB, both go: 504 is still above the 500 MiB
  // bound, 496 is not. An entry leaves the list even when its file cannot be deleted, so the loop
  // ends.
  while (totalBytesInCache > MAX_BYTES && !cachedFiles.empty()) {
    const CachedFile oldest = cachedFiles.front();
    totalBytesInCache -= oldest.size;
    const std::string path = core::GLB::CombinePath(cacheFolder, oldest.name);
    std::error_code error;
    fs::remove(path, error);
    if (error) {
      Log::Warning("Download cache: cannot delete " + path + ": " + error.message());
    }
    cachedFiles.erase(cachedFiles.begin());
  }
}

void DownloadManagerEx::ClearCache() {
  while (!cachedFiles.empty()) {
    const std::string path = core::GLB::CombinePath(cacheFolder, cachedFiles.front().name);
    std::error_code error;
    fs::remove(path, error);
    if (error) {
      Log::Warning("Download cache: cannot delete " + path + ": " + error.message());
    }
    cachedFiles.erase(cachedFiles.begin());
  }
  totalBytesInCache = 0;
}

void DownloadManagerEx::ClearFolder(const fs::path& folderName) {
  std::error_code error;
  // Paths are collected first and deleted afterwards, because it is unspecified whether a
  // directory iterator notices changes made while it runs.
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folderName, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code kindError;
    // symlink_status does not follow links, so a link to a folder counts as a file: the link is
    // removed and its target stays.
    if (it->symlink_status(kindError).type() != fs::file_type::directory && !kindError) {
      files.push_back(it->path());
    }
  }
  if (error) {
    Log::Warning("ClearFolder: cannot list " + folderName.string() + ": " + error.message());
  }
  for (const fs::path& file : files) {
    std::error_code removeError;
    fs::remove(file, removeError);
    if (removeError) {
      Log::Warning("ClearFolder: cannot delete " + file.string() + ": " + removeError.message());
    }
  }
}

}  // namespace sparescope::net
