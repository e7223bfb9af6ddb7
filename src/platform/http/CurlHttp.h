#pragma once
// The HTTP client on libcurl's multi interface (HTTP and HTTPS only; redirects to other
// schemes are refused), with "file:" URLs read on a worker thread instead of through curl.
// Use it from one thread: Start() and Poll() on the frame loop's thread.

#include "platform/http/HttpClient.h"

#include <memory>

namespace sparescope::platform {

class CurlHttp final : public HttpClient {
 public:
  // The connect time-out must be at least one second, the rate window above zero.
  explicit CurlHttp(HttpOptions options = {});
  // Stops every running transfer; they are left aborted.
  ~CurlHttp() override;
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;

  std::shared_ptr<HttpTransfer> Start(HttpRequest request) override;
  // Runs curl_multi_perform once and collects what ended; never waits on a socket or on the
  // file worker.
  void Poll() override;
  std::size_t RunningCount() const override;

  const HttpOptions& Options() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace sparescope::platform
