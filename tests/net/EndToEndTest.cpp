// The download manager with the real HTTP client, against a catalogue server on 127.0.0.1 and
// against "file:///" folders.

#include "NetFixture.h"

#include "server/ServerFixture.h"

#include "platform/http/CurlHttp.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace sparescope::net::testing {
namespace {

namespace fs = std::filesystem;
using server::testing::ReadText;
using server::testing::WriteText;

// Runs the download manager through the curl client against a live catalogue server and local
// files, then compares what the requester was told with the files on disk. A test queues downloads
// on the manager from h.Make(), and Drain() runs frames until the queue is empty. Notifications
// collect in h.delivered, which belongs to the harness and so keeps counting when Make() replaces
// the manager. The harness only refers to the client, so the client must outlive the manager. The
// last test uses its own client and harness with DripServer, which answers too slowly for the
// client's rate limit.
class EndToEnd : public server::testing::ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    AddAccount("Acme", "clerk", "pw", false);
    Publish("Acme", "pump", "Gear pump");
    base = "http://127.0.0.1:" + std::to_string(port);
    // Only methods registered here reach h.delivered. The handlers sit on the harness's receiver,
    // so they stay in force when a test makes a second manager.
    for (const char* method : {"GetOnlineData", "InfoDownloaded", "ModelDownloaded",
                               "AttachmentsDownloaded", "GetOnlineImages", "OrderSend"}) {
      h.Handle(method);
    }
  }

  // Runs frames until the queue is empty; the cap only keeps a broken run from hanging.
  void Drain() {
    // With a sleep of 1 ms per round the cap allows at least 20 s of real time, while the manual
    // clock moves 0.01 s per frame.
    for (int i = 0; i < 20000 && h.manager->GetRemainingFiles() > 0; ++i) {
      h.Frame(0.01);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A failed ASSERT returns from Drain() only, not from the test, so the tests still check the
    // number of deliveries themselves.
    ASSERT_EQ(h.manager->GetRemainingFiles(), 0);
  }

  // Copies by length, so zero bytes in a binary body such as 000.gz survive the comparison. A
  // missing delivery makes at() throw instead of reading past the vector.
  std::string Text(size_t i) const {
    const auto& bytes = h.delivered.at(i).data.Bytes();
    return std::string(bytes.begin(), bytes.end());
  }

  void TearDown() override {
    // Closes the client's kept-alive connections before the server waits for them.
    h.manager.reset();
    // The manager has to be gone by now, since it works through this client. After this line
    // h.http refers to a destroyed object, so no more frames may run.
    http.reset();
    ServerFixture::TearDown();
  }

  std::unique_ptr<platform::CurlHttp> http = std::make_unique<platform::CurlHttp>();
  // Declared after http because it binds a reference to *http during construction.
  ManagerHarness h{*http};
  QuietCapture log;
  std::string base;
};

