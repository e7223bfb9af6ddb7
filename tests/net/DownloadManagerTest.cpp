// Queue order, stopping, errors, spinner and progress, against the scripted HTTP client.

#include "NetFixture.h"

#include "platform/http/FakeHttp.h"

#include <gtest/gtest.h>

#include <optional>

namespace sparescope::net::testing {
namespace {

using platform::FakeHttp;
using platform::FakeResponse;
using platform::FormFields;
using platform::HttpMethod;

// gtest builds a new fixture for each test, so no queue or transfer carries over from one to the
// next. Tests call h.Make to build the manager, and h.Frame then moves it on: one frame starts a
// request, a later one delivers its answer.
class Downloads : public ::testing::Test {
 protected:
  FakeHttp http;
  // The harness is built from http, so http has to be declared first. Members are created in this
  // order and destroyed in reverse, which lets the client outlive the harness.
  ManagerHarness h{http};
  QuietCapture log;
};

TEST_F(Downloads, OneTransferAtATimeInQueueOrder) {
  h.Handle("GetOnlineData");
  h.Handle("OrderSend");
  h.Handle("GetOnlineImages");
  DownloadManagerEx& m = h.Make();
  const FormFields form = {{"number[]", "HX-100"}, {"quantity[]", "2"}, {"number[]", "RT-7"}};
  m.DownloadFile(h.requester, "GetOnlineData", "http://h/Apps/qvlme.php?company=A", false);
  m.DownloadFile(h.requester, "OrderSend", "http://h/Apps/order.php", form);
  m.DownloadFile(h.requester, "GetOnlineImages", "http://h/company/A/my pump.png", false);
  EXPECT_EQ(m.GetRemainingFiles(), 3);
  EXPECT_TRUE(http.Started().empty());

  const char* const expectedUrls[] = {"http://h/Apps/qvlme.php?company=A",
                                      "http://h/Apps/order.php",
                                      "http://h/company/A/my%20pump.png"};
  const char* const bodies[] = {"[]", "sent", "png bytes"};
  for (int i = 0; i < 3; ++i) {
    h.Frame();
    ASSERT_EQ(http.Started().size(), static_cast<size_t>(i + 1));
    const auto& transfer = http.Started().back();
    EXPECT_EQ(transfer->Url(), expectedUrls[i]);
    // Waiting frames start nothing else.
    h.Frame();
    // Two frames pass with the transfer still open: started stays at i + 1 and delivered at i, so
    // for i = 1 two requests have been made and one answer delivered. A manager that ran ahead
    // would show a third request here.
    h.Frame();
    EXPECT_EQ(http.Started().size(), static_cast<size_t>(i + 1));
    EXPECT_EQ(h.delivered.size(), static_cast<size_t>(i));
    http.Complete(transfer, FakeResponse::Ok(bodies[i]));
    h.Frame();
    ASSERT_EQ(h.delivered.size(), static_cast<size_t>(i + 1));
  }
  const auto& post = http.Started()[1]->Request();
  EXPECT_EQ(post.method, HttpMethod::Post);
  // number[] occurs twice in the form, so the fields have to stay a list of pairs in order; a map
  // keyed by name would lose HX-100 or RT-7.
  EXPECT_EQ(post.form, form);
  EXPECT_EQ(http.Started()[0]->Request().method, HttpMethod::Get);

  const char* const methods[] = {"GetOnlineData", "OrderSend", "GetOnlineImages"};
  for (int i = 0; i < 3; ++i) {
    const Delivered& d = h.delivered[i];
    EXPECT_EQ(d.method, methods[i]);
    EXPECT_EQ(d.data.Text(), bodies[i]);
    EXPECT_EQ(std::string(d.data.Bytes().begin(), d.data.Bytes().end()), bodies[i]);
    EXPECT_EQ(d.data.url, expectedUrls[i]);
    EXPECT_EQ(d.data.error, "");
    EXPECT_FALSE(d.data.isHttpError);
    EXPECT_FALSE(d.data.isNetworkError);
    // The entry being delivered still counts.
    EXPECT_EQ(d.remaining, 3 - i);
  }
  EXPECT_EQ(m.GetRemainingFiles(), 0);
  EXPECT_FALSE(m.IsDownloading());
}

TEST_F(Downloads, HandlerQueueingMoreGetsItBehindTheRest) {
  DownloadManagerEx& m = h.Make();
  h.Handle("GetFolders", [&](const WebData&) {
    m.DownloadFile(h.requester, "StoreDownloadedFiles", "http://h/sub/info.xml", false);
  });
  h.Handle("GetDocumentsXML");
  h.Handle("StoreDownloadedFiles");
  http.Respond("http://h/folders.txt", FakeResponse::Ok("/\n/sub/\n"));
  http.Respond("http://h/documents.xml", FakeResponse::Ok("<Documents/>"));
  http.Respond("http://h/sub/info.xml", FakeResponse::Ok("<Model/>"));
  m.DownloadFile(h.requester, "GetFolders", "http://h/folders.txt", false);
  m.DownloadFile(h.requester, "GetDocumentsXML", "http://h/documents.xml", false);
  for (int i = 0; i < 10; ++i) {
    h.Frame();
  }
  ASSERT_EQ(h.delivered.size(), 3u);
  EXPECT_EQ(h.delivered[0].method, "GetFolders");
  // Two, not three: the count was taken before the handler queued its own entry, when the queue
  // held folders.txt itself and documents.xml.
  EXPECT_EQ(h.delivered[0].remaining, 2);
  EXPECT_EQ(h.delivered[1].method, "GetDocumentsXML");
  EXPECT_EQ(h.delivered[2].method, "StoreDownloadedFiles");
  EXPECT_EQ(h.delivered[2].remaining, 1);
}

TEST_F(Downloads, StopDuringARequestAbandonsIt) {
  h.Handle("InfoDownloaded");
  h.Handle("ModelDownloaded");
  DownloadManagerEx& m = h.Make();
  m.DownloadFile(h.requester, "InfoDownloaded", "http://h/info.xml", true);
  m.DownloadFile(h.requester, "ModelDownloaded", "http://h/000.gz", true);
  h.Frame();
  ASSERT_EQ(http.Started().size(), 1u);
  // Copied, not referenced, so that the test still holds the transfer after StopDownload and can
  // check it and answer it late.
  const auto abandoned = http.Started()[0];

  m.StopDownload();
  EXPECT_TRUE(abandoned->IsAborted());
  EXPECT_EQ(m.GetRemainingFiles(), 0);
  EXPECT_FALSE(m.IsDownloading());
  // The late answer must find nobody waiting. If it were still taken up, InfoDownloaded would be
  // called for a request that has been given up.
  http.Complete(abandoned, FakeResponse::Ok("late answer"));
  h.Frame();
  EXPECT_TRUE(h.delivered.empty());

  // The next request proceeds as usual.
  m.DownloadFile(h.requester, "ModelDownloaded", "http://h/other/000.gz", false);
  h.Frame();
  ASSERT_EQ(http.Started().size(), 2u);
  EXPECT_EQ(http.Started()[1]->Url(), "http://h/other/000.gz");
  http.Complete(http.Started()[1], FakeResponse::Ok("model"));
  h.Frame();
  ASSERT_EQ(h.delivered.size(), 1u);
  EXPECT_EQ(h.delivered[0].method, "ModelDownloaded");
  EXPECT_EQ(h.delivered[0].data.Text(), "model");
}

TEST_F(Downloads, HandlerThatStopsAndQueuesKeepsTheNewEntry) {
  DownloadManagerEx& m = h.Make();
  h.Handle("InfoDownloaded", [&](const WebData&) {
    // Stopping inside a handler empties the queue while the entry being delivered is still in it.
    // Afterwards the entry at the front is the one for the sub model; removing that as the one
    // just delivered would lose the new request.
    m.StopDownload();
    m.DownloadFile(h.requester, "ModelDownloaded", "http://h/sub/000.gz", false);
  });
  h.Handle("ModelDownloaded");
  h.Handle("AttachmentsDownloaded");
  http.Respond("http://h/info.xml", FakeResponse::Ok("<Model/>"));
  http.Respond("http://h/sub/000.gz", FakeResponse::Ok("sub model"));
  m.DownloadFile(h.requester, "InfoDownloaded", "http://h/info.xml", false);
  m.DownloadFile(h.requester, "AttachmentsDownloaded", "http://h/documents.xml", false);
  for (int i = 0; i < 6; ++i) {
    h.Frame();
  }
  ASSERT_EQ(h.delivered.size(), 2u);
  EXPECT_EQ(h.delivered[0].method, "InfoDownloaded");
  EXPECT_EQ(h.delivered[1].method, "ModelDownloaded");
  EXPECT_EQ(h.delivered[1].data.Text(), "sub model");
  EXPECT_TRUE(log.Has("Download queue was emptied while InfoDownloaded was delivered"));
  EXPECT_EQ(m.GetRemainingFiles(), 0);
}

TEST_F(Downloads, FailuresAreDeliveredAsSuchAndTheQueueMovesOn) {
  struct Case {
    FakeResponse response;
    const char* error;
    bool httpError;
    bool networkError;
    const char* body;
  } cases[] = {
      {FakeResponse::HttpError(404, "no such page"), "HTTP 404", true, false, "no such page"},
      {FakeResponse::HttpError(500), "HTTP 500", true, false, ""},
      {FakeResponse::NetworkError("Couldn't connect to server"), "Couldn't connect to server",
       false, true, ""},
      // What the client reports when its connect or stall time-out ends a transfer.
      {FakeResponse::NetworkError("Timeout was reached"), "Timeout was reached", false, true, ""},
  };
  h.Handle("GetOnlineImages");
  DownloadManagerEx& m = h.Make();
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The failing cases share one address and ask for the cache, so a stored error page would turn
    // the next request into a file URL, and the check of d.url below would fail.
    m.DownloadFile(h.requester, "GetOnlineImages", "http://h/company/A/preview.png", true);
  }
  m.DownloadFile(h.requester, "GetOnlineImages", "http://h/company/A/last.png", false);
  for (const Case& c : cases) {
    h.Frame();
    ASSERT_FALSE(http.Pending().empty());
    http.Complete(http.Pending().front(), c.response);
    h.Frame();
  }
  h.Frame();
  ASSERT_EQ(http.Pending().size(), 1u);
  http.Complete(http.Pending().front(), FakeResponse::Ok("png"));
  h.Frame();

