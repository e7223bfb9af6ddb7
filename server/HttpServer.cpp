/*
 * Serves HTTP/1.x over asynchronous sockets, one I/O thread per context, with each connection kept
 * on one of them. Bind opens the listening socket; Run then starts the threads, accepts until Stop
 * is called and closes down within a grace time. An accepted connection becomes an HttpSession,
 * which reads a head, asks the handler for the route's limits, reads the body and hands the
 * request over. The answer comes back through HttpResponder, possibly from another thread. State
 * holds what the threads share; its mutex guards the session maps and the stop request.
 */
#include "server/HttpServer.h"

#include "platform/log/Log.h"
#include "platform/text/PercentEncoding.h"
#include "server/LogText.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/resource.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace sparescope::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using platform::Log;
using Clock = std::chrono::steady_clock;

namespace {

// Files up to this size are read and sent with the head in one write; larger ones go out
// with sendfile after it.
constexpr std::uint64_t INLINE_FILE_BYTES = 64 * 1024;
// The most that one sendfile call is asked to send; SendFile loops over larger files.
constexpr std::size_t SENDFILE_CHUNK = 4 * 1024 * 1024;
// After a refusal the rest of what the peer sends is read (and dropped) this long, so the
// answer is not lost to a reset.
constexpr std::chrono::milliseconds DRAIN_TIME{2000};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Converts between the two string view types without copying, so the text must outlive the result.
std::string_view View(beast::string_view text) {
  return {text.data(), text.size()};
}

// "Thu, 24 Dec 2026 20:00:00 GMT", made once a second per thread.
const std::string& HttpDateNow() {
  // Being thread_local, the cache needs no lock. The returned reference holds its text until the
  // same thread calls again in a later second.
  thread_local std::time_t cachedSecond = 0;
  thread_local std::string cached;
  std::time_t now = std::time(nullptr);
  if (now != cachedSecond) {
    static const char* const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", DAYS[tm.tm_wday % 7],
                  tm.tm_mday, MONTHS[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    cached = text;
    cachedSecond = now;
  }
  return cached;
}

// sendfile() to a peer that has gone raises SIGPIPE, which would end the process; the error
// it returns instead is handled where it is sent.
void IgnoreBrokenPipes() {
  static std::once_flag once;
  // The signal setting belongs to the whole process, so once is enough however many servers bind.
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// Each connection takes a descriptor, and so does a file being sent. A process may raise its soft
// limit up to the hard one without privileges; if that fails, the old limit stays in force.
void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

// The object owns its descriptor; a negative fd means it has none.
HttpFile::~HttpFile() {
  if (fd >= 0) {
    ::close(fd);
  }
}

// The first header of that name wins. An absent header and an empty one both give an empty view,
// and the view is valid only while the request's headers are.
std::string_view HttpRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoreCase(key, name)) {
      return value;
    }
  }
  return {};
}

// Sessions refer to this by plain reference, so it has to outlive them. The mutex guards
// stopRequested, sessions, perAddress and lastRefusalLog; changed is notified when a stop is
// requested and when a session ends.
struct HttpServer::State {
  State(const HttpLimits& l, HttpHandler& h) : limits(l), handler(h) {}

  void Accept();
  void OnAccept(beast::error_code ec, tcp::socket socket);
  void Forget(HttpSession* session, const std::string& address);

  HttpLimits limits;
  HttpHandler& handler;
  mutable std::mutex mutex;
  std::condition_variable changed;
  bool stopRequested = false;
  bool bound = false;
  // Atomic because the I/O threads read it without taking the mutex.
  std::atomic<bool> stopping{false};
  // The weak pointers let a session die as soon as its last handler or responder lets go. The raw
  // key lets the destructor remove its entry, at a time when the weak pointer can no longer be
  // locked.
  std::unordered_map<HttpSession*, std::weak_ptr<HttpSession>> sessions;
  std::unordered_map<std::string, std::size_t> perAddress;
  Clock::time_point lastRefusalLog{};
  // One context per I/O thread: a connection lives on one thread, so its handlers need no
  // strand and no thread wakes another. Declared after the maps: destroyed first, while the
  // maps still exist for the sessions that pending handlers hold.
  std::vector<std::unique_ptr<net::io_context>> contexts = MakeContexts(limits.ioThreads);
  std::size_t nextContext = 0;  // used on the acceptor's context only
  // Declared after contexts because it is built from the first of them; it is also destroyed
  // before them.
  tcp::acceptor acceptor{contexts.front()->get_executor()};
  net::steady_timer acceptRetry{contexts.front()->get_executor()};

