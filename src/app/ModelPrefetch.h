#pragma once
// The model file of a local model (a file:/// data folder), read, decompressed and read into
// its records on a worker thread from the moment the view command starts, while the window,
// the GL context and the screen are made; the scene is still built from the records on the
// main thread.
//
// ModelPrefetch runs the worker. PrefetchedHttp stands in front of the program's HTTP client:
// the GET of the prefetched file is answered with the bytes the worker read (waiting for the
// worker if it is still busy, as a local read is delivered in the frame it is asked in), every
// other request goes on to the client. Hand TakeDecompressed to QVLT_bin::decompressedSource
// and the model's decompression takes the worker's buffer and records instead of
// decompressing and reading again; it does so only for the very bytes the worker read, so a
// file that changed in between, a read or a decompression that failed, or a smaller size
// bound take the usual path with its messages.
//
// The worker owns its result until it ends; everything else runs on the main thread.

#include "formats/QVLT_bin.h"
#include "platform/http/HttpClient.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sparescope::app {

class ModelPrefetch {
 public:
  // Starts reading the file at fileUrl (decompressed to at most maxBytes). A URL that is not
  // a file:/// URL starts nothing.
  ModelPrefetch(std::string fileUrl, std::uint64_t maxBytes);
  // Waits for the worker.
  ~ModelPrefetch();
  ModelPrefetch(const ModelPrefetch&) = delete;
  ModelPrefetch& operator=(const ModelPrefetch&) = delete;

  // The URL a GET must name to be answered from the prefetch.
  const std::string& Url() const { return url; }
  // The file's bytes, once, for a GET of Url(); std::nullopt when there is no prefetch, it
  // was taken or the file could not be read. Waits for the worker.
  std::optional<std::vector<std::uint8_t>> TakeFile();
  // The decompressed buffer with its records, once, when gz is the file the worker read and
  // it decompressed within maxBytes; std::nullopt otherwise. Waits for the worker.
  std::optional<formats::QVLT_bin::Decompressed> TakeDecompressed(std::span<const std::uint8_t> gz,
                                                                  std::uint64_t maxBytes);

 private:
  struct Result {
    std::optional<std::vector<std::uint8_t>> file;
    std::optional<std::vector<std::uint8_t>> decompressed;
    std::optional<formats::QVLT_bin::RecordsAhead> records;
    std::size_t fileSize = 0;
    std::array<std::uint8_t, 8> trailer{};  // the gzip member's CRC-32 and size
  };
  static Result Load(std::filesystem::path path, std::uint64_t maxBytes);
  Result& Wait();

  std::string url;
  std::future<Result> pending;
  std::optional<Result> result;
};

class PrefetchedHttp final : public platform::HttpClient {
 public:
  // Both must outlive this.
  PrefetchedHttp(platform::HttpClient& inner, ModelPrefetch& prefetch);

  std::shared_ptr<platform::HttpTransfer> Start(platform::HttpRequest request) override;
  void Poll() override;
  std::size_t RunningCount() const override;

 private:
  struct Answer {
    std::shared_ptr<platform::HttpTransfer> transfer;
    std::vector<std::uint8_t> body;
  };

  platform::HttpClient& inner;
  ModelPrefetch& prefetch;
  std::vector<Answer> answers;
};

}  // namespace sparescope::app
