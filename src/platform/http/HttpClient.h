#pragma once
// HTTP GET and POST with form fields, and "file:///" URLs, driven by Poll() once per frame.
// A transfer's state changes only inside its client's Poll(), on the caller's thread, so code
// that reads a transfer never sees it change under its hands. Safe for untrusted servers:
// bodies are bounded by HttpOptions::maxBodyBytes and each request's own bound, and a slow
// transfer ends by the rate and time rules of HttpOptions.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sparescope::platform {

enum class HttpMethod { Get, Post };

// One name/value pair; a form keeps its fields in order and may repeat a name ("number[]").
using FormField = std::pair<std::string, std::string>;
using FormFields = std::vector<FormField>;
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  // Sent as an application/x-www-form-urlencoded body by a POST; must be empty for a GET.
  FormFields form;
  // Extra request headers ("Accept", "application/json"); names and values must not hold
  // line breaks (such a request ends as an error without being sent).
  HttpHeaders headers;
  // The largest body this request accepts, when smaller than HttpOptions::maxBodyBytes.
  std::optional<std::uint64_t> maxBodyBytes = std::nullopt;
};

struct HttpOptions {
  // No connection (including the TLS handshake) within this time ends the transfer.
  std::chrono::seconds connectTimeout{15};
  // A transfer that moves fewer than minBytesPerSecond × rateWindow bytes (headers and body)
  // in a window of rateWindow (windows follow one another from its start) ends as a network
  // error; 0 bytes per second turns the rule off. Judged at each Poll(), so the end comes at
  // the first Poll() after the window.
  std::uint64_t minBytesPerSecond = 1024;
  std::chrono::milliseconds rateWindow{30'000};
  // A transfer still running after timeBase plus timePerMegabyte for each started MiB
  // (1,048,576 bytes) of its body (the Content-Length, else what has arrived so far) ends as
  // a network error.
  std::chrono::milliseconds timeBase{120'000};
  std::chrono::milliseconds timePerMegabyte{30'000};
  long maxRedirects = 5;
  // A larger body ends the transfer as an error instead of exhausting memory: refused by its
  // Content-Length before a body byte is read, or as soon as more arrives. A request's own
  // maxBodyBytes lowers it.
  std::uint64_t maxBodyBytes = std::uint64_t{1} << 31;
  // Empty: "Sparescope/<version>".
  std::string userAgent;
  // A PEM file of the CA certificates to trust instead of the system's bundle; empty: the
  // system's bundle.
  std::string caFile;
};

// The application/x-www-form-urlencoded form of the fields, in their order: letters, digits
// and "*-._" stay, a space becomes "+", every other byte becomes "%XX" (upper-case hex).
std::string EncodeForm(const FormFields& form);

class HttpClient;

// One request on its way. Obtained from HttpClient::Start(); read it after Poll().
class HttpTransfer {
 public:
  explicit HttpTransfer(HttpRequest request);

  const HttpRequest& Request() const { return request; }
  // The URL as requested.
  const std::string& Url() const { return request.url; }
  // The URL of the last response after redirects (the requested URL until one is known).
  const std::string& EffectiveUrl() const { return effectiveUrl; }

  // True once the transfer has ended, successfully or not; nothing changes afterwards.
  bool IsDone() const { return done; }
  // The HTTP status code of the final response; 0 when there was none (or for a file).
  long StatusCode() const { return statusCode; }
  // The response body (the file's bytes), set when the transfer ends; empty before. An HTTP
  // error keeps the body the server sent with it; a network error leaves it empty.
  const std::vector<std::uint8_t>& Body() const { return body; }
  // The body as text (bytes taken as UTF-8, unchanged): a view of Body().
  std::string_view Text() const {
    return {reinterpret_cast<const char*>(body.data()), body.size()};
  }
  // Moves the body out, so its one buffer goes on to its reader; Body() is empty afterwards.
  std::vector<std::uint8_t> TakeBody() { return std::exchange(body, {}); }
  // The largest body this transfer accepts: the request's bound or the client's.
  std::uint64_t MaxBodyBytes(std::uint64_t clientBound) const {
    return request.maxBodyBytes ? std::min(*request.maxBodyBytes, clientBound) : clientBound;
  }
  // Empty on success; otherwise what went wrong, for the log or the user.
  const std::string& Error() const { return error; }
  // The server answered with a status of 400 or above.
  bool IsHttpError() const { return httpError; }
  // The request could not be carried out: no connection, no such host or file, a time-out,
  // a broken or over-long transfer.
  bool IsNetworkError() const { return networkError; }
  bool Succeeded() const { return done && !httpError && !networkError; }

  std::uint64_t BytesReceived() const { return bytesReceived; }
  // The expected body size, when the server (or the file system) told it.
  std::optional<std::uint64_t> BytesTotal() const { return bytesTotal; }

  // Abandons the transfer: it is stopped at the next Poll() and never updated again
  // (IsDone() stays false). Does nothing to a transfer that is already done.
  void Abort();
  bool IsAborted() const { return aborted; }

 private:
  friend class HttpClient;

  HttpRequest request;
  std::string effectiveUrl;
  bool done = false;
  bool aborted = false;
  long statusCode = 0;
  std::vector<std::uint8_t> body;
  std::string error;
  bool httpError = false;
  bool networkError = false;
  std::uint64_t bytesReceived = 0;
  std::optional<std::uint64_t> bytesTotal;
};

// The interface the rest of the program talks to; CurlHttp is the real one, FakeHttp the
// scripted one for tests.
class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Starts a request; the transfer is updated by later calls of Poll(). Never blocks, never
  // throws for a bad request: that transfer ends as an error at the next Poll().
  virtual std::shared_ptr<HttpTransfer> Start(HttpRequest request) = 0;
  // Drives every running transfer a step; call it once per frame. It may wait up to 2 ms in
  // all, for answers already arriving and for local file reads that end within that time
  // (those are delivered in the same call); it never waits longer for a slow server or file.
  // A transfer that nobody holds any more is abandoned here.
  virtual void Poll() = 0;
  // The number of transfers started and neither done nor abandoned.
  virtual std::size_t RunningCount() const = 0;

  std::shared_ptr<HttpTransfer> Get(std::string url, HttpHeaders headers = {});
  std::shared_ptr<HttpTransfer> Post(std::string url, FormFields form, HttpHeaders headers = {});

 protected:
  // What implementations use to publish state; call these only from Poll().
  static void SetBody(HttpTransfer& transfer, std::vector<std::uint8_t> body);
  static void SetProgress(HttpTransfer& transfer, std::uint64_t received,
                          std::optional<std::uint64_t> total);
  static void SetEffectiveUrl(HttpTransfer& transfer, std::string url);
  // Ends the transfer: a non-empty networkError makes a network error (and drops the body);
  // otherwise a status of 400 or more makes an HTTP error whose text is statusText (or
  // "HTTP <status>" when that is empty).
  static void Finish(HttpTransfer& transfer, long status, std::string statusText,
                     std::string networkError);
};

// The error of a body larger than maxBytes: "response larger than the limit of <maxBytes>
// bytes: <url without its query>".
std::string BodyTooLargeError(std::string_view url, std::uint64_t maxBytes);

// Why a request cannot be sent (no URL, a form on a GET, a POST to a file, a line break in
// a header), or std::nullopt when it can.
std::optional<std::string> CheckRequest(const HttpRequest& request);

}  // namespace sparescope::platform