  static std::vector<std::unique_ptr<net::io_context>> MakeContexts(std::size_t threads) {
    // Zero asks for one thread per processor. hardware_concurrency may itself return 0 when it
    // cannot tell, hence the minimum of 1.
    std::size_t count = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::unique_ptr<net::io_context>> made;
    for (std::size_t i = 0; i < count; ++i) {
      // The hint 1 tells asio that a single thread runs this context, which holds because Run
      // starts exactly one for each.
      made.push_back(std::make_unique<net::io_context>(1));
    }
    return made;
  }
};

// One connection, as a state machine: Head, Body if there is one, Handling, Writing, then Head
// again on a kept connection, else Closed, with Draining between after a refusal. Pending handlers
// and the responder own it through shared pointers, and it is destroyed when the last of them
// goes. Its members carry no lock, so they may be touched only on its own context's thread.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  // The parameters shadow the members. The timer needs this->socket because the parameter has been
  // moved from by then, and the member socket must stay declared before timer.
  HttpSession(HttpServer::State& state, tcp::socket socket, std::string address)
      : state(state),
        socket(std::move(socket)),
        timer(this->socket.get_executor()),
        address(std::move(address)) {}

  // Forget takes the state's mutex, so the last pointer to a session must not be dropped while
  // that mutex is held.
  ~HttpSession() { state.Forget(this, address); }

  net::any_io_executor Executor() { return socket.get_executor(); }

  void Start() {
    beast::error_code ec;
    // Sends small writes at once instead of waiting to gather more; if the option fails the
    // connection still works.
    socket.set_option(tcp::no_delay(true), ec);
    ReadHead();
  }

  // On the strand: closes the connection unless a request has begun arriving on it.
  void StopIfIdle() {
    if (phase != Phase::Head) {
      return;
    }
    beast::error_code ec;
    // Bytes may already be read into buffer or still wait in the kernel; either way a request has
    // begun and is served.
    if (buffer.size() == 0 && socket.available(ec) == 0) {
      Close();
    }
  }

  // On the strand: writes the answer of the request being handled.
  void Deliver(HttpResponse response) {
    // Accepts an answer only for a request in the handler's hands. A second one that comes while
    // the first is being written, or one that comes after the connection closed, is dropped.
    if (phase != Phase::Handling) {
      return;
    }
    phase = Phase::Writing;
    answer = std::move(response);
    // Settled before FormatHead, which writes the Connection header from it. A server that is
    // stopping thus ends each connection after its current answer.
    keepAlive = keepAlive && !state.stopping && !closeAfter;
    // Taken before the body is dropped for headOnly: such an answer with a 500-byte body still
    // says Content-Length: 500 and sends none of it.
    std::uint64_t length = answer.file ? answer.file->length : answer.body.size();
    head = FormatHead(answer, length);
    if (answer.headOnly) {
      answer.body.clear();
      answer.file.reset();
    }
    if (answer.file && answer.file->length <= INLINE_FILE_BYTES) {
      answer.body.resize(answer.file->length);
      std::size_t done = 0;
      // pread may return less than asked, so it repeats until the buffer is full. A result of 0
      // means the file is now shorter than its stated length; nothing has been sent yet, so
      // closing leaves no half answer.
      while (done < answer.body.size()) {
        ssize_t n = ::pread(answer.file->fd, answer.body.data() + done, answer.body.size() - done,
                            static_cast<off_t>(answer.file->offset + done));
        if (n <= 0) {
          Log::Error("Server: cannot read a file being sent");
          Close();
          return;
        }
        done += static_cast<std::size_t>(n);
      }
      answer.file.reset();
    }
    Arm(state.limits.writeTimeout);
    // The buffers only point at head and answer.body, so neither may change until OnHeadWritten
    // runs.
    std::array<net::const_buffer, 2> buffers{net::buffer(head), net::buffer(answer.body)};
    net::async_write(socket, buffers,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       self->OnHeadWritten(ec);
                     });
  }

 private:
  enum class Phase { Head, Body, Handling, Writing, Draining, Closed };

  // One timer wait at a time: moving the deadline later is a store, and a wait that ends
  // early waits again for the rest, so a request costs no timer update of its own. Only a
  // deadline earlier than the wait sets the timer anew.
  void Arm(std::chrono::milliseconds duration) {
    // With a wait running until second 10, a new deadline at 30 is only stored; the wait ends at
    // 10 and starts again for 30. A new deadline at 5 replaces the wait at once.
    deadline = Clock::now() + duration;
    if (!timerWaiting || deadline < timer.expiry()) {
      Wait();
    }
  }

  // Leaves a running wait alone; when it ends it finds this value and does nothing. An Arm before
  // then can use the same wait.
  void Disarm() { deadline = Clock::time_point::max(); }

  void Wait() {
    timerWaiting = true;
    // Setting a new expiry cancels the old wait, but its handler still runs, perhaps without an
    // error if it was already queued. The number tells it that it was replaced, so it leaves
    // timerWaiting to its successor.
    ++waitId;
    timer.expires_at(deadline);
    timer.async_wait([self = shared_from_this(), id = waitId](beast::error_code ec) {
      if (id != self->waitId) {
        return;  // replaced by a wait for an earlier deadline
      }
      self->timerWaiting = false;
      if (ec || self->phase == Phase::Closed || self->deadline == Clock::time_point::max()) {
        return;
      }
      if (Clock::now() >= self->deadline) {
        self->OnTimeout();
      } else {
        self->Wait();
      }
    });
  }

  void OnTimeout() {
    // Handling has no deadline here: the handler may take as long as it needs.
    if (phase == Phase::Head || phase == Phase::Body || phase == Phase::Writing ||
        phase == Phase::Draining) {
      Close();
    }
  }

  void ReadHead() {
    phase = Phase::Head;
    // Bytes left in buffer belong to a request the peer has already sent behind the last one, so
    // that request is still read.
    if (state.stopping && buffer.size() == 0) {
      Close();
      return;
    }
    request = HttpRequest{};
    // A parser serves one message only, so each request gets a fresh one. buffer is kept, since it
    // may hold the start of the next request.
    headParser.emplace();
    headParser->header_limit(static_cast<std::uint32_t>(state.limits.maxHeadBytes));
    // The route's body limit is checked once the head names the route.
    headParser->body_limit(std::numeric_limits<std::uint64_t>::max());
    // On a kept connection this also limits how long the peer may stay idle between requests.
    Arm(state.limits.headTimeout);
    http::async_read_header(socket, buffer, *headParser,
                            [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
                              self->OnHead(ec, bytes);
                            });
  }

  void OnHead(beast::error_code ec, std::size_t bytes) {
    if (ec) {
      if (ec == http::error::header_limit) {
        Refuse(431, "Request header fields too large");
      } else if (ec == http::error::body_limit) {
        Refuse(413, "Payload too large");
      } else if (ec.category() ==
                     beast::http::make_error_code(http::error::bad_target).category() &&
                 ec != http::error::end_of_stream && ec != http::error::partial_message) {
        Refuse(400, "Bad request");
      } else {
        Close();
      }
      return;
    }
    started = Clock::now();
    const auto& h = headParser->get();
    request = HttpRequest{};
    request.method = std::string(h.method_string());
    request.target = std::string(h.target());
    std::size_t question = request.target.find('?');
    // The target "/parts?id=7" gives the path "/parts" and the query "id=7". Without "?" the count
    // is npos and the path is the whole target. Neither is percent-decoded here.
    request.path = request.target.substr(0, question);
    if (question != std::string::npos) {
      request.query = request.target.substr(question + 1);
    }
    request.clientAddress = address;
    keepAlive = headParser->keep_alive();
    http10 = h.version() < 11;
    closeAfter = false;
    // Asked before any of the body is awaited, so a declared length that is too large is refused
    // without reading it through.
    RouteLimits route = state.handler.Limits(request.method, request.path);
    // The parser has already enforced the server-wide head limit, so a route can only tighten it.
    if (bytes > route.maxHeadBytes) {
      Refuse(431, "Request header fields too large");
      return;
    }
    auto contentLength = headParser->content_length();
    // A chunked body states no length in advance. It is refused here only where the route takes no
    // body at all; otherwise the limit set on bodyParser catches it while it is read.
    if ((contentLength && *contentLength > route.maxBodyBytes) ||
        (headParser->chunked() && route.maxBodyBytes == 0)) {
      Refuse(413, "Payload too large");
      return;
    }
    request.headers.reserve(8);
    bool expectContinue = false;
    for (const auto& field : h) {
      request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
      if (field.name() == http::field::expect &&
          EqualsIgnoreCase(View(field.value()), "100-continue")) {
        expectContinue = true;
      }
    }
    // The new parser takes over the head already parsed. h refers into headParser, so it must not
    // be used after this.
    bodyParser.emplace(std::move(*headParser));
    headParser.reset();
    bodyParser->body_limit(route.maxBodyBytes);
    // A request without a body is complete already; waiting for more would hang until the timeout.
    if (bodyParser->is_done()) {
      Dispatch();
      return;
    }
    phase = Phase::Body;
    // The peer holds its body back until it is told to go on. HTTP/1.0 has no such interim answer.
    if (expectContinue && !http10) {
      // Static, because the write goes on after this function has returned.
      static const std::string CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
      Arm(state.limits.writeTimeout);
      net::async_write(socket, net::buffer(CONTINUE),
                       [self = shared_from_this()](beast::error_code writeEc, std::size_t) {
                         if (writeEc) {
                           self->Close();
                         } else {
                           self->ReadBody();
                         }
                       });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    phase = Phase::Body;
    // Set anew for each read, so it limits the pause between pieces of the body and not the time
    // for all of it.
    Arm(state.limits.bodyTimeout);
    http::async_read_some(
        socket, buffer, *bodyParser,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnBody(ec); });
  }

  void OnBody(beast::error_code ec) {
    if (ec) {
      // Reached by a body whose size was not known from the head and that grew past the route's
      // limit.
      if (ec == http::error::body_limit) {
        Refuse(413, "Payload too large");
      } else {
        Close();
      }
      return;
    }
    if (bodyParser->is_done()) {
      Dispatch();
    } else {
      ReadBody();
    }
  }

  void Dispatch() {
    Disarm();
    phase = Phase::Handling;
    // The body is moved out before the reset destroys the parser holding it.
    request.body = std::move(bodyParser->get().body());
    bodyParser.reset();
    // Copies for the log line in Finish, since request itself is moved into the handler.
    logMethod = request.method;
    logPath = request.path;
    try {
      // The responder shares ownership of the session, so the handler may return first and answer
      // later.
      state.handler.Handle(std::move(request), HttpResponder(shared_from_this()));
    } catch (const std::exception& e) {
      // If the handler had already answered on this thread before it threw, the phase is past
      // Handling and Deliver drops this 500.
      Log::Error(std::string("Server: a request failed: ") + e.what());
      HttpResponse failed;
      failed.status = 500;
      failed.body = "Internal error";
      failed.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
      Deliver(std::move(failed));
    }
  }

  // Answers with status and closes the connection, reading what the peer still sends.
  void Refuse(int status, const char* text) {
    Disarm();
    headParser.reset();
    bodyParser.reset();
    logMethod = request.method.empty() ? "-" : request.method;
    logPath = request.path;
    // A refusal can come before OnHead has set the start time, which would otherwise be that of an
    // earlier request.
    started = Clock::now();
    // Deliver accepts an answer only in this phase.
    phase = Phase::Handling;
    // The rest of the refused request is unread and could be taken for a new one, so the
    // connection must not be used again.
    closeAfter = true;
    HttpResponse response;
    response.status = status;
    response.body = text;
    response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    Deliver(std::move(response));
  }

  std::string FormatHead(const HttpResponse& response, std::uint64_t length) const {
    std::string out;
    out.reserve(256);
    out += "HTTP/1.1 ";
    out += std::to_string(response.status);
    out += ' ';
    out += View(http::obsolete_reason(static_cast<http::status>(response.status)));
    out += "\r\nDate: ";
    out += HttpDateNow();
    out += "\r\n";
    for (const auto& [name, value] : response.headers) {
      out += name;
      out += ": ";
      out += value;
      out += "\r\n";
    }
    // A 304 has no body and names no length of its own.
    if (response.status != 304 && response.status >= 200) {
      out += "Content-Length: ";
      out += std::to_string(length);
      out += "\r\n";
    }
    // HTTP/1.1 keeps a connection open unless told otherwise, and 1.0 closes it unless told
    // otherwise, so only the departures from those defaults are written.
    if (!keepAlive) {
      out += "Connection: close\r\n";
    } else if (http10) {
      out += "Connection: keep-alive\r\n";
    }
    out += "\r\n";
    return out;
  }

  void OnHeadWritten(beast::error_code ec) {
    if (ec) {
      Close();
      return;
    }
    // Small files and plain bodies went out with the head; a file still held here is a large one.
    if (answer.file) {
      SendFile();
      return;
    }
    Finish();
  }

  // Progress is kept in the file's own offset and length, so a later call goes on where this one
  // stopped. For 10 MiB, if the socket takes 1 MiB and then blocks, the offset is at 1 MiB and 9
  // MiB are left.
  void SendFile() {
    HttpFile& file = *answer.file;
    beast::error_code ec;
    // On a blocking socket sendfile would hold up this thread and with it the other connections on
    // its context.
    socket.native_non_blocking(true, ec);
    while (file.length > 0) {
      off_t offset = static_cast<off_t>(file.offset);
      ssize_t n = ::sendfile(
          socket.native_handle(), file.fd, &offset,
          static_cast<std::size_t>(std::min<std::uint64_t>(file.length, SENDFILE_CHUNK)));
      if (n > 0) {
        file.offset += static_cast<std::uint64_t>(n);
        file.length -= static_cast<std::uint64_t>(n);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // Each stall gets the full write timeout, so a slow peer that keeps reading can take a
        // large file to its end.
        Arm(state.limits.writeTimeout);
        socket.async_wait(tcp::socket::wait_write,
                          [self = shared_from_this()](beast::error_code waitEc) {
                            if (waitEc) {
                              self->Close();
                            } else {
                              self->SendFile();
                            }
                          });
        return;
      }
      if (n < 0 && errno == EINTR) {
        continue;
      }
      // The file shrank while being sent, or the peer is gone: the length promised cannot
      // be kept, so the connection ends.
      Close();
      return;
    }
    answer.file.reset();
    Finish();
  }

  void Finish() {
    Disarm();
    // The time runs from the parsed head, or from the refusal, until the last byte was handed to
    // the kernel, not until the peer received it.
    long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    if (state.limits.logRequests) {
      Log::Info(LogValue(logMethod) + " " + LogValue(platform::PercentDecode(logPath, false)) +
                " " + std::to_string(answer.status) + " " + std::to_string(ms) + " ms");
    }
    // Cleared only after the log line above has read the status.
    answer = HttpResponse{};
    head.clear();
    logMethod.clear();
    logPath.clear();
    // Tested first: a refused connection has keepAlive false as well, but must be drained before
    // it closes.
    if (closeAfter) {
      Drain();
    } else if (keepAlive) {
      ReadHead();
    } else {
      Close();
    }
  }

  void Drain() {
    phase = Phase::Draining;
    beast::error_code ec;
    // Tells the peer that nothing more will come while still reading from it. When the peer closes
    // too, the read ends with an error and DrainSome closes.
    socket.shutdown(tcp::socket::shutdown_send, ec);
    // Armed once and not renewed in DrainSome, so it limits the whole drain however steadily the
    // peer sends.
    Arm(DRAIN_TIME);
    DrainSome();
  }

  void DrainSome() {
    socket.async_read_some(net::buffer(scratch),
                           [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec || self->phase != Phase::Draining) {
                               self->Close();
                             } else {
                               self->DrainSome();
                             }
                           });
  }

  void Close() {
    // May be called more than once: closing makes pending operations end with errors, and their
    // handlers call Close again.
    if (phase == Phase::Closed) {
      return;
    }
    phase = Phase::Closed;
    Disarm();
    timer.cancel();
    beast::error_code ec;
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
  }

  HttpServer::State& state;
  tcp::socket socket;
  net::steady_timer timer;
  std::string address;
  beast::flat_buffer buffer;
  std::optional<http::request_parser<http::empty_body>> headParser;
  std::optional<http::request_parser<http::string_body>> bodyParser;
  HttpRequest request;
  HttpResponse answer;
  std::string head;
  std::string logMethod;
  std::string logPath;
  std::array<char, 16 * 1024> scratch{};
  Clock::time_point started{};
  Phase phase = Phase::Head;
  Clock::time_point deadline = Clock::time_point::max();
  bool timerWaiting = false;
  unsigned waitId = 0;
  bool keepAlive = true;
  bool http10 = false;
  bool closeAfter = false;
};

