/*
 * Plays scripted answers to HTTP requests without any network. Start() records each transfer and
 * queues an answer at once if the request is invalid or its URL has a route; otherwise the
 * transfer stays pending until Complete() is called for it. Complete() and Progress() only queue
 * steps, and Poll() applies them in order, so a transfer's result changes only there.
 */
#include "platform/http/FakeHttp.h"

#include "platform/log/Assert.h"

#include <algorithm>
#include <limits>

namespace sparescope::platform {

FakeResponse FakeResponse::Ok(std::string body) {
  FakeResponse response;
  response.body = std::move(body);
  return response;
}

FakeResponse FakeResponse::HttpError(long status, std::string body) {
  FakeResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

FakeResponse FakeResponse::NetworkError(std::string error) {
  FakeResponse response;
  response.status = 0;
  response.networkError = std::move(error);
  return response;
}

std::shared_ptr<HttpTransfer> FakeHttp::Start(HttpRequest request) {
  auto transfer = std::make_shared<HttpTransfer>(std::move(request));
  started.push_back(transfer);
  // Checked before the routes, so an invalid request fails even when its URL has an answer.
  if (auto problem = CheckRequest(transfer->Request())) {
    Complete(transfer, FakeResponse::NetworkError(*problem));
  } else if (auto route = routes.find(transfer->Url()); route != routes.end()) {
    // Passes a copy, so one route can answer any number of requests.
    Complete(transfer, route->second);
  }
  return transfer;
}

void FakeHttp::Poll() {
  ++pollCount;
  std::vector<Step> due;
  // Emptying the queue first means that a step added while these are played waits for the next
  // Poll().
  due.swap(steps);
  for (Step& step : due) {
    HttpTransfer& transfer = *step.transfer;
    // The first answer wins: a second one queued for the same transfer is dropped, as is any step
    // after an abort.
    if (transfer.IsDone() || transfer.IsAborted()) {
      continue;
    }
    if (!step.response) {
      SetProgress(transfer, step.received, step.total);
      continue;
    }
    FakeResponse& response = *step.response;
    // A body over the request's bound ends as the real client ends it.
    const std::uint64_t bound = transfer.MaxBodyBytes(std::numeric_limits<std::uint64_t>::max());
    // A scripted network error is kept rather than replaced by the size error.
    if (response.networkError.empty() && response.body.size() > bound) {
      response.networkError = BodyTooLargeError(transfer.Url(), bound);
    }
    if (!response.effectiveUrl.empty()) {
      SetEffectiveUrl(transfer, response.effectiveUrl);
    }
    SetBody(transfer, std::vector<std::uint8_t>(response.body.begin(), response.body.end()));
    SetProgress(transfer, response.body.size(), response.body.size());
    Finish(transfer, response.status, std::move(response.statusText),
           std::move(response.networkError));
  }
}

// Only a queued answer counts. A transfer with nothing but progress steps is still pending.
bool FakeHttp::Scripted(const HttpTransfer& transfer) const {
  return std::any_of(steps.begin(), steps.end(), [&](const Step& step) {
    return step.transfer.get() == &transfer && step.response.has_value();
  });
}

std::size_t FakeHttp::RunningCount() const {
  return static_cast<std::size_t>(std::count_if(
      started.begin(), started.end(),
      [](const std::shared_ptr<HttpTransfer>& t) { return !t->IsDone() && !t->IsAborted(); }));
}

// Transfers that still need an answer, in the order they were started.
std::vector<std::shared_ptr<HttpTransfer>> FakeHttp::Pending() const {
  std::vector<std::shared_ptr<HttpTransfer>> pending;
  for (const auto& transfer : started) {
    if (!transfer->IsDone() && !transfer->IsAborted() && !Scripted(*transfer)) {
      pending.push_back(transfer);
    }
  }
  return pending;
}

void FakeHttp::Complete(const std::shared_ptr<HttpTransfer>& transfer, FakeResponse response) {
  SPARESCOPE_ASSERT(transfer != nullptr, "FakeHttp::Complete(): transfer is null");
  // A step with a response ends the transfer; one without, as Progress() queues, only reports
  // bytes.
  steps.push_back({transfer, std::move(response), 0, std::nullopt});
}

void FakeHttp::Progress(const std::shared_ptr<HttpTransfer>& transfer, std::uint64_t received,
                        std::optional<std::uint64_t> total) {
  SPARESCOPE_ASSERT(transfer != nullptr, "FakeHttp::Progress(): transfer is null");
  steps.push_back({transfer, std::nullopt, received, total});
}

void FakeHttp::Respond(std::string url, FakeResponse response) {
  // Replaces an earlier route for the same URL. It affects later Start() calls only, since answers
  // already queued are copies.
  routes.insert_or_assign(std::move(url), std::move(response));
}

}  // namespace sparescope::platform
