#pragma once
// The screen's download queue: GET and POST downloads carried out strictly one at a time in
// the order they were queued, each result handed to its requester by a named notification
// whose one argument is a WebData (a platform::Payload). Downloaded images are kept in a
// size-bounded file cache in the data folder, one file per address (see CacheFileName). Each screen
// holds one manager; it is driven by Update() once per frame and never blocks. Each download
// accepts a body up to the limit of its kind of file (BodyLimits, from the settings store); a
// larger one, and a transfer the HTTP client ends as too slow, is delivered as a network error
// and the queue goes on with the next file.
//
// Frame order expected of the owner: the HTTP client's Poll(), then Update(), then the
// Invoker's Update() (the spinner is hidden by a delayed call).

#include "net/CachedFile.h"
#include "net/DownloadInfoEx.h"
#include "net/DownloadUi.h"
#include "net/TransferLimits.h"
#include "net/WebData.h"

#include "platform/clock/Clock.h"
#include "platform/http/HttpClient.h"
#include "platform/message/Invoker.h"
#include "platform/message/MessageBus.h"
#include "platform/message/Receiver.h"
#include "platform/scene/Scene.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sparescope::net {

// What the manager works with; all of them must outlive it.
struct DownloadServices {
  platform::HttpClient& http;
  // Delivers the notifications to the receivers attached to the requester's node.
  platform::MessageBus& bus;
  // Finds the requester's node again at delivery time.
  platform::Scene& scene;
  // Runs the delayed "HideSpinner".
  platform::Invoker& invoker;
  // Its Now() gives the millisecond ticks of the "Download took" log line.
  const platform::Clock& clock;
};

// The settings a screen gives its manager when it is designed.
struct DownloadSettings {
  // Empty the cache when the first manager of the program run is made.
  bool clearCacheOnStart = true;
  // The busy indicator; with none, every spinner step is skipped (and no "DownloadsCompleted"
  // is sent).
  Spinner* spinner = nullptr;
  // Seconds between the queue running empty and the spinner being hidden.
  float spinnerDelay = 0.5f;
  // A cache hit is read from the file at once instead of through a "file:///" request.
  bool directFile = false;
  // Optional progress bars: the whole queued batch and the transfer in flight.
  ProgressBar* total = nullptr;
  ProgressBar* actual = nullptr;
  // Receives "DownloadsCompleted" (no argument, a missing handler is fine) when the spinner
  // is hidden; 0 for none.
  platform::NodeId messageReceiver = 0;
};

class DownloadManagerEx {
 public:
  // The cache bound for the whole process, in bytes.
  static constexpr std::int64_t MAX_BYTES = std::int64_t{500} * 1048576;

  // Makes the cache folder if missing, lists the files in it (oldest first) and, when
  // clearCacheOnStart is set and the cache was not yet emptied in this run, empties it. Reads
  // the body limits from the settings store.
  explicit DownloadManagerEx(DownloadServices services, DownloadSettings settings = {});
  // Abandons the transfer in flight; pending notifications are never sent.
  ~DownloadManagerEx();
  DownloadManagerEx(const DownloadManagerEx&) = delete;
  DownloadManagerEx& operator=(const DownloadManagerEx&) = delete;

  DownloadSettings& Settings() { return settings; }
  // The body limits of the downloads started from now on.
  BodyLimits& Limits() { return limits; }

  // Queues a GET of fileName; method is called on sender's receivers with the WebData. With
  // useCache a cached copy of the same address is used instead of the network. kind sets the
  // body limit. Shows the spinner at once.
  void DownloadFile(const platform::Node* sender, std::string method, std::string fileName,
                    bool useCache, FileKind kind = FileKind::Description);
  // Queues a POST of form (fields in order, names may repeat) to fileName; never cached. The
  // answer takes the description limit.
  void DownloadFile(const platform::Node* sender, std::string method, std::string fileName,
                    platform::FormFields form);
  // Abandons the transfer in flight (its notification never comes), empties the queue,
  // resets the progress bars and hides the spinner spinnerDelay seconds later unless new
  // downloads are queued by then. Safe to call from a notification handler.
  void StopDownload();
  // Deletes every listed cache file, oldest first, and empties the list.
  void ClearCache();
  // Deletes the oldest cache files until the listed total is at most MAX_BYTES.
  void ClearCachedFiles();
  // Deletes every file directly inside folderName; sub-folders and their contents stay.
  // Failures are logged; the remaining files are still deleted.
  static void ClearFolder(const std::filesystem::path& folderName);
  // Queued downloads, the one being delivered included (a handler that sees 1 handles the
  // last one).
  int GetRemainingFiles() const { return static_cast<int>(filesToDownload.size()); }

  // The per-frame driver: starts the head download when idle, or delivers it once finished.
  void Update();

  // Sets both progress bars (those that are set) to empty.
  void ResetProgress();

  bool IsDownloading() const { return isDownloading; }
  // Transfers started so far (cache reads included); a caller that sees it grow within a
  // frame can drive the client again, so a short transfer ends in that frame.
  std::uint64_t TransfersStarted() const { return transfersStarted; }
  const std::string& CacheFolder() const { return cacheFolder; }
  const std::vector<CachedFile>& CachedFiles() const { return cachedFiles; }
  std::int64_t TotalBytesInCache() const { return totalBytesInCache; }

  // The folder of the downloaded-image cache below the data folder: absolute, with "/"
  // separators.
  static std::string DefaultCacheFolder();
  // The offline catalogue's default folder below the user's documents folder: absolute, with
  // "/" separators (the catalogue start-up makes it its offline folder on desktops).
  static std::string DefaultOfflinePath();

 private:
  void Enqueue(DownloadInfoEx info);
  void ShowSpinner();
  void HideSpinner();
  void ScheduleHideSpinner();
  void StartHead();
  void StartTransfer(const std::string& uri, const DownloadInfoEx& head);
  void Deliver();
  void FinishHead(const DownloadInfoEx& entry, std::uint64_t stopsBefore);
  void Notify(const DownloadInfoEx& head, WebData data, platform::Delivery delivery);
  void StoreInCache(const std::string& url, std::span<const std::uint8_t> body);
  void ListCache();
  void UpdateProgress();

  DownloadServices services;
  DownloadSettings settings;
  BodyLimits limits;
  platform::Receiver receiver;

  std::deque<DownloadInfoEx> filesToDownload;
  std::vector<CachedFile> cachedFiles;
  bool isDownloading = false;
  std::shared_ptr<platform::HttpTransfer> current;
  // The transfer in flight reads the cache; a failure then goes to the network instead.
  bool currentFromCache = false;
  std::int64_t totalBytesInCache = 0;
  std::string cacheFolder;
  std::int64_t tc = 0;
  // Counts StopDownload calls, so delivery can tell that a handler emptied the queue.
  std::uint64_t stops = 0;
  std::uint64_t transfersStarted = 0;
  // Downloads delivered since the queue was last empty, for the "total" bar.
  int delivered = 0;
  // Lets delivery notice that a handler destroyed the manager (a screen switch).
  std::shared_ptr<int> alive = std::make_shared<int>(0);
};

}  // namespace sparescope::net
