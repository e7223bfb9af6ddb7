/*
 * Holds what HTTP clients share whatever carries out the transfer: form encoding, the request
 * check, and the steps that publish a transfer's state. Get() and Post() only build a request and
 * pass it to the virtual Start(). An implementation then reports through the protected setters and
 * closes with Finish(), which decides between success, HTTP error and network error.
 */
#include "platform/http/HttpClient.h"

#include "platform/http/FileUrl.h"
#include "platform/log/Log.h"
#include "platform/text/PercentEncoding.h"

namespace sparescope::platform {

namespace {

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

std::string EncodeForm(const FormFields& form) {
  std::string out;
  for (const auto& [name, value] : form) {
    // After the first field out holds at least "=", so even an empty name and value get their
    // separator: ("a b", "1"), ("a b", "2") gives "a+b=1&a+b=2".
    if (!out.empty()) {
      out.push_back('&');
    }
    AppendPercentEncoded(out, name, "*-._", true);
    out.push_back('=');
    AppendPercentEncoded(out, value, "*-._", true);
  }
  return out;
}

std::string BodyTooLargeError(std::string_view url, std::uint64_t maxBytes) {
  return "response larger than the limit of " + std::to_string(maxBytes) +
         " bytes: " + Log::StripQuery(url);
}

std::optional<std::string> CheckRequest(const HttpRequest& request) {
  if (request.url.empty()) {
    return "no URL given";
  }
  if (request.method == HttpMethod::Get && !request.form.empty()) {
    return "a GET request carries no form fields";
  }
  if (request.method == HttpMethod::Post && IsFileUrl(request.url)) {
    return "cannot POST to a file URL";
  }
  for (const auto& [name, value] : request.headers) {
    // A line break would let a value start a header of its own, and a colon would end the name
    // early.
    if (name.empty() || HasLineBreak(name) || HasLineBreak(value) ||
        name.find(':') != std::string::npos) {
      return "invalid request header";
    }
  }
  return std::nullopt;
}

// The parameter has been moved from by the time effectiveUrl is set, hence this->request; it
// relies on request being declared before effectiveUrl.
HttpTransfer::HttpTransfer(HttpRequest request)
    : request(std::move(request)), effectiveUrl(this->request.url) {}

// Only sets a flag; the client has to look at it in Poll() and stop the work.
void HttpTransfer::Abort() {
  if (!done) {
    aborted = true;
  }
}

std::shared_ptr<HttpTransfer> HttpClient::Get(std::string url, HttpHeaders headers) {
  return Start(HttpRequest{HttpMethod::Get, std::move(url), {}, std::move(headers)});
}

std::shared_ptr<HttpTransfer> HttpClient::Post(std::string url, FormFields form,
                                               HttpHeaders headers) {
  return Start(HttpRequest{HttpMethod::Post, std::move(url), std::move(form), std::move(headers)});
}

void HttpClient::SetProgress(HttpTransfer& transfer, std::uint64_t received,
                             std::optional<std::uint64_t> total) {
  transfer.bytesReceived = received;
  transfer.bytesTotal = total;
}

void HttpClient::SetBody(HttpTransfer& transfer, std::vector<std::uint8_t> body) {
  transfer.body = std::move(body);
}

void HttpClient::SetEffectiveUrl(HttpTransfer& transfer, std::string url) {
  transfer.effectiveUrl = std::move(url);
}

// Call SetBody() first: without a network error the received count is taken from the body's size
// here. After a network error the last SetProgress() values stay.
void HttpClient::Finish(HttpTransfer& transfer, long status, std::string statusText,
                        std::string networkError) {
  transfer.done = true;
  transfer.statusCode = status;
  if (!networkError.empty()) {
    // Part of a body is no body; the progress shows how far it came.
    transfer.body.clear();
    transfer.networkError = true;
    transfer.error = std::move(networkError);
    return;
  }
  transfer.bytesReceived = transfer.body.size();
  // The body is kept for an HTTP error. With no status text, 404 gives "HTTP 404".
  if (status >= 400) {
    transfer.httpError = true;
    transfer.error = statusText.empty() ? "HTTP " + std::to_string(status) : std::move(statusText);
  }
}

}  // namespace sparescope::platform
