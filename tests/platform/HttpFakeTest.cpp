/*
 * Pins down how the fake HTTP client hands scripted results to a transfer. Starting a request
 * returns a shared transfer, a script call such as Complete or Progress stores what should happen
 * to it, and the next Poll makes that visible. A response can also be registered for a URL
 * beforehand, which answers a matching request without a script call.
 */
#include "platform/http/FakeHttp.h"

#include <gtest/gtest.h>

namespace sparescope::platform {
namespace {

TEST(HttpFake, DeliversWhatTheTestScriptedAtTheNextPoll) {
  FakeHttp http;
  auto first = http.Get("http://127.0.0.1/a.xml");
  auto second = http.Post("http://127.0.0.1/order.php", {{"number[]", "1"}, {"number[]", "2"}});
  auto third = http.Get("http://127.0.0.1/c.png");
  ASSERT_EQ(http.Started().size(), 3u);
  // Started lists the transfers in start order, so index 1 is the POST. Both fields named number[]
  // must survive, in their order.
  EXPECT_EQ(http.Started()[1]->Request().form, (FormFields{{"number[]", "1"}, {"number[]", "2"}}));
  EXPECT_EQ(http.Pending().size(), 3u);
  EXPECT_EQ(http.RunningCount(), 3u);

  // Out of order: the second one ends first, the third one only shows progress.
  http.Complete(second, FakeResponse::HttpError(503, "busy"));
  http.Progress(third, 10, 40);
  // Scripting the answer took the second transfer out of Pending, so three became two, but its own
  // state stays untouched until Poll.
  EXPECT_FALSE(second->IsDone());
  EXPECT_EQ(third->BytesReceived(), 0u);
  EXPECT_EQ(http.Pending().size(), 2u);

  http.Poll();
  EXPECT_FALSE(first->IsDone());
  ASSERT_TRUE(second->IsDone());
  EXPECT_EQ(second->StatusCode(), 503);
  EXPECT_TRUE(second->IsHttpError());
  EXPECT_FALSE(second->IsNetworkError());
  // The error text is built from the status, while the body stays readable beside it.
  EXPECT_EQ(second->Error(), "HTTP 503");
  EXPECT_EQ(second->Text(), "busy");
  EXPECT_FALSE(third->IsDone());
  EXPECT_EQ(third->BytesReceived(), 10u);
  EXPECT_EQ(third->BytesTotal(), 40u);

  FakeResponse moved = FakeResponse::Ok("<root/>");
  moved.effectiveUrl = "http://127.0.0.1/moved/a.xml";
  http.Complete(first, moved);
  http.Complete(third, FakeResponse::NetworkError("connection reset"));
  http.Poll();
  ASSERT_TRUE(first->Succeeded());
  EXPECT_EQ(first->StatusCode(), 200);
  EXPECT_EQ(first->Text(), "<root/>");
  EXPECT_EQ(first->Error(), "");
  // No progress was scripted for this transfer; the count comes from the body, and "<root/>" is 7
  // bytes.
  EXPECT_EQ(first->BytesReceived(), 7u);
  EXPECT_EQ(first->Url(), "http://127.0.0.1/a.xml");
  EXPECT_EQ(first->EffectiveUrl(), "http://127.0.0.1/moved/a.xml");
  ASSERT_TRUE(third->IsDone());
  EXPECT_TRUE(third->IsNetworkError());
  EXPECT_FALSE(third->IsHttpError());
  EXPECT_EQ(third->Error(), "connection reset");
  EXPECT_TRUE(third->Body().empty());
  EXPECT_EQ(http.RunningCount(), 0u);
  EXPECT_EQ(http.PollCount(), 2u);

  // A finished transfer never changes again.
  http.Complete(first, FakeResponse::HttpError(500));
  http.Poll();
  EXPECT_TRUE(first->Succeeded());
  EXPECT_EQ(first->Text(), "<root/>");
}

TEST(HttpFake, AbortedTransfersIgnoreTheScriptAndRoutesAnswerByUrl) {
  FakeHttp http;
  http.Respond("http://127.0.0.1/GetOnlineData", FakeResponse::Ok("[]"));
  auto aborted = http.Get("http://127.0.0.1/slow.gz");
  auto routed = http.Get("http://127.0.0.1/GetOnlineData");
  auto unrouted = http.Get("http://127.0.0.1/GetOnlineData?x=1");
  auto refused = http.Post("file:///tmp/a.txt", {{"a", "b"}});
  // Still waiting for a script are the first and the unrouted transfer. The route matches the
  // whole URL, so the added "?x=1" misses it.
  EXPECT_EQ(http.Pending().size(), 2u);

  // The answer is scripted before the abort, so the next Poll has a result at hand and must drop
  // it.
  http.Complete(aborted, FakeResponse::Ok("late"));
  aborted->Abort();
  http.Poll();
  EXPECT_TRUE(aborted->IsAborted());
  EXPECT_FALSE(aborted->IsDone());
  EXPECT_TRUE(aborted->Body().empty());
  ASSERT_TRUE(routed->IsDone());
  EXPECT_EQ(routed->Text(), "[]");
  EXPECT_FALSE(unrouted->IsDone());
  ASSERT_TRUE(refused->IsDone());
  EXPECT_TRUE(refused->IsNetworkError());
  EXPECT_EQ(refused->Error(), "cannot POST to a file URL");
  EXPECT_EQ(http.Pending(), std::vector<std::shared_ptr<HttpTransfer>>{unrouted});

  // Abort after the end changes nothing.
  routed->Abort();
  EXPECT_FALSE(routed->IsAborted());
}

}  // namespace
}  // namespace sparescope::platform
