#pragma once
// The server's HTTP/1.1 engine (Boost.Beast over Boost.Asio): asynchronous, a few threads for
// any number of connections, no thread per connection. It knows nothing of the catalogue; a
// handler gives each route's limits and answers the requests.
//
// What a peer can make it do is bounded:
// - the head of a request (and, on a kept-alive connection, the wait for it) must be complete
//   within headTimeout; a body must make progress at least every bodyTimeout; an answer must
//   be taken at least every writeTimeout. A connection that misses one is closed.
// - connections beyond maxConnections in total or maxConnectionsPerAddress from one address
//   are closed as soon as they are accepted;
// - a head larger than the route's maxHeadBytes is answered 431, a body larger than its
//   maxBodyBytes 413 (refused from the Content-Length before any body byte is read), a
//   malformed request 400; each closes the connection.
// Stop() ends the serving gracefully: no new connection is taken, idle connections are
// closed, and every request whose head has begun arriving is read, handled and answered
// (within shutdownGrace) before Run() returns.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sparescope::server {

struct HttpLimits {
  std::size_t ioThreads = 0;  // 0: one per hardware thread
  std::size_t maxConnections = 4096;
  std::size_t maxConnectionsPerAddress = 128;
  std::chrono::milliseconds headTimeout{10000};
  std::chrono::milliseconds bodyTimeout{10000};
  std::chrono::milliseconds writeTimeout{30000};
  std::chrono::milliseconds shutdownGrace{30000};
  // The largest head any route accepts; a route's own limit is checked once it is known.
  std::size_t maxHeadBytes = 64 * 1024;
  // One log line per answered request: method, decoded path, status, milliseconds.
  bool logRequests = true;
};

struct RouteLimits {
  std::size_t maxHeadBytes = 8 * 1024;
  std::size_t maxBodyBytes = 0;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;  // as sent ("GET", "POST", ...)
  std::string target;  // the request target as sent, query included
  std::string path;    // the target before "?", undecoded
  std::string query;   // the target after "?", undecoded; "" without one
  HeaderList headers;
  std::string body;
  std::string clientAddress;

  // The first header of this name (compared ignoring case); "" when absent.
  std::string_view Header(std::string_view name) const;
};

// A file answer: the bytes [offset, offset + length) of an open file, sent with sendfile.
// The descriptor is closed when the answer is done.
class HttpFile {
 public:
  HttpFile(int fd, std::uint64_t offset, std::uint64_t length)
      : fd(fd), offset(offset), length(length) {}
  ~HttpFile();
  HttpFile(const HttpFile&) = delete;
  HttpFile& operator=(const HttpFile&) = delete;

  int fd;
  std::uint64_t offset;
  std::uint64_t length;
};

struct HttpResponse {
  int status = 200;
  HeaderList headers;  // Date, Content-Length and Connection are added by the engine
  std::string body;
  std::shared_ptr<HttpFile> file;  // when set, the answer's body instead of body
  bool headOnly = false;           // a HEAD answer: the head as for the body, no body bytes
};

class HttpSession;

// The way back to one request's connection. Send() may be called from any thread, exactly
// once per request; the answer is written on the connection's own strand.
class HttpResponder {
 public:
  explicit HttpResponder(std::shared_ptr<HttpSession> session) : session(std::move(session)) {}
  void Send(HttpResponse response) const;

 private:
  std::shared_ptr<HttpSession> session;
};

class HttpHandler {
 public:
  virtual ~HttpHandler() = default;
  // The limits of the route a head names; called on a connection's strand, must not block.
  virtual RouteLimits Limits(std::string_view method, std::string_view path) = 0;
  // Answers the request through responder (at once or later, from any thread). Called on a
  // connection's strand: work that blocks belongs on another thread.
  virtual void Handle(HttpRequest request, HttpResponder responder) = 0;
};

class HttpServer {
 public:
  HttpServer(const HttpLimits& limits, HttpHandler& handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on address and port (0: a free port); the port, or -1 with a log line.
  int Bind(const std::string& address, int port);
  // Serves on the I/O threads (the calling one among them) until Stop() has finished the
  // requests in flight. False when nothing is bound.
  bool Run();
  // Asks Run() to end, from any thread (a signal handler's thread included); returns at once.
  // A Stop() before Run() makes Run() return at once.
  void Stop();

  // The connections now open; for tests and the shutdown.
  std::size_t OpenConnections() const;

  struct State;

 private:
  std::shared_ptr<State> state;
};

}  // namespace sparescope::server