void HttpResponder::Send(HttpResponse response) const {
  // Holds the session until the answer is delivered. dispatch runs Deliver at once when already on
  // the session's thread, else queues it there, so Send may be called from other threads.
  auto s = session;
  net::dispatch(s->Executor(),
                [s, r = std::move(response)]() mutable { s->Deliver(std::move(r)); });
}

void HttpServer::State::Accept() {
  // Hands out the contexts in turn: with three, connections go to 0, 1, 2 and 0 again. The new
  // socket belongs to target, but OnAccept runs on the acceptor's context.
  net::io_context& target = *contexts[nextContext++ % contexts.size()];
  acceptor.async_accept(target, [this](beast::error_code ec, tcp::socket socket) {
    OnAccept(ec, std::move(socket));
  });
}

void HttpServer::State::OnAccept(beast::error_code ec, tcp::socket socket) {
  if (ec) {
    // Run closed the acceptor; not calling Accept again ends the loop.
    if (ec == net::error::operation_aborted || !acceptor.is_open()) {
      return;
    }
    // Out of descriptors or a passing network error: try again shortly instead of spinning.
    Log::Warning("Server: accept failed: " + ec.message());
    acceptRetry.expires_after(std::chrono::milliseconds(50));
    acceptRetry.async_wait([this](beast::error_code waitEc) {
      if (!waitEc && acceptor.is_open()) {
        Accept();
      }
    });
    return;
  }
  if (stopping) {
    return;
  }
  beast::error_code addressEc;
  // With an error code a peer that has already gone does not throw.
  std::string address = socket.remote_endpoint(addressEc).address().to_string();
  std::shared_ptr<HttpSession> session;
  {
    std::lock_guard lock(mutex);
    std::size_t& fromAddress = perAddress[address];
    if (sessions.size() >= limits.maxConnections ||
        fromAddress >= limits.maxConnectionsPerAddress) {
      if (fromAddress == 0) {
        perAddress.erase(address);
      }
      auto now = Clock::now();
      if (now - lastRefusalLog > std::chrono::seconds(10)) {
        lastRefusalLog = now;
        Log::Warning("Server: connection from " + address + " refused (" +
                     std::to_string(sessions.size()) + " open, " + std::to_string(fromAddress) +
                     " from that address)");
      }
      socket.close(addressEc);
      Accept();
      return;
    }
    // Counted before the session exists, because the session's destructor counts it down again.
    ++fromAddress;
    session = std::make_shared<HttpSession>(*this, std::move(socket), address);
    sessions.emplace(session.get(), session);
  }
  // The map holds only a weak pointer, so this capture keeps the session alive until Start has
  // begun a read that holds it.
  net::dispatch(session->Executor(), [session] { session->Start(); });
  Accept();
}

