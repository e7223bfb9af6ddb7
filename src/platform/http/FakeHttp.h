#pragma once
// A scripted HttpClient for tests of the code above it: the test decides when each request
// ends and with what. As with the real client, nothing a test scripts becomes visible before
// the next Poll(). Requests that CheckRequest() refuses end as network errors, as they do in
// CurlHttp, and so does a body over the request's maxBodyBytes. The fake keeps every transfer it
// started, so dropping one does not abandon it: call Abort().

#include "platform/http/HttpClient.h"

#include <map>

namespace sparescope::platform {

struct FakeResponse {
  long status = 200;
  std::string body;
  // For an HTTP error (status >= 400); empty: "HTTP <status>".
  std::string statusText;
  // Non-empty: the transfer ends as a network error with this text.
  std::string networkError;
  // Empty: the requested URL.
  std::string effectiveUrl;

  static FakeResponse Ok(std::string body);
  static FakeResponse HttpError(long status, std::string body = {});
  static FakeResponse NetworkError(std::string error);
};

class FakeHttp final : public HttpClient {
 public:
  std::shared_ptr<HttpTransfer> Start(HttpRequest request) override;
  // Publishes what was scripted since the last Poll(), in the order it was scripted.
  void Poll() override;
  std::size_t RunningCount() const override;

  // Every transfer started, oldest first, aborted ones included.
  const std::vector<std::shared_ptr<HttpTransfer>>& Started() const { return started; }
  // Transfers started and not yet done, scripted to end or aborted, oldest first.
  std::vector<std::shared_ptr<HttpTransfer>> Pending() const;
  std::size_t PollCount() const { return pollCount; }

  // Ends the transfer with the response at the next Poll(). Ignored when the transfer is done
  // or aborted by then.
  void Complete(const std::shared_ptr<HttpTransfer>& transfer, FakeResponse response);
  // Shows this progress at the next Poll().
  void Progress(const std::shared_ptr<HttpTransfer>& transfer, std::uint64_t received,
                std::optional<std::uint64_t> total);
  // Every later request of exactly this URL ends with the response at the first Poll() after
  // it was started.
  void Respond(std::string url, FakeResponse response);

 private:
  struct Step {
    std::shared_ptr<HttpTransfer> transfer;
    std::optional<FakeResponse> response;
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;
  };

  bool Scripted(const HttpTransfer& transfer) const;

  std::vector<std::shared_ptr<HttpTransfer>> started;
  std::vector<Step> steps;
  std::map<std::string, FakeResponse> routes;
  std::size_t pollCount = 0;
};

}  // namespace sparescope::platform