  ASSERT_EQ(h.delivered.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const WebData& d = h.delivered[i].data;
    EXPECT_EQ(d.error, cases[i].error) << i;
    EXPECT_EQ(d.isHttpError, cases[i].httpError) << i;
    EXPECT_EQ(d.isNetworkError, cases[i].networkError) << i;
    // An HTTP error keeps the body the server sent, here "no such page", while a network error
    // comes with an empty one. No row sets both flags, so a handler can tell the two kinds apart.
    EXPECT_EQ(d.Text(), cases[i].body) << i;
    EXPECT_EQ(d.url, "http://h/company/A/preview.png") << i;
  }
  // Failures are neither timed nor cached; the success after them is both.
  std::vector<std::string> timed;
  for (const std::string& line : log.Lines()) {
    if (line.rfind("Download took ", 0) == 0) {
      timed.push_back(line);
    }
  }
  ASSERT_EQ(timed.size(), 1u);
  EXPECT_NE(timed[0].find("ms for http://h/company/A/last.png"), std::string::npos) << timed[0];
  ASSERT_EQ(m.CachedFiles().size(), 1u);
  EXPECT_EQ(m.CachedFiles()[0].name, CacheFileName("http://h/company/A/last.png"));
}

TEST_F(Downloads, DurationIsLoggedWithoutTheQueryString) {
  h.Handle("GetCredentials");
  DownloadManagerEx& m = h.Make();
  m.DownloadFile(h.requester, "GetCredentials",
                 "http://h/Apps/check_credentials.php?user=u&password=secret", false);
  h.Frame(0.25);
  h.Frame(0.25);
  h.Frame(0.125);
  http.Complete(http.Pending().front(), FakeResponse::Ok("[{}]"));
  h.Frame(0.25);
  ASSERT_EQ(h.delivered.size(), 1u);
  // The four frames add up to 875 ms but 625 ms is logged, so a 250 ms frame at one end of the run
  // lies outside the measured time. The steps are exact binary fractions, so no rounding disturbs
  // the number.
  EXPECT_TRUE(log.Has("Download took 625ms for http://h/Apps/check_credentials.php"));
  for (const std::string& line : log.Lines()) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
}

TEST_F(Downloads, MissingHandlerAfterANetworkRequestIsLogged) {
  DownloadManagerEx& m = h.Make();
  http.Respond("http://h/x.xml", FakeResponse::Ok("x"));
  m.DownloadFile(h.requester, "NobodyHandlesThis", "http://h/x.xml", false);
  // A requester destroyed meanwhile is not found either.
  platform::Node* gone = h.scene.CreateNode("Gone");
  // The entry is queued while the node exists and carried out after it is gone. The manager has to
  // find this out at delivery and log it, instead of calling into a destroyed node.
  m.DownloadFile(gone, "InfoDownloaded", "http://h/x.xml", false);
  h.scene.Destroy(gone);
  for (int i = 0; i < 4; ++i) {
    h.Frame();
  }
  EXPECT_TRUE(log.Has("SendMessage NobodyHandlesThis has no receiver!"));
  EXPECT_TRUE(log.Has("SendMessage InfoDownloaded has no receiver!"));
  EXPECT_EQ(m.GetRemainingFiles(), 0);
}

TEST_F(Downloads, SpinnerHidesAfterTheDelayOnceTheQueueRunsEmpty) {
  h.Handle("GetOnlineImages");
  DownloadSettings settings = h.Quiet();
  settings.spinnerDelay = 0.5f;
  DownloadManagerEx& m = h.Make(settings);
  m.DownloadFile(h.requester, "GetOnlineImages", "http://h/a.png", false);
  // Shown at once and laid out in the same frame.
  EXPECT_TRUE(h.spinner.visible);
  EXPECT_GE(h.spinner.layouts, 1);

  h.Frame(0.1);
  http.Complete(http.Pending().front(), FakeResponse::Ok("a"));
  h.Frame(0.1);  // delivered: the queue is empty now
  ASSERT_EQ(h.delivered.size(), 1u);
  for (int i = 0; i < 4; ++i) {
    h.Frame(0.1);
    EXPECT_TRUE(h.spinner.visible) << i;
  }
  // A download queued before the delay is over keeps the spinner up.
  m.DownloadFile(h.requester, "GetOnlineImages", "http://h/b.png", false);
  // Without the new download the spinner would go in this very frame, so this is the frame that
  // shows whether queued work holds off the hiding.
  h.Frame(0.1);  // 0.5 s after the first drain
  EXPECT_TRUE(h.spinner.visible);
  EXPECT_EQ(h.completed, 0);
  http.Complete(http.Pending().front(), FakeResponse::Ok("b"));
  h.Frame(0.1);  // second drain
  ASSERT_EQ(h.delivered.size(), 2u);
  for (int i = 0; i < 4; ++i) {
    h.Frame(0.1);
    EXPECT_TRUE(h.spinner.visible) << i;
  }
  // The wait began again at the second drain: 0.4 s had passed before this frame, which brings it
  // to the full 0.5 s.
  h.Frame(0.1);
  EXPECT_FALSE(h.spinner.visible);
  EXPECT_EQ(h.completed, 1);
  for (int i = 0; i < 20; ++i) {
    h.Frame(0.1);
  }
  EXPECT_EQ(h.completed, 1);
}

TEST_F(Downloads, StopHidesTheSpinnerAfterTheDelayUnlessNewWorkArrives) {
  h.Handle("OnlineResult");
  DownloadManagerEx& m = h.Make();
  m.DownloadFile(h.requester, "OnlineResult", "http://h/Apps/search_xml.php?value=x", false);
  h.Frame(0.1);
  m.StopDownload();
  // A stop starts the same kind of wait as a drained queue. The two steps put its end between 0.3
  // s and 0.6 s after the stop.
  h.Frame(0.3);
  EXPECT_TRUE(h.spinner.visible);
  h.Frame(0.3);
  EXPECT_FALSE(h.spinner.visible);
  EXPECT_EQ(h.completed, 1);

  m.DownloadFile(h.requester, "OnlineResult", "http://h/Apps/search_xml.php?value=y", false);
  h.Frame(0.1);
  m.StopDownload();
  // Queued straight after the stop, with no frame between, so the pending hide must be called off:
  // 1.2 s pass below, longer than the delay, while this request is unanswered.
  m.DownloadFile(h.requester, "OnlineResult", "http://h/Apps/search_xml.php?value=z", false);
  for (int i = 0; i < 4; ++i) {
    h.Frame(0.3);
  }
  EXPECT_TRUE(h.spinner.visible);
  EXPECT_EQ(h.completed, 1);
  ASSERT_EQ(http.Started().size(), 3u);
  http.Complete(http.Started().back(), FakeResponse::Ok("[]"));
  h.Frame(0.1);
  h.Frame(0.3);
  EXPECT_TRUE(h.spinner.visible);
  h.Frame(0.3);
  EXPECT_FALSE(h.spinner.visible);
  EXPECT_EQ(h.completed, 2);
  ASSERT_EQ(h.delivered.size(), 1u);
  EXPECT_EQ(h.delivered[0].data.url, "http://h/Apps/search_xml.php?value=z");
}

TEST_F(Downloads, WithoutSpinnerNoCompletionIsSent) {
  h.Handle("GetOnlineData");
  DownloadSettings settings = h.Quiet();
  settings.spinner = nullptr;
  DownloadManagerEx& m = h.Make(settings);
  http.Respond("http://h/Apps/qvlme.php", FakeResponse::Ok("[]"));
  m.DownloadFile(h.requester, "GetOnlineData", "http://h/Apps/qvlme.php", false);
  for (int i = 0; i < 20; ++i) {
    h.Frame(0.1);
  }
  EXPECT_EQ(h.delivered.size(), 1u);
  // The completion goes with the hiding of a spinner. With none set it is not sent, although two
  // seconds pass and the download itself is delivered as usual.
  EXPECT_EQ(h.completed, 0);
}

TEST_F(Downloads, ProgressBarsFollowTheBatch) {
  h.Handle("StoreDownloadedFiles");
  DownloadManagerEx& m = h.Make();
  m.DownloadFile(h.requester, "StoreDownloadedFiles", "http://h/data/info.xml", false);
  m.DownloadFile(h.requester, "StoreDownloadedFiles", "http://h/data/000.gz", false);
  h.Frame();
  http.Progress(http.Pending().front(), 50, 100);
  h.Frame();
  EXPECT_FLOAT_EQ(h.actual.Last(), 0.5f);
  // The total is the finished entries plus the share of the current one, divided by the entries in
  // the batch: (0 + 0.5) / 2 = 0.25 here, and (1 + 0.75) / 2 = 0.875 further down.
  EXPECT_FLOAT_EQ(h.total.Last(), 0.25f);
  http.Complete(http.Pending().front(), FakeResponse::Ok("info"));
  h.Frame();
  EXPECT_FLOAT_EQ(h.actual.Last(), 0.0f);
  EXPECT_FLOAT_EQ(h.total.Last(), 0.5f);
  h.Frame();
  // With no size there is no share to compute, so the 30 bytes count as 0: the bar of the current
  // file stays at 0 and the total at 1 / 2.
  http.Progress(http.Pending().front(), 30, std::nullopt);  // size unknown
  h.Frame();
  EXPECT_FLOAT_EQ(h.actual.Last(), 0.0f);
  EXPECT_FLOAT_EQ(h.total.Last(), 0.5f);
  http.Progress(http.Pending().front(), 300, 400);
  h.Frame();
  EXPECT_FLOAT_EQ(h.actual.Last(), 0.75f);
  EXPECT_FLOAT_EQ(h.total.Last(), 0.875f);
  http.Complete(http.Pending().front(), FakeResponse::Ok("model"));
  h.Frame();
  ASSERT_EQ(h.delivered.size(), 2u);
  // The drained queue resets both.
  EXPECT_FLOAT_EQ(h.actual.Last(), 0.0f);
  EXPECT_FLOAT_EQ(h.total.Last(), 0.0f);
}

TEST_F(Downloads, HandlerMayDestroyTheManager) {
  // The manager is destroyed inside its own delivery, so once the handler returns it must not
  // touch its members again. The reference m dangles from then on, which is why the checks go
  // through h.manager.
  h.Handle("GetCredentials", [&](const WebData&) { h.manager.reset(); });
  DownloadManagerEx& m = h.Make();
  http.Respond("http://h/Apps/check_credentials.php", FakeResponse::Ok("[]"));
  m.DownloadFile(h.requester, "GetCredentials", "http://h/Apps/check_credentials.php", false);
  m.DownloadFile(h.requester, "GetCredentials", "http://h/Apps/check_credentials.php", false);
  h.Frame();
  h.Frame();
  EXPECT_EQ(h.manager, nullptr);
  ASSERT_EQ(h.delivered.size(), 1u);
  // Clock, client and invoker are run by hand, so that anything left in them that still pointed at
  // the destroyed manager would run here. The second entry went with the manager, so the count
  // stays at 1.
  h.clock.StepFrame(1.0);
  h.http.Poll();
  h.invoker.Update();
  EXPECT_EQ(h.delivered.size(), 1u);
}

TEST_F(Downloads, EachKindOfFileTakesItsOwnBodyLimit) {
  h.Handle("Got");
  DownloadManagerEx& m = h.Make();
  m.Limits() = BodyLimits{10, 20, 30};
  struct Case {
    std::optional<FileKind> kind;  // none: a POST
    std::uint64_t limit;
    std::size_t bodyBytes;
  };
  // A body as long as the limit passes and one a byte longer fails: 10 and 11 for Description, 30
  // and 31 for Model. A Document of 11 bytes passes, so it is not held to the limit of 10 that a
  // Description and a POST have.
  const Case cases[] = {
      {FileKind::Description, 10, 10}, {FileKind::Description, 10, 11},
      {FileKind::Document, 20, 11},    {FileKind::Document, 20, 21},
      {FileKind::Model, 30, 30},       {FileKind::Model, 30, 31},
      {std::nullopt, 10, 11},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string url = "http://h/f" + std::to_string(i) + "?password=pw";
    if (c.kind) {
      m.DownloadFile(h.requester, "Got", url, false, *c.kind);
    } else {
      m.DownloadFile(h.requester, "Got", url, FormFields{{"a", "b"}});
    }
    h.Frame();
    ASSERT_EQ(http.Started().size(), i + 1);
    EXPECT_EQ(http.Started().back()->Request().maxBodyBytes, c.limit) << i;
    http.Complete(http.Started().back(), FakeResponse::Ok(std::string(c.bodyBytes, 'b')));
    h.Frame();
    ASSERT_EQ(h.delivered.size(), i + 1);
    const WebData& data = h.delivered.back().data;
    if (c.bodyBytes > c.limit) {
      // An oversized body is reported as a network error and dropped whole: the handler gets none
      // of it, not even the bytes that would have fitted.
      EXPECT_TRUE(data.isNetworkError) << i;
      // The address stands here without its query, so ?password=pw does not get into the error
      // text.
      EXPECT_EQ(data.error, "response larger than the limit of " + std::to_string(c.limit) +
                                " bytes: http://h/f" + std::to_string(i));
      EXPECT_TRUE(data.Bytes().empty()) << i;
    } else {
      EXPECT_FALSE(data.Failed()) << i;
      EXPECT_EQ(data.Bytes().size(), c.bodyBytes) << i;
    }
  }
}

TEST_F(Downloads, DeliveredRecordsShareTheOneBody) {
  h.Handle("Got");
  DownloadManagerEx& m = h.Make();
  m.DownloadFile(h.requester, "Got", "http://h/model.gz", false, FileKind::Model);
  h.Frame();
  http.Complete(http.Started().back(), FakeResponse::Ok("gz bytes"));
  h.Frame();
  ASSERT_EQ(h.delivered.size(), 1u);
  const WebData& data = h.delivered[0].data;
  const WebData copy = data;
  // Equal data pointers show that copying a record copies no bytes and that Text looks at the same
  // memory as Bytes. The casts below make the two pointers compare as plain addresses, whatever
  // their element types.
  EXPECT_EQ(copy.Bytes().data(), data.Bytes().data());
  EXPECT_EQ(static_cast<const void*>(data.Text().data()),
            static_cast<const void*>(data.Bytes().data()));
  EXPECT_EQ(data.Text(), "gz bytes");
  // The transfer gave its body away.
  EXPECT_TRUE(http.Started().back()->Body().empty());
}

}  // namespace
}  // namespace sparescope::net::testing
