// The HTTP engine under the catalogue routes: limits, time limits, connection caps,
// keep-alive, file answers for caches and proxies, and the graceful stop.

#include "ServerFixture.h"

#include <poll.h>

#include <chrono>

namespace sparescope::server::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// True when the server closes the connection within the time (nothing else arrives).
bool ClosedWithin(int fd, std::chrono::milliseconds time) {
  // poll gives 0 when the time runs out and -1 on an error, and both count as not closed.
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(time.count())) <= 0) {
    return false;
  }
  char byte;
  // A result of 0 is an orderly close and -1 a reset. A byte still unread gives false even if the
  // close follows it, so callers must drain earlier answers first.
  return ::recv(fd, &byte, 1, 0) <= 0;
}

class Engine : public ServerFixture {
 protected:
  // The short time limits keep the tests quick. The test clients all connect over loopback and so
  // share one address, which means that a test may hold at most six connections at a time, those
  // of RawGet included.
  void Configure(ServerOptions& options) override {
    options.settings.http.headTimeout = 400ms;
    options.settings.http.bodyTimeout = 400ms;
    options.settings.http.maxConnectionsPerAddress = 6;
  }
  void SetUp() override {
    ServerFixture::SetUp();
    Publish("Acme", "pump", "Gear pump");
  }
  // Each header line in extra must bring its own line end. A body is appended to the result by the
  // caller, and "Connection: close" lets the end of the answer be seen as the end of the
  // connection.
  std::string Head(const std::string& line, const std::string& extra = "") {
    return line + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "Connection: close\r\n\r\n";
  }
};

// The limits depend on the route: 9000 bytes of padding are too much for a file, while a script
// takes a query of 20000. For bodies the border is 1048576 bytes: hex 100001 is 1048577, one too
// many, and the accepted form has 46 bytes of fields before its padding, which fills it up to
// exactly 1048576.
TEST_F(Engine, RouteLimitsRefuseOversizedHeadsAndBodies) {
  const std::string search = "/Apps/search_xml.php?model=company/Acme/pump&field=Description";
  struct Case {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"file head over 8 KB",
       Head("GET /company/Acme/pump/folders.txt", "X-Pad: " + std::string(9000, 'a') + "\r\n"),
       431},
      {"script query of 20 KB", Head("GET " + search + "&value=" + std::string(20000, 'x')), 200},
      {"any head over 64 KB", Head("GET " + search, "X-Pad: " + std::string(70000, 'a') + "\r\n"),
       431},
      // Refused from the length alone: no byte of the body is sent.
      {"form body over 1 MB",
       Head("POST /Apps/order.php",
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 1048577\r\n"),
       413},
      {"chunked body over 1 MB",
       Head("POST /Apps/search_xml.php", "Transfer-Encoding: chunked\r\n") + "100001\r\n" +
           std::string(0x100001, 'a') + "\r\n0\r\n\r\n",
       413},
      {"form body of 1 MB",
       Head("POST /Apps/search_xml.php",
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 1048576\r\n") +
           "model=company/Acme/pump&field=Description&pad=" + std::string(1048576 - 46, 'p'),
       200},
      {"body on a file route",
       Head("POST /company/Acme/pump/folders.txt", "Content-Length: 1\r\n") + "x", 413},
      {"not HTTP", "HELLO\r\n\r\n", 400},
      {"unknown route", Head("GET /Apps/"), 404},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RawExchange(port, c.request).status, c.status) << c.what;
  }
}