// Runs in the session's destructor, on whichever thread dropped the last pointer. Erasing a count
// that reaches zero keeps the map to addresses with open connections.
void HttpServer::State::Forget(HttpSession* session, const std::string& address) {
  {
    std::lock_guard lock(mutex);
    sessions.erase(session);
    auto it = perAddress.find(address);
    if (it != perAddress.end() && --it->second == 0) {
      perAddress.erase(it);
    }
  }
  changed.notify_all();
}

// The limits are copied, but the handler is kept by reference and must outlive the server.
HttpServer::HttpServer(const HttpLimits& limits, HttpHandler& handler)
    : state(std::make_shared<State>(limits, handler)) {}

HttpServer::~HttpServer() {
  Stop();
}

int HttpServer::Bind(const std::string& address, int port) {
  IgnoreBrokenPipes();
  RaiseOpenFileLimit();
  beast::error_code ec;
  // Takes a numeric address only; a host name such as "localhost" is not looked up and gives -1.
  auto ip = net::ip::make_address(address, ec);
  if (!ec) {
    tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    state->acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
      // Lets a restarted server bind while old connections on the port are still in their closing
      // wait.
      state->acceptor.set_option(net::socket_base::reuse_address(true), ec);
      state->acceptor.bind(endpoint, ec);
    }
    if (!ec) {
      state->acceptor.listen(net::socket_base::max_listen_connections, ec);
    }
  }
  if (ec) {
    beast::error_code closeEc;
    state->acceptor.close(closeEc);
    return -1;
  }
  state->bound = true;
  // Read back from the socket, so port 0 returns the one the system chose.
  return state->acceptor.local_endpoint(ec).port();
}

