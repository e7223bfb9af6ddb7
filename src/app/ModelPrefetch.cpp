/*
 * Loads one local file on a worker thread and hands its bytes, then its decompressed form, to the
 * main thread, each at most once. The constructor starts Load, and the first take blocks in Wait
 * until the worker's result is moved into the object. PrefetchedHttp takes the bytes in Start but
 * completes the transfer only in the next Poll. Whatever the worker could not supply comes back as
 * std::nullopt, and a GET then goes to the inner client.
 */
#include "app/ModelPrefetch.h"

#include "platform/fs/Fs.h"
#include "platform/gzip/Gzip.h"
#include "platform/http/FileUrl.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

namespace sparescope::app {

namespace {

// The download manager sends spaces of a file name as %20.
std::string SpacesEncoded(const std::string& url) {
  // An already encoded URL passes unchanged, so "a b" and "a%20b" both give "a%20b" and compare
  // equal in PrefetchedHttp::Start.
  std::string encoded;
  for (const char c : url) {
    if (c == ' ') {
      encoded += "%20";
    } else {
      encoded += c;
    }
  }
  return encoded;
}

std::array<std::uint8_t, 8> Trailer(std::span<const std::uint8_t> gz) {
  // Input under eight bytes gives all zeros, as the subtraction below would reach before its
  // start; of 20 bytes, bytes 12 to 19 are copied.
  std::array<std::uint8_t, 8> trailer{};
  if (gz.size() >= trailer.size()) {
    std::copy(gz.end() - static_cast<std::ptrdiff_t>(trailer.size()), gz.end(), trailer.begin());
  }
  return trailer;
}

}  // namespace

ModelPrefetch::ModelPrefetch(std::string fileUrl, std::uint64_t maxBytes)
    : url(SpacesEncoded(fileUrl)) {
  if (!platform::IsFileUrl(fileUrl)) {
    return;
  }
  std::optional<std::filesystem::path> path = platform::FileUrlToPath(url, nullptr);
  if (!path) {
    return;
  }
  pending = std::async(std::launch::async, &ModelPrefetch::Load, std::move(*path), maxBytes);
}

ModelPrefetch::~ModelPrefetch() {
  // Once Wait has called get() the future is no longer valid, and waiting on it would be
  // undefined.
  if (pending.valid()) {
    pending.wait();
  }
}

ModelPrefetch::Result ModelPrefetch::Load(std::filesystem::path path, std::uint64_t maxBytes) {
  Result result;
  std::error_code sizeError;
  const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
  if (!sizeError && size > maxBytes) {
    return result;  // refused by the usual read too: no model file is larger than its model
  }
  try {
    result.file = platform::Fs::ReadAllBytes(path);
  } catch (const std::exception&) {
    return result;  // the usual read reports it
  }
  // Kept apart from the bytes, because TakeFile may move them out before TakeDecompressed
  // compares.
  result.fileSize = result.file->size();
  result.trailer = Trailer(*result.file);
  if (!platform::Gzip::IsGzip(*result.file)) {
    return result;
  }
  try {
    result.decompressed = platform::Gzip::Decompress(*result.file, maxBytes);
  } catch (const std::exception&) {
    return result;  // the usual decompression reports it
  }
  result.records = formats::QVLT_bin::ReadRecordsAhead(*result.decompressed);
  return result;
}

ModelPrefetch::Result& ModelPrefetch::Wait() {
  if (!result) {
    // get() may be called only once, so its value is stored; with no worker started, an empty
    // Result makes both takes return std::nullopt.
    result = pending.valid() ? pending.get() : Result{};
  }
  return *result;
}

std::optional<std::vector<std::uint8_t>> ModelPrefetch::TakeFile() {
  return std::exchange(Wait().file, std::nullopt);
}

std::optional<formats::QVLT_bin::Decompressed> ModelPrefetch::TakeDecompressed(
    std::span<const std::uint8_t> gz, std::uint64_t maxBytes) {
  Result& loaded = Wait();
  // The match is by length and last eight bytes, not byte by byte. A refusal leaves the result in
  // place for a later call.
  if (!loaded.decompressed || loaded.decompressed->size() > maxBytes ||
      gz.size() != loaded.fileSize || Trailer(gz) != loaded.trailer) {
    return std::nullopt;
  }
  formats::QVLT_bin::Decompressed taken{std::move(*loaded.decompressed), std::move(loaded.records)};
  // A moved-from optional still holds a value, so without the reset a second call could hand out
  // an emptied buffer.
  loaded.decompressed.reset();
  loaded.records.reset();
  return taken;
}

PrefetchedHttp::PrefetchedHttp(platform::HttpClient& inner, ModelPrefetch& prefetch)
    : inner(inner), prefetch(prefetch) {}

std::shared_ptr<platform::HttpTransfer> PrefetchedHttp::Start(platform::HttpRequest request) {
  if (request.method == platform::HttpMethod::Get && SpacesEncoded(request.url) == prefetch.Url() &&
      request.headers.empty()) {
    if (std::optional<std::vector<std::uint8_t>> file = prefetch.TakeFile()) {
      auto transfer = std::make_shared<platform::HttpTransfer>(std::move(request));
      answers.push_back({transfer, std::move(*file)});
      return transfer;
    }
  }
  return inner.Start(std::move(request));
}

void PrefetchedHttp::Poll() {
  inner.Poll();
  for (Answer& answer : answers) {
    platform::HttpTransfer& transfer = *answer.transfer;
    // A count of one means that only this list still holds the transfer.
    if (transfer.IsAborted() || answer.transfer.use_count() == 1) {
      continue;  // abandoned: never updated again
    }
    const std::uint64_t size = answer.body.size();
    SetProgress(transfer, size, size);
    SetBody(transfer, std::move(answer.body));
    Finish(transfer, 0, {}, {});
  }
  answers.clear();
}

std::size_t PrefetchedHttp::RunningCount() const {
  // Answers not yet delivered count as running until Poll clears them.
  return inner.RunningCount() + answers.size();
}

}  // namespace sparescope::app
