/*
 * Runs the curl-based HTTP client against a real server on the loopback address and checks what
 * each transfer reports: status, body, error kind, progress and final address. The fixture starts
 * the server in its own thread, with one route for each behaviour under test, and the tests drive
 * the client by calling Poll() until the transfer ends. Gates shared by the two sides hold a
 * handler at a chosen point, so a test can observe a transfer midway without depending on timing
 * luck. The fixture's destructor has to open the gates before it joins the server thread. Raw
 * sockets provide what the server cannot: a port nobody listens on and one that never completes a
 * connection.
 */
#include "platform/http/CurlHttp.h"

#include "BuildConfig.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace sparescope::platform {
namespace {

// Polls until the transfer ends; the bound only keeps a bug from hanging the suite.
bool PollUntilDone(HttpClient& http, const HttpTransfer& transfer,
                   const std::function<void()>& eachPoll = {}) {
  // The steady clock is used because a change of the system time must not shorten or stretch the
  // bound.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!transfer.IsDone() && std::chrono::steady_clock::now() < giveUp) {
    http.Poll();
    if (eachPoll) {
      // Also runs after the poll that finished the transfer, so a callback must cope with a
      // transfer that is already done.
      eachPoll();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // False means that the bound passed first. An aborted transfer never counts as done, so waiting
  // for one here would take the full 60 seconds.
  return transfer.IsDone();
}

// A door a server handler waits at until the test opens it (or the bound passes).
class Gate {
 public:
  // A gate stays open once opened: later calls of Wait() return at once, and opening it again
  // changes nothing.
  void Open() {
    {
      // The inner block releases the mutex before the notification, so a woken waiter does not run
      // straight into a held lock.
      std::lock_guard lock(mutex);
      open = true;
    }
    changed.notify_all();
  }
  bool Wait(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex);
    // The predicate covers spurious wake-ups and a gate opened before the wait began. The result
    // is false when the bound passed with the gate still closed.
    return changed.wait_for(lock, bound, [this] { return open; });
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
};

// 20,971,520 bytes, which is exactly 320 chunks of 64 KiB. The chunked route relies on this to end
// at precisely this size.
constexpr std::size_t LARGE_BYTES = 20 * 1024 * 1024;
constexpr std::size_t STEADY_BYTES = 100'000;

std::uint8_t PatternByte(std::size_t i) {
  // Since 31 is odd, 256 neighbouring positions give 256 different values, so lost or shifted data
  // shows up: position 8 gives 255 and position 9 gives 286 & 0xFF = 30.
  return static_cast<std::uint8_t>((i * 31 + 7) & 0xFF);
}

// A real HTTP server on 127.0.0.1 and a free port, in its own thread, for one test.
class HttpCurlTest : public ::testing::Test {
 protected:
  // All routes are registered before the server thread starts. The handlers run on the server's
  // threads, so whatever they share with a test goes through a Gate or the mutex.
  HttpCurlTest() {
    server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello world", "text/plain");
    });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such page", "text/plain");
    });
    server.Get("/redirect",
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
    server.Get("/loop",
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      // Leads from http to another scheme, which the client is expected to refuse as a network
      // error.
      res.set_redirect("file:///etc/hostname");
    });
    server.Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("X-Test") + "|" + req.get_header_value("User-Agent"),
                      "text/plain");
    });
    server.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
      // The test thread reads these three fields later, under the same mutex.
      std::lock_guard lock(mutex);
      formBody = req.body;
      formType = req.get_header_value("Content-Type");
      formParams = req.params;
      res.set_content("stored", "text/plain");
    });
    server.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
      held.Wait(std::chrono::seconds(10));
      res.set_content("released", "text/plain");
    });
    server.Get("/large", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(LARGE_BYTES, "application/octet-stream",
                               [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // Halfway the server waits for the test to have seen partial
                                 // progress.
                                 if (offset >= LARGE_BYTES / 2) {
                                   // With 64 KiB chunks the offset reaches the half after 160 of
                                   // them. Until the test opens the gate, the client can therefore
                                   // have no more than half of the body, which guarantees a
                                   // partial state to observe.
                                   halfway.Wait(std::chrono::seconds(10));
                                 }
                                 // Limits the chunk to what is left of the announced length.
                                 const size_t count = std::min<size_t>(length, 64 * 1024);
                                 std::string chunk(count, '\0');
                                 for (size_t i = 0; i < count; ++i) {
                                   chunk[i] = static_cast<char>(PatternByte(offset + i));
                                 }
                                 return sink.write(chunk.data(), chunk.size());
                               });
    });
    // One byte every half second, of 1,000.
    server.Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1000, "application/octet-stream",
                               [this](size_t, size_t, httplib::DataSink& sink) {
                                 // No test opens this gate, so the wait serves as a pause of half
                                 // a second. Unlike a plain sleep, it ends as soon as the
                                 // destructor opens the gate.
                                 stalled.Wait(std::chrono::milliseconds(500));
                                 return sink.write("x", 1);
                               });
    });
    // 100,000 bytes at 40 kB/s: fast enough for any rate rule of the tests, but 2.5 s long.
    server.Get("/steady", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(STEADY_BYTES, "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 // 2,000 bytes every 50 ms give 40,000 bytes/s, and the 50 chunks
                                 // take 2.5 s.
                                 stalled.Wait(std::chrono::milliseconds(50));
                                 const std::string chunk(
                                     std::min<size_t>(2000, STEADY_BYTES - offset), 's');
                                 return sink.write(chunk.data(), chunk.size());
                               });
    });
    // 20 MB without a Content-Length.
    server.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [](size_t offset, httplib::DataSink& sink) {
                                         // Without a Content-Length the provider itself has to say
                                         // where the body ends. The offset grows by 65,536 and
                                         // meets LARGE_BYTES exactly, so nothing is sent beyond
                                         // it.
                                         if (offset >= LARGE_BYTES) {
                                           sink.done();
                                           return true;
                                         }
                                         const std::string chunk(64 * 1024, 'c');
                                         return sink.write(chunk.data(), chunk.size());
                                       });
    });
    server.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1000, "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The first call delivers ten bytes; the next one blocks until
                                 // the fixture is torn down or 30 s pass, then returns false to
                                 // give up the response.
                                 if (offset == 0) {
                                   return sink.write("0123456789", 10);
                                 }
                                 stalled.Wait(std::chrono::seconds(30));
                                 return false;
                               });
    });
    // Binding comes first so that the port is known before the thread starts; listen_after_bind()
    // then blocks that thread until stop().
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running() && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Handlers may still be waiting at a gate, "/stall" for up to 30 s, and the join would wait with
  // them, so the gates open first. The join has to happen here because destroying a joinable
  // std::thread ends the process, and because the handlers use members that are destroyed next.
  ~HttpCurlTest() override {
    held.Open();
    halfway.Open();
    stalled.Open();
    server.stop();
    thread.join();
  }

  // googletest's ASSERT macros cannot be used in a constructor, so a server that failed to start
  // is reported here, before the test body runs.
  void SetUp() override { ASSERT_TRUE(server.is_running()); }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }

  httplib::Server server;
  int port = 0;
  std::thread thread;
  Gate held;
  Gate halfway;
  Gate stalled;
  // Guards the three form fields below, which a handler writes and a test reads.
  std::mutex mutex;
  std::string formBody;
  std::string formType;
  httplib::Params formParams;
};

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort() {
  // Binding to port 0 lets the kernel pick a free port. The socket never listens and is closed
  // before the return, so a connection to that port is refused. The result is 0 if the port could
  // not be determined.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// Separates the two kinds of failure. A 404 is an HTTP error that keeps its body, while running
// out of redirects is a network error even though the last answer had status 302. Url() stays the
// address asked for; EffectiveUrl() is where the redirects ended.
TEST_F(HttpCurlTest, StatusBodyAndErrorKinds) {
  const struct {
    std::string path;
    long status;
    std::string body;
    std::string error;
    bool httpError;
    bool networkError;
    std::string effectivePath;
  } cases[] = {
      {"/hello", 200, "hello world", "", false, false, "/hello"},
      {"/hello?user=a&password=b", 200, "hello world", "", false, false,
       "/hello?user=a&password=b"},
      {"/missing", 404, "no such page", "HTTP/1.1 404 Not Found", true, false, "/missing"},
      {"/nothing-here", 404, "", "HTTP/1.1 404 Not Found", true, false, "/nothing-here"},
      {"/redirect", 200, "hello world", "", false, false, "/hello"},
      {"/loop", 302, "", "Maximum (5) redirects followed", false, true, "/loop"},
  };
  // One client serves all cases in turn, so state left over from one transfer would show in the
  // next.
  CurlHttp http;
  for (const auto& c : cases) {
    auto transfer = http.Get(Url(c.path));
    ASSERT_TRUE(PollUntilDone(http, *transfer)) << c.path;
    EXPECT_EQ(transfer->StatusCode(), c.status) << c.path;
    EXPECT_EQ(transfer->Text(), c.body) << c.path;
    EXPECT_EQ(transfer->Error(), c.error) << c.path;
    EXPECT_EQ(transfer->IsHttpError(), c.httpError) << c.path;
    EXPECT_EQ(transfer->IsNetworkError(), c.networkError) << c.path;
    EXPECT_EQ(transfer->Url(), Url(c.path));
    EXPECT_EQ(transfer->EffectiveUrl(), Url(c.effectivePath)) << c.path;
    // The redirect loop is left out because its byte counts are not specified here.
    if (!c.networkError) {
      EXPECT_EQ(transfer->BytesReceived(), c.body.size());
      EXPECT_EQ(transfer->BytesTotal(), c.body.size());
    }
  }
  EXPECT_EQ(http.RunningCount(), 0u);
}

TEST_F(HttpCurlTest, RequestsThatCannotBeCarriedOutAreNetworkErrors) {
  // An empty error means that some message must exist but its wording is left open. The two cases
  // with a text are requests whose contents are invalid: form fields on a GET, and a header value
  // whose line break would smuggle in a second header, "X-B: 2".
  const struct {
    HttpRequest request;
    std::string error;
  } cases[] = {
      {{HttpMethod::Get, "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/a", {}, {}}, ""},
      {{HttpMethod::Get, Url("/to-file"), {}, {}}, ""},
      {{HttpMethod::Get, "ftp://127.0.0.1:" + std::to_string(port) + "/a", {}, {}}, ""},
      {{HttpMethod::Get, "no url at all", {}, {}}, ""},
      {{HttpMethod::Get, Url("/hello"), {{"a", "b"}}, {}}, "a GET request carries no form fields"},
      {{HttpMethod::Get, Url("/hello"), {}, {{"X-A", "1\r\nX-B: 2"}}}, "invalid request header"},
  };
  CurlHttp http;
  for (const auto& c : cases) {
    // Even a request that cannot be sent yields a transfer, so callers handle every failure in one
    // place, through the transfer.
    auto transfer = http.Start(c.request);
    ASSERT_TRUE(PollUntilDone(http, *transfer)) << c.request.url;
    EXPECT_TRUE(transfer->IsNetworkError()) << c.request.url;
    EXPECT_FALSE(transfer->IsHttpError()) << c.request.url;
    EXPECT_FALSE(transfer->Error().empty()) << c.request.url;
    if (!c.error.empty()) {
      EXPECT_EQ(transfer->Error(), c.error);
    }
    EXPECT_TRUE(transfer->Body().empty());
  }
}

TEST_F(HttpCurlTest, PostSendsFormFieldsInOrder) {
  // Names repeat and alternate, since the n-th number belongs to the n-th description; sorting or
  // merging the fields would break the pairs. The values cover characters with a meaning in form
  // encoding: an unescaped plus in "B+2", for instance, would arrive as a space.
  const FormFields form = {{"company", "Demo & Co"},       {"number[]", "A-1"},
                           {"description[]", "x=y z"},     {"number[]", "B+2"},
                           {"description[]", "Zahnrad ä"}, {"number[]", "100%"}};
  CurlHttp http;
  auto transfer = http.Post(Url("/form"), form);
  ASSERT_TRUE(PollUntilDone(http, *transfer));
  ASSERT_TRUE(transfer->Succeeded()) << transfer->Error();
  EXPECT_EQ(transfer->Text(), "stored");
  std::lock_guard lock(mutex);
  EXPECT_EQ(formType, "application/x-www-form-urlencoded");
  // The raw body is compared as well as the decoded fields, because decoding loses the order
  // between different names. A space becomes "+", and "ä" becomes its two UTF-8 bytes, %C3%A4.
  EXPECT_EQ(formBody,
            "company=Demo+%26+Co&number%5B%5D=A-1&description%5B%5D=x%3Dy+z&number%5B%5D=B%2B2&"
            "description%5B%5D=Zahnrad+%C3%A4&number%5B%5D=100%25");
  auto values = [&](const std::string& name) {
    std::vector<std::string> out;
    // Equal keys of a multimap keep the order in which they were inserted, so the values come out
    // as they were sent.
    auto [begin, end] = formParams.equal_range(name);
    for (auto it = begin; it != end; ++it) {
      out.push_back(it->second);
    }
    return out;
  };
  EXPECT_EQ(values("company"), std::vector<std::string>{"Demo & Co"});
  EXPECT_EQ(values("number[]"), (std::vector<std::string>{"A-1", "B+2", "100%"}));
  EXPECT_EQ(values("description[]"), (std::vector<std::string>{"x=y z", "Zahnrad \xC3\xA4"}));
}

TEST_F(HttpCurlTest, SendsHeadersAndItsUserAgent) {
  CurlHttp http;
  auto transfer = http.Get(Url("/headers"), {{"X-Test", "yes"}});
  ASSERT_TRUE(PollUntilDone(http, *transfer));
  // The route answers with both header values joined by "|".
  EXPECT_EQ(transfer->Text(), std::string("yes|Sparescope/") + config::VERSION);
}

TEST_F(HttpCurlTest, LargeBodyReportsGrowingProgressWithKnownTotal) {
  CurlHttp http;
  auto transfer = http.Get(Url("/large"));
  std::vector<std::uint64_t> seen;
  bool sawPartial = false;
  ASSERT_TRUE(PollUntilDone(http, *transfer, [&] {
    const std::uint64_t received = transfer->BytesReceived();
    seen.push_back(received);
    // The server stops at the half until the gate opens, and the gate opens only after a partial
    // count has been seen here. Later rounds may open it again without effect.
    if (!transfer->IsDone() && received > 0 && received < LARGE_BYTES) {
      sawPartial = true;
      EXPECT_EQ(transfer->BytesTotal(), LARGE_BYTES);
      halfway.Open();
    }
  }));
  ASSERT_TRUE(transfer->Succeeded()) << transfer->Error();
  EXPECT_TRUE(sawPartial);
  // The count must never fall back from one poll to the next.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(transfer->BytesReceived(), LARGE_BYTES);
  EXPECT_EQ(transfer->BytesTotal(), LARGE_BYTES);
  const auto& body = transfer->Body();
  ASSERT_EQ(body.size(), LARGE_BYTES);
  // Mismatches are counted and checked once, as an expectation per byte could print millions of
  // failures.
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    wrong += body[i] != PatternByte(i) ? 1 : 0;
  }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(HttpCurlTest, BodyOverTheBoundEndsAsNetworkErrorNamingAddressAndLimit) {
  struct Case {
    std::uint64_t clientBound;
    std::optional<std::uint64_t> requestBound;
    const char* path;
    const char* shownPath;
  };
  // 2 GiB, far above the 20 MiB body, so that in those cases the request's own bound is the one
  // that applies.
  const std::uint64_t big = std::uint64_t{1} << 31;
  const Case cases[] = {
      // Refused by the Content-Length, by the client's bound or the request's.
      {1024 * 1024, std::nullopt, "/large", "/large"},
      {big, 1024 * 1024, "/large", "/large"},
      // No Content-Length: refused once more than the bound has come. The query (where a
      // login may stand) is left out of the message.
      {big, 1024 * 1024, "/chunked?user=clerk&password=secret", "/chunked"},
  };
  for (const Case& c : cases) {
    HttpOptions options;
    options.maxBodyBytes = c.clientBound;
    CurlHttp http(options);
    HttpRequest request;
    request.url = Url(c.path);
    request.maxBodyBytes = c.requestBound;
    auto transfer = http.Start(std::move(request));
    ASSERT_TRUE(PollUntilDone(http, *transfer)) << c.path;
    EXPECT_TRUE(transfer->IsNetworkError()) << c.path;
    // Both ways of setting the bound use 1 MiB, so one text fits all cases.
    EXPECT_EQ(transfer->Error(),
              "response larger than the limit of 1048576 bytes: " + Url(c.shownPath));
    EXPECT_TRUE(transfer->Body().empty()) << c.path;
  }
  // A bound that the body fits passes it whole.
  HttpRequest request;
  request.url = Url("/chunked");
  // Leaves 64 KiB of room above the body, which has no Content-Length and so is measured while it
  // arrives.
  request.maxBodyBytes = LARGE_BYTES + 64 * 1024;
  CurlHttp http;
  auto transfer = http.Start(std::move(request));
  ASSERT_TRUE(PollUntilDone(http, *transfer));
  ASSERT_TRUE(transfer->Succeeded()) << transfer->Error();
  EXPECT_EQ(transfer->Body().size(), LARGE_BYTES);
}

TEST_F(HttpCurlTest, SlowTransfersEndAsNetworkErrors) {
  struct Case {
    const char* path;
    std::chrono::milliseconds timeBase;
    std::chrono::milliseconds timePerMegabyte;
    std::string error;  // empty: the transfer succeeds
  };
  // The figures repeat minBytesPerSecond and rateWindow as set in the loop below, so they have to
  // change together.
  const auto rate = [this](const char* path) {
    return "too slow: " + Url(path) + " moved less than 1000 bytes/s over 1 s";
  };
  using std::chrono::milliseconds;
  // The first two cases allow 60 s in total, which leaves the rate rule to end them: "/drip" moves
  // 2 bytes/s against the 1,000 required. "/steady" moves 40,000 bytes/s and meets only the total
  // time. Its last case needs a started MiB to count as a whole one: 1 s + 5 s covers the 2.5 s,
  // whereas a share for 100,000 bytes would add just 0.48 s.
  const Case cases[] = {
      // Ten bytes, then nothing: the old stall.
      {"/stall", milliseconds(60'000), milliseconds(0), rate("/stall")},
      // A byte every half second keeps any "no data" rule quiet for ever.
      {"/drip", milliseconds(60'000), milliseconds(0), rate("/drip")},
      // Fast enough, but longer than the time allowed for its size...
      {"/steady", milliseconds(1000), milliseconds(0),
       "time-out: " + Url("/steady") + " took longer than the 1 s allowed for 100000 bytes"},
      // ... which grows by the allowance per MiB.
      {"/steady", milliseconds(1000), milliseconds(5000), ""},
  };
  for (const Case& c : cases) {
    HttpOptions options;
    options.minBytesPerSecond = 1000;
    options.rateWindow = milliseconds(1000);
    options.timeBase = c.timeBase;
    options.timePerMegabyte = c.timePerMegabyte;
    CurlHttp http(options);
    auto transfer = http.Get(Url(c.path));
    ASSERT_TRUE(PollUntilDone(http, *transfer)) << c.path;
    EXPECT_EQ(transfer->Error(), c.error) << c.path;
    EXPECT_EQ(transfer->IsNetworkError(), !c.error.empty()) << c.path;
    // The status line had arrived before the transfer was cut off, so the status stays 200 even
    // for a network error.
    EXPECT_EQ(transfer->StatusCode(), 200) << c.path;
    if (!c.error.empty()) {
      EXPECT_TRUE(transfer->Body().empty()) << c.path;
    } else {
      EXPECT_EQ(transfer->Body().size(), STEADY_BYTES);
    }
  }
}

// A listening socket whose accept queue is full: the kernel drops further connection
// attempts, so a client waits for a connection that never comes.
class FullListener {
 public:
  // On a failure the constructor returns early with port still 0, which the test checks before it
  // uses the listener.
  FullListener() {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, 0) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    // getsockname() has replaced the 0 in address by the real port, so the same structure serves
    // the connections below.
    port = ntohs(address.sin_port);
    for (int i = 0; i < 4; ++i) {
      // Non-blocking, because a connect() that finds the queue full would otherwise hang the test
      // itself.
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
      fillers.push_back(fd);
    }
  }
  ~FullListener() {
    for (const int fd : fillers) {
      ::close(fd);
    }
    ::close(listener);
  }
  int port = 0;

 private:
  int listener = -1;
  // Kept open for the lifetime of the object and closed in the destructor, so that these
  // connections go on filling the queue.
  std::vector<int> fillers;
};

TEST_F(HttpCurlTest, NoConnectionEndsAsNetworkErrorAfterTheConnectTimeOut) {
  FullListener full;
  ASSERT_NE(full.port, 0);
  HttpOptions options;
  options.connectTimeout = std::chrono::seconds(1);
  CurlHttp http(options);
  auto transfer = http.Get("http://127.0.0.1:" + std::to_string(full.port) + "/a");
  ASSERT_TRUE(PollUntilDone(http, *transfer));
  EXPECT_TRUE(transfer->IsNetworkError());
  // No answer came, so there is no status to report.
  EXPECT_EQ(transfer->StatusCode(), 0);
  EXPECT_EQ(transfer->Error(), "connect time-out: no connection within 1 s");
}

TEST_F(HttpCurlTest, PollReturnsWhileTheServerHoldsTheAnswer) {
  // Were Poll() to wait for the answer, the held handler would give up after its bound and
  // the first Poll() would come back with the transfer done.
  CurlHttp http;
  auto transfer = http.Get(Url("/held"));
  // 50 rounds of 2 ms take about 100 ms, far less than the 10 s after which the handler answers by
  // itself.
  for (int i = 0; i < 50; ++i) {
    http.Poll();
    ASSERT_FALSE(transfer->IsDone()) << "poll " << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  held.Open();
  ASSERT_TRUE(PollUntilDone(http, *transfer));
  EXPECT_EQ(transfer->Text(), "released");
}

TEST_F(HttpCurlTest, AbortMidTransferStopsEveryUpdate) {
  CurlHttp http;
  auto aborted = http.Get(Url("/large"));
  // The returned shared_ptr is dropped at once, so this transfer has no owner in the test. The
  // check for expiry below shows that the client does not keep an abandoned transfer alive.
  std::weak_ptr<HttpTransfer> dropped = http.Get(Url("/large"));
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Waits until data is flowing. The closed gate keeps the server from sending the second half, so
  // the transfer cannot finish before it is aborted.
  while (aborted->BytesReceived() == 0 && std::chrono::steady_clock::now() < giveUp) {
    http.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GT(aborted->BytesReceived(), 0u);
  ASSERT_FALSE(aborted->IsDone());
  aborted->Abort();
  // Taken before the gate opens. The server is then free to send the rest, and a client still
  // attached to the transfer would raise the count during the following 100 polls.
  const std::uint64_t received = aborted->BytesReceived();
  halfway.Open();
  for (int i = 0; i < 100; ++i) {
    http.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(aborted->IsAborted());
  // Aborted and done are separate states: a loop that waits for IsDone() alone would not notice an
  // abort.
  EXPECT_FALSE(aborted->IsDone());
  EXPECT_EQ(aborted->BytesReceived(), received);
  EXPECT_TRUE(aborted->Body().empty());
  EXPECT_TRUE(dropped.expired());
  // Covers both transfers, the aborted one and the abandoned one.
  EXPECT_EQ(http.RunningCount(), 0u);
  // The client still works afterwards.
  auto next = http.Get(Url("/hello"));
  ASSERT_TRUE(PollUntilDone(http, *next));
  EXPECT_EQ(next->Text(), "hello world");
}

}  // namespace
}  // namespace sparescope::platform