TEST_F(EndToEnd, ViewerFilesArriveInOrderAndThePreviewIsCached) {
  DownloadManagerEx& m = h.Make();
  const std::string model = base + "/company/Acme/pump/";
  m.DownloadFile(h.requester, "GetOnlineData",
                 base + "/Apps/qvlme.php?company=Acme&user=clerk&password=pw", false);
  m.DownloadFile(h.requester, "InfoDownloaded", model + "data/info.xml", true);
  m.DownloadFile(h.requester, "ModelDownloaded", model + "data/000.gz", true);
  m.DownloadFile(h.requester, "AttachmentsDownloaded", model + "documents/documents.xml", true);
  m.DownloadFile(h.requester, "GetOnlineImages", model + "pump.png", true);
  m.DownloadFile(h.requester, "GetOnlineImages", model + "missing.png", true);
  Drain();

  ASSERT_EQ(h.delivered.size(), 6u);
  const char* const methods[] = {"GetOnlineData",         "InfoDownloaded",  "ModelDownloaded",
                                 "AttachmentsDownloaded", "GetOnlineImages", "GetOnlineImages"};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(h.delivered[i].method, methods[i]);
    // The count is taken inside the notification, when the file being delivered is still in the
    // queue: the first of six sees 6 and the last sees 1, not 0.
    EXPECT_EQ(h.delivered[i].remaining, static_cast<int>(6 - i));
  }
  EXPECT_EQ(h.delivered[0].data.Text().front(), '[');
  EXPECT_NE(h.delivered[0].data.Text().find("Gear pump"), std::string::npos);
  const fs::path served = Root() / "company/Acme/pump";
  EXPECT_EQ(Text(1), ReadText(served / "data/info.xml"));
  EXPECT_EQ(Text(2), ReadText(served / "data/000.gz"));
  EXPECT_EQ(Text(3), ReadText(served / "documents/documents.xml"));
  EXPECT_EQ(Text(4), ReadText(served / "pump.png"));
  // A 404 is still delivered to its method, in its turn, with the status in the error text.
  EXPECT_NE(h.delivered[5].data.error.find("404"), std::string::npos);
  EXPECT_TRUE(h.delivered[5].data.isHttpError);

  // Five of the six requests pass true, yet only pump.png is cached: the XML files, the model and
  // the failed image leave no entry.
  ASSERT_EQ(m.CachedFiles().size(), 1u);
  EXPECT_EQ(ReadText(h.CachePathOf(model + "pump.png")), ReadText(served / "pump.png"));

  // The next screen's manager serves the preview from the cache.
  DownloadManagerEx& next = h.Make();
  // Make() has destroyed the manager that m refers to, so only next may be used from here. The
  // cached file survives because Quiet() turns clearCacheOnStart off.
  next.DownloadFile(h.requester, "GetOnlineImages", model + "pump.png", true);
  Drain();
  ASSERT_EQ(h.delivered.size(), 7u);
  // The delivered URL names the cache file instead of the server, which is what tells a cache hit
  // from a second download.
  EXPECT_EQ(h.delivered[6].data.url, "file://" + h.CachePathOf(model + "pump.png"));
  EXPECT_EQ(Text(6), ReadText(served / "pump.png"));
  EXPECT_EQ(next.CachedFiles().size(), 1u);
}

TEST_F(EndToEnd, OrderIsPostedWithItsRepeatedFieldsInOrder) {
  DownloadManagerEx& m = h.Make();
  // The fields form a sequence and not a map, because the item fields below repeat the same names
  // and the server pairs them up by order.
  platform::FormFields form = {{"action", "send_order"},
                               {"caller", "Apps3D"},
                               {"requiresMailAddresses", "yes"},
                               {"modelName", "Gear pump"},
                               {"company", "Acme"},
                               {"user", "clerk"},
                               {"password", "pw"},
                               {"subject", "Order from me@home.test"},
                               {"message", "<html><body>two parts & more</body></html>"},
                               {"to", "shop@acme.test"},
                               {"cc", "me@home.test"}};
  // The space and the plus sign test the encoding: in a URL-encoded form a plus can stand for a
  // space, so an unescaped "BL+3" could arrive as "BL 3".
  const char* const numbers[] = {"HX-100", "RT 7", "BL+3"};
  // Each pass adds one item as four fields, so the second item is "RT 7", "Part RT 7", quantity 2,
  // position 1.
  for (int i = 0; i < 3; ++i) {
    form.push_back({"number[]", numbers[i]});
    form.push_back({"description[]", std::string("Part ") + numbers[i]});
    form.push_back({"quantity[]", std::to_string(i + 1)});
    form.push_back({"position[]", std::to_string(i)});
  }
  m.DownloadFile(h.requester, "OrderSend", base + "/Apps/order.php", form);
  Drain();

  ASSERT_EQ(h.delivered.size(), 1u);
  EXPECT_EQ(h.delivered[0].data.error, "") << h.delivered[0].data.Text();
  // The server runs in this process, so the stored order is read straight from its storage instead
  // of through another request.
  const auto orders = server->GetStorage().Orders();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].message, "<html><body>two parts & more</body></html>");
  ASSERT_EQ(orders[0].items.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(orders[0].items[i].number, numbers[i]);
    EXPECT_EQ(orders[0].items[i].description, std::string("Part ") + numbers[i]);
    EXPECT_EQ(orders[0].items[i].quantity, std::to_string(i + 1));
  }
}