bool HttpServer::Run() {
  State& s = *state;
  if (!s.bound) {
    return false;
  }
  {
    std::lock_guard lock(s.mutex);
    // A Stop that came before Run counts as well, and it is not reset, so a server that was
    // stopped does not run again.
    if (s.stopRequested) {
      return true;
    }
  }
  using Guard = net::executor_work_guard<net::io_context::executor_type>;
  std::vector<Guard> work;
  std::vector<std::thread> threads;
  for (auto& context : s.contexts) {
    // Without a guard, run() would return as soon as its context had nothing to do, before the
    // first connection reached it.
    work.push_back(net::make_work_guard(*context));
    threads.emplace_back([&context] { context->run(); });
  }
  // Posted, so that the acceptor is used on its own context's thread only; closing it below
  // follows the same rule.
  net::post(s.acceptor.get_executor(), [&s] { s.Accept(); });
  {
    std::unique_lock lock(s.mutex);
    s.changed.wait(lock, [&s] { return s.stopRequested; });
  }
  // Set before the sessions are gathered: one that finishes a request from now on closes by
  // itself.
  s.stopping = true;
  net::post(s.acceptor.get_executor(), [&s] {
    beast::error_code ec;
    s.acceptor.close(ec);
    s.acceptRetry.cancel();
  });
  // Strong pointers are collected under the lock and used after it, since dropping the last one
  // runs Forget, which takes the same mutex.
  std::vector<std::shared_ptr<HttpSession>> open;
  {
    std::lock_guard lock(s.mutex);
    for (auto& [raw, weak] : s.sessions) {
      if (auto session = weak.lock()) {
        open.push_back(std::move(session));
      }
    }
  }
  for (auto& session : open) {
    net::dispatch(session->Executor(), [session] { session->StopIfIdle(); });
  }
  open.clear();
  {
    std::unique_lock lock(s.mutex);
    // The wait releases the mutex, so ending sessions can remove themselves and wake it. Busy ones
    // have this long to finish.
    if (!s.changed.wait_for(lock, s.limits.shutdownGrace, [&s] { return s.sessions.empty(); })) {
      Log::Warning("Server: " + std::to_string(s.sessions.size()) +
                   " connections still open after the shutdown grace time");
    }
  }
  work.clear();
  for (auto& context : s.contexts) {
    // Ends run() even with handlers pending. Those stay in the contexts, with the sessions they
    // hold, until State is destroyed.
    context->stop();
  }
  for (std::thread& t : threads) {
    t.join();
  }
  return true;
}

// Only asks: it returns at once, while Run may still be closing connections.
void HttpServer::Stop() {
  {
    std::lock_guard lock(state->mutex);
    state->stopRequested = true;
  }
  state->changed.notify_all();
}

// Counts sessions not yet destroyed, including a closed one that a handler or responder still
// holds.
std::size_t HttpServer::OpenConnections() const {
  std::lock_guard lock(state->mutex);
  return state->sessions.size();
}

}  // namespace sparescope::server