TEST_F(Engine, KeptAliveConnectionsAnswerPipelinedRequestsInOrder) {
  int fd = Connect(port);
  ASSERT_GE(fd, 0);
  // The three requests go out in one piece, before any answer is read. The last one asks for the
  // close that ends ReceiveAll.
  SendAll(
      fd,
      "GET /company/Acme/pump/folders.txt HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /company/Acme/pump/missing HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /company/Acme/pump/data/Motor/000.gz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::string text = ReceiveAll(fd);
  ::close(fd);
  size_t first = text.find("HTTP/1.1 200");
  size_t second = text.find("HTTP/1.1 404");
  size_t third = text.find("HTTP/1.1 200", first + 1);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  // A missing third answer would pass the comparison above, because npos is larger than any
  // position.
  EXPECT_NE(third, std::string::npos);
  // "motor bytes" has 11 characters, and nothing may follow them.
  EXPECT_EQ(text.substr(text.size() - 11), "motor bytes");
}

TEST_F(Engine, SlowHeadsAndStalledBodiesAreCutWhileOthersAreServed) {
  std::vector<int> slow;
  // Four held connections and one for each RawGet below make five, which stays under the cap of
  // six.
  for (int i = 0; i < 4; ++i) {
    int fd = Connect(port);
    ASSERT_GE(fd, 0);
    slow.push_back(fd);
  }
  // A head that trickles in, a head that never ends, a kept-alive connection left idle after
  // an answer, a stalled body.
  SendAll(slow[0], "GET /company/Acme/pump/folders.txt HTTP/1.1\r\n");
  SendAll(slow[1], "GET /comp");
  SendAll(slow[2], "GET /company/Acme/pump/folders.txt HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string answer;
  char buffer[4096];
  // The answer is read up to this text, because bytes left over would make ClosedWithin return
  // false for this connection.
  while (answer.find("/Motor/\n") == std::string::npos) {
    ssize_t n = ::recv(slow[2], buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0);
    answer.append(buffer, static_cast<size_t>(n));
  }
  // The head is complete and promises 100 bytes, but 6 arrive, so here the body's time limit
  // applies and not the head's.
  SendAll(slow[3],
          "POST /Apps/search_xml.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nmodel=");
  auto start = std::chrono::steady_clock::now();
  // The trickle takes about 300 ms, less than the 400 ms a head may take, so the lines go to a
  // connection that is still open. The RawGet in between shows that the waiting connections hold
  // up nobody else.
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(100ms);
    SendAll(slow[0], "X-Slow: " + std::to_string(i) + "\r\n");
    EXPECT_EQ(RawGet(port, "/company/Acme/pump/folders.txt").status, 200);
  }
  for (int fd : slow) {
    EXPECT_TRUE(ClosedWithin(fd, 2000ms));
    ::close(fd);
  }
  // Each wait above may last 2000 ms, so four in a row could hide a slow cut. This bounds them
  // together, trickle included.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
}

TEST_F(Engine, ConnectionsBeyondTheCapOfAnAddressAreClosedAtOnce) {
  std::vector<int> open;
  for (int i = 0; i < 6; ++i) {
    open.push_back(Connect(port));
  }
  // connect returns once the kernel has finished the handshake, which can be before the server has
  // counted the connection. Polling for up to a second bridges that gap.
  for (int i = 0; i < 100 && server->OpenConnections() < 6; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(server->OpenConnections(), 6u);
  int extra = Connect(port);
  ASSERT_GE(extra, 0);
  EXPECT_TRUE(ClosedWithin(extra, 1000ms));
  ::close(extra);
  ::close(open.back());
  open.pop_back();
  // The server must have noticed the close first, or the next request would be the seventh
  // connection and be refused.
  for (int i = 0; i < 100 && server->OpenConnections() > 5; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(RawGet(port, "/company/Acme/pump/folders.txt").status, 200);
  for (int fd : open) {
    ::close(fd);
  }
}

// The value of a header in a raw answer; "" when absent.
std::string HeaderOf(const std::string& answer, const std::string& name) {
  // The leading line break ties the name to the start of a line, so a longer header name that ends
  // the same way does not match. Upper and lower case must match too.
  std::string key = "\r\n" + name + ": ";
  size_t pos = answer.find(key);
  // A hit beyond the blank line belongs to the body and is no header.
  if (pos == std::string::npos || pos > answer.find("\r\n\r\n")) {
    return "";
  }
  pos += key.size();
  return answer.substr(pos, answer.find("\r\n", pos) - pos);
}

std::string BodyOf(const std::string& answer) {
  size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? "" : answer.substr(end + 4);
}

TEST_F(Engine, FilesAnswerConditionalAndRangeRequests) {
  // Large enough to be sent with sendfile.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  // Neighbouring bytes differ, so a range taken from a wrong offset is noticed: byte 1 is 7919 >>
  // 3 = 989, kept as 221, and byte 2 is 1979, kept as 187.
  for (size_t i = 0; i < big.size(); ++i) {
    big[i] = static_cast<char>((i * 7919) >> 3);
  }
  const fs::path file = Root() / "company/Acme/pump/data/big.bin";
  WriteText(file, big);
  const std::string target = "/company/Acme/pump/data/big.bin";
  RawAnswer plain = RawExchange(port, Head("GET " + target));
  ASSERT_EQ(plain.status, 200);
  // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of 3 MB.
  EXPECT_TRUE(BodyOf(plain.text) == big);
  const std::string etag = HeaderOf(plain.text, "ETag");
  const std::string modified = HeaderOf(plain.text, "Last-Modified");
  ASSERT_FALSE(etag.empty());
  ASSERT_FALSE(modified.empty());
  EXPECT_EQ(HeaderOf(plain.text, "Accept-Ranges"), "bytes");
  EXPECT_EQ(HeaderOf(plain.text, "Content-Type"), "application/octet-stream");
  const std::string size = std::to_string(big.size());

  // The file has 3145745 bytes, so its last offset is 3145744. "bytes=-3" therefore gives
  // 3145742-3145744, and a range that starts at 3145745 gets 416. Both ends of a range count: 2-5
  // is four bytes. Several ranges at once, or an If-Range tag that does not match, bring the whole
  // file with 200.
  struct Case {
    std::string headers;
    int status;
    std::string body;
    std::string contentRange;
  } cases[] = {
      {"If-None-Match: " + etag + "\r\n", 304, "", ""},
      {"If-None-Match: \"other\", W/" + etag + "\r\n", 304, "", ""},
      {"If-None-Match: \"other\"\r\n", 200, big, ""},
      {"If-Modified-Since: " + modified + "\r\n", 304, "", ""},
      {"If-Modified-Since: Sat, 01 Jan 2000 00:00:00 GMT\r\n", 200, big, ""},
      {"Range: bytes=2-5\r\n", 206, big.substr(2, 4), "bytes 2-5/" + size},
      {"Range: bytes=-3\r\n", 206, big.substr(big.size() - 3),
       "bytes " + std::to_string(big.size() - 3) + "-" + std::to_string(big.size() - 1) + "/" +
           size},
      {"Range: bytes=1048576-\r\n", 206, big.substr(1048576),
       "bytes 1048576-" + std::to_string(big.size() - 1) + "/" + size},
      {"Range: bytes=" + size + "-\r\n", 416, "Range not satisfiable", "bytes */" + size},
      {"Range: bytes=0-1,4-5\r\n", 200, big, ""},
      {"Range: bytes=2-5\r\nIf-Range: \"other\"\r\n", 200, big, ""},
      {"Range: bytes=2-5\r\nIf-Range: " + etag + "\r\n", 206, big.substr(2, 4),
       "bytes 2-5/" + size},
  };
  for (const Case& c : cases) {
    RawAnswer answer = RawExchange(port, Head("GET " + target, c.headers));
    EXPECT_EQ(answer.status, c.status) << c.headers;
    EXPECT_TRUE(BodyOf(answer.text) == c.body) << c.headers;
    EXPECT_EQ(HeaderOf(answer.text, "Content-Range"), c.contentRange) << c.headers;
  }

  RawAnswer head = RawExchange(port, Head("HEAD " + target));
  EXPECT_EQ(head.status, 200);
  // HEAD reports the length a GET would send, but no body follows.
  EXPECT_EQ(HeaderOf(head.text, "Content-Length"), size);
  EXPECT_EQ(BodyOf(head.text), "");
  EXPECT_EQ(HeaderOf(head.text, "ETag"), etag);

  // A changed file has another tag.
  WriteText(file, "changed");
  RawAnswer changed = RawExchange(port, Head("GET " + target, "If-None-Match: " + etag + "\r\n"));
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(BodyOf(changed.text), "changed");
}

// 16 MB is more than socket buffers usually hold, so the server is still sending when the peer
// closes. Writing to such a socket fails and by default raises SIGPIPE, which would end this whole
// process, as the server runs in one of its threads.
TEST_F(Engine, PeersLeavingDuringAFileDoNotEndTheServer) {
  WriteText(Root() / "company/Acme/pump/data/huge.bin", std::string(16 * 1024 * 1024, 'h'));
  for (int i = 0; i < 5; ++i) {
    int fd = Connect(port);
    ASSERT_GE(fd, 0);
    SendAll(fd, Head("GET /company/Acme/pump/data/huge.bin"));
    char some[1024];
    // One successful read proves that the transfer has begun before the connection is dropped.
    EXPECT_GT(::recv(fd, some, sizeof some, 0), 0);
    ::close(fd);
  }
  EXPECT_EQ(RawGet(port, "/company/Acme/pump/folders.txt").status, 200);
}

TEST(HttpDates, FormatAndParse) {
  EXPECT_EQ(FormatHttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
  // The older form with a full weekday name and a two-digit year is not accepted. A failure is
  // nullopt and not 0, since 0 is itself a valid time.
  EXPECT_EQ(ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), std::nullopt);
  EXPECT_EQ(ParseHttpDate("yesterday"), std::nullopt);
}

}  // namespace
}  // namespace sparescope::server::testing