TEST_F(EndToEnd, FileUrlsAndFailuresOfEveryKindKeepTheQueueGoing) {
  // A port on 127.0.0.1 that nobody listens on.
  int closedPort = 0;
  {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // The zeroed port asks the kernel for a free one, which getsockname() reads back. The socket
    // never listens and is closed at once, so a later connection to that port is refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    closedPort = ntohs(address.sin_port);
    ::close(fd);
  }
  const fs::path offline = data.Path() / "offline model";
  // Only info.xml is written. The missing data/000.gz makes the second download fail.
  WriteText(offline / "data" / "info.xml", "<Model DisplayName=\"offline\"/>");

  DownloadManagerEx& m = h.Make();
  // A folder in the cache where the preview's file would be: neither readable nor writable.
  const std::string preview = base + "/company/Acme/pump/pump.png";
  // CachePathOf() asks the manager for its cache folder, so this has to come after Make().
  fs::create_directories(h.CachePathOf(preview));
  m.DownloadFile(h.requester, "InfoDownloaded", "file://" + (offline / "data/info.xml").string(),
                 true);
  m.DownloadFile(h.requester, "ModelDownloaded", "file://" + (offline / "data/000.gz").string(),
                 true);
  m.DownloadFile(h.requester, "GetOnlineData",
                 "http://127.0.0.1:" + std::to_string(closedPort) + "/Apps/qvlme.php", false);
  m.DownloadFile(h.requester, "GetOnlineImages", base + "/company/Acme/pump/pump.png", true);
  Drain();

  ASSERT_EQ(h.delivered.size(), 4u);
  // The space in the folder name is sent as "%20" and read back as a space.
  EXPECT_EQ(h.delivered[0].data.url,
            "file://" + (data.Path() / "offline%20model/data/info.xml").string());
  EXPECT_EQ(Text(0), "<Model DisplayName=\"offline\"/>");
  EXPECT_TRUE(h.delivered[1].data.isNetworkError);
  EXPECT_FALSE(h.delivered[1].data.error.empty());
  EXPECT_TRUE(h.delivered[2].data.isNetworkError);
  // The refused connection never produced an HTTP response, so it counts as a network error only.
  EXPECT_FALSE(h.delivered[2].data.isHttpError);
  // The server's URL shows the fallback: the unreadable cache entry was passed over and the
  // preview downloaded. Storing it then failed too, but the delivery still carries the full image.
  EXPECT_EQ(h.delivered[3].data.url, base + "/company/Acme/pump/pump.png");
  EXPECT_EQ(Text(3), ReadText(Root() / "company/Acme/pump/pump.png"));
  EXPECT_TRUE(log.HasPrefix("Download cache: cannot read file://" + h.CachePathOf(preview)));
  EXPECT_TRUE(log.Has("Download cache: cannot store " + h.CachePathOf(preview)));
  EXPECT_TRUE(m.CachedFiles().empty());
}

TEST_F(EndToEnd, ARelativeDataFolderGetsCacheHits) {
  // SPARESCOPE_HOME given relative to the working directory.
  const fs::path cwd = fs::current_path();
  // From the parent folder, the last part of the home path alone leads to the same directory.
  fs::current_path(h.home.Path().parent_path());
  ::setenv("SPARESCOPE_HOME", h.home.Path().filename().c_str(), 1);
  const std::string preview = base + "/company/Acme/pump/pump.png";
  DownloadManagerEx& m = h.Make();
  EXPECT_EQ(m.CacheFolder(), h.home.Path().generic_string() + "/Vantorel/QVLT/cache");
  m.DownloadFile(h.requester, "GetOnlineImages", preview, true);
  Drain();
  DownloadManagerEx& next = h.Make();
  next.DownloadFile(h.requester, "GetOnlineImages", preview, true);
  Drain();
  // The working directory and the environment belong to the whole process, so both are restored
  // before the ASSERT below can leave the test early.
  fs::current_path(cwd);
  ::setenv("SPARESCOPE_HOME", h.home.Path().c_str(), 1);

  ASSERT_EQ(h.delivered.size(), 2u);
  EXPECT_EQ(h.delivered[0].data.url, preview);
  EXPECT_EQ(h.delivered[1].data.url, "file://" + h.CachePathOf(preview));
  EXPECT_EQ(Text(1), ReadText(Root() / "company/Acme/pump/pump.png"));
  EXPECT_FALSE(log.HasPart("cannot read"));
  EXPECT_EQ(next.CachedFiles().size(), 1u);
}

// A server on 127.0.0.1 that answers every connection with a 1,000-byte body sent one byte
// every half second, until the client goes or the server is dropped.
class DripServer {
 public:
  // Port 0 lets the kernel choose. If any step fails, port stays 0 and no thread starts, which the
  // test checks before using the server.
  DripServer() {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port = ntohs(address.sin_port);
    worker = std::thread([this] { Serve(); });
  }
  ~DripServer() {
    // Set before the shutdown, which on Linux wakes a blocked accept(), so the worker finds the
    // flag or a failed accept and ends. A drip in progress notices within about half a second. The
    // listener is closed only after the join, so the worker never uses a closed descriptor.
    stopping = true;
    ::shutdown(listener, SHUT_RDWR);
    if (worker.joinable()) {
      worker.join();
    }
    ::close(listener);
  }
  int port = 0;

 private:
  void Serve() {
    while (!stopping) {
      // One connection is served at a time; others wait in the listen backlog.
      const int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) {
        return;
      }
      char request[4096];
      (void)::recv(fd, request, sizeof request, 0);
      const std::string head =
          "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nContent-Type: text/plain\r\n\r\n";
      // MSG_NOSIGNAL turns a write to a closed connection into an error result; otherwise SIGPIPE
      // would end the test process.
      bool open = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0;
      for (int sent = 0; open && !stopping && sent < 1000; ++sent) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        open = ::send(fd, "x", 1, MSG_NOSIGNAL) == 1;
      }
      ::close(fd);
    }
  }

  int listener = -1;
  // Atomic because the destructor sets it while the worker thread reads it.
  std::atomic<bool> stopping{false};
  std::thread worker;
};

TEST(EndToEndSlowServer, DripEndsAsANetworkErrorAndTheQueueMovesOn) {
  // Declared first and so destroyed last, after the harness and the client have gone.
  DripServer drip;
  ASSERT_NE(drip.port, 0);
  const std::string slow = "http://127.0.0.1:" + std::to_string(drip.port) + "/Apps/qvlme.php";

  platform::HttpOptions options;
  // The drip gives about 2 bytes per second, far below 100, so the one-second window is enough to
  // fail it.
  options.minBytesPerSecond = 100;
  options.rateWindow = std::chrono::seconds(1);
  platform::CurlHttp http(options);
  QuietCapture log;
  ManagerHarness h(http);
  h.Handle("GetOnlineData");
  h.Handle("InfoDownloaded");
  WriteText(h.home.Path() / "model/info.xml", "<Model/>");
  DownloadManagerEx& m = h.Make();
  // The slow request is queued first, so the second delivery proves that the queue went on after
  // the failure.
  m.DownloadFile(h.requester, "GetOnlineData", slow, false);
  m.DownloadFile(h.requester, "InfoDownloaded",
                 "file://" + (h.home.Path() / "model/info.xml").string(), false);
  // The cap only keeps a broken run from hanging (the drip alone would last 500 s).
  for (int i = 0; i < 30000 && m.GetRemainingFiles() > 0; ++i) {
    h.Frame(0.01);
    // The client is not given the harness's manual clock, so real time has to pass for its rate
    // window. The loop allows at least 30 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(h.delivered.size(), 2u);
  EXPECT_TRUE(h.delivered[0].data.isNetworkError);
  EXPECT_EQ(h.delivered[0].data.error,
            "too slow: " + slow + " moved less than 100 bytes/s over 1 s");
  // The few bytes that had arrived before the abort are not handed over.
  EXPECT_TRUE(h.delivered[0].data.Bytes().empty());
  EXPECT_FALSE(h.delivered[1].data.Failed());
  EXPECT_EQ(h.delivered[1].data.Text(), "<Model/>");
}

}  // namespace
}  // namespace sparescope::net::testing
