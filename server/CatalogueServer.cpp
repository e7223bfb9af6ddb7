/*
 * Answers HTTP requests with model files, web viewer content and script results, and owns the
 * services behind them from start to end. Create builds those services in dependency order; after
 * it, Bind or BindToAnyPort must succeed before Listen will serve. Requests enter through
 * Routes::Handle, which picks a route by path prefix. Script requests are answered at once when a
 * cached login allows it, and otherwise go to the worker pool, where RunScript passes them through
 * the login service. Their results travel as ScriptAnswer and become an HttpResponse in ToResponse
 * just before sending.
 */
#include "server/CatalogueServer.h"

#include "platform/log/Log.h"
#include "platform/text/PercentEncoding.h"
#include "server/ChangeWatch.h"
#include "server/FormParser.h"
#include "server/LogText.h"
#include "server/StaticFiles.h"
#include "server/WorkPool.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

namespace sparescope::server {

namespace fs = std::filesystem;
using platform::Log;

namespace {

constexpr std::string_view APPS = "/Apps/";
constexpr std::string_view COMPANY = "/company/";

// Script answers depend on the login and the current database, so "no-store" keeps browsers and
// proxies from reusing them. A retryAfterSeconds of 0 means that no Retry-After header is sent.
HttpResponse ToResponse(ScriptAnswer answer) {
  HttpResponse r;
  r.status = answer.status;
  r.body = std::move(answer.body);
  r.headers = {{"Content-Type", answer.contentType}, {"Cache-Control", "no-store"}};
  if (answer.retryAfterSeconds > 0) {
    r.headers.emplace_back("Retry-After", std::to_string(answer.retryAfterSeconds));
  }
  return r;
}

ScriptAnswer Plain(int status, std::string text, int retryAfter = 0) {
  ScriptAnswer a{status, std::move(text), "text/plain; charset=utf-8"};
  a.retryAfterSeconds = retryAfter;
  return a;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  // The size test must come first: std::equal reads prefix.size() characters of the text and would
  // run past the end of a shorter one.
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           // tolower is undefined for negative values, which a plain char above 127 can be, hence
           // the casts.
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// Collects the fields of the query first and those of the body after them, so a name sent in both
// appears twice, in that order. bodyNames records which names came from the body. A body of
// another content type adds no fields.
FormFields ReadForm(const HttpRequest& request) {
  FormFields form;
  form.rawQuery = request.query;
  // The application writes "+" in its queries as "%20", so a "+" there is a "+" (of a
  // password sent as it is).
  form.fields = ParseUrlEncoded(request.query, false);
  std::string_view type = request.Header("Content-Type");
  FormList body;
  // Just the start is compared, because the header may go on with parameters such as ";
  // charset=utf-8" or the multipart boundary.
  if (StartsWithIgnoreCase(type, "application/x-www-form-urlencoded")) {
    body = ParseUrlEncoded(request.body, true);
  } else if (StartsWithIgnoreCase(type, "multipart/form-data")) {
    if (!ParseMultipart(request.body, MultipartBoundary(type), body)) {
      Log::Warning("Server: a multipart form ends early; its complete parts are used");
    }
  }
  for (auto& field : body) {
    // The name has to be copied before the next statement moves the field away.
    form.bodyNames.push_back(field.first);
    form.fields.push_back(std::move(field));
  }
  return form;
}

// The address logins are throttled by: the peer's, or behind a trusted proxy the one the
// proxy names in X-Real-IP (a client's own X-Real-IP is never believed).
std::string ClientAddress(const HttpRequest& request, const std::vector<std::string>& proxies) {
  // Addresses are compared as text, so a proxy is recognised only when it is listed exactly as
  // clientAddress spells it.
  if (std::find(proxies.begin(), proxies.end(), request.clientAddress) == proxies.end()) {
    return request.clientAddress;
  }
  std::string_view real = request.Header("X-Real-IP");
  return real.empty() ? request.clientAddress : std::string(real);
}

// None means that no fixed script has the name. Handle then refuses a GET and treats a POST as
// Order, so None is not passed on to RunScript.
enum class Script { Catalogue, Credentials, Search, Remove, WhereUsed, Order, None };

// Matching is exact, including upper and lower case. A result of None is not yet a refusal, since
// the name may still be that of an order script.
Script FixedScript(std::string_view name) {
  if (name == "qvlme.php") {
    return Script::Catalogue;
  }
  if (name == "check_credentials.php") {
    return Script::Credentials;
  }
  if (name == "search_xml.php") {
    return Script::Search;
  }
  if (name == "remove_model.php") {
    return Script::Remove;
  }
  if (name == "where_used.php") {
    return Script::WhereUsed;
  }
  return Script::None;
}

}  // namespace

// Reaches the services through its server at request time, so scripts, logins, catalogue and web
// must be set before the engine delivers the first request.
class CatalogueServer::Routes : public HttpHandler {
 public:
  // hardware_concurrency may return 0 when the number is unknown; the maximum turns 0 or 2 into 4
  // and leaves 16 as it is.
  Routes(CatalogueServer& server)
      : server(server), pool("Scripts", std::max(4u, std::thread::hardware_concurrency()), 1024) {}

  RouteLimits Limits(std::string_view, std::string_view path) override {
    // The prefix alone decides, whatever the method: forms below /Apps/ may have a body of 1 MiB,
    // while other paths may have none. substr shortens itself to the path, so a path shorter than
    // the prefix simply does not match.
    if (path.substr(0, APPS.size()) == APPS) {
      return {SCRIPT_HEAD_LIMIT, FORM_BODY_LIMIT};
    }
    return {FILE_HEAD_LIMIT, 0};
  }

  void Handle(HttpRequest request, HttpResponder responder) override {
    // The address is settled before any routing, so AnswerAtOnce and RunScript both give the login
    // service the same one.
    request.clientAddress = ClientAddress(request, server.options.settings.trustedProxies);
    // This view points into the request and must not be used once the request is moved into shared
    // below.
    const std::string_view path = request.path;
    if (path.substr(0, COMPANY.size()) == COMPANY) {
      if (request.method != "GET" && request.method != "HEAD") {
        HttpResponse r = ToResponse(Plain(405, "Method not allowed"));
        r.headers.emplace_back("Allow", "GET, HEAD");
        responder.Send(std::move(r));
        return;
      }
      // Decoding comes after the route has been chosen, so an escape in the rest cannot change the
      // route: "/company/A%20B/x" gives "A B/x".
      std::string relative = platform::PercentDecode(path.substr(COMPANY.size()), false);
      const std::string& redirect = server.options.settings.fileRedirect;
      // An empty fileRedirect setting means that the files are served from here.
      responder.Send(redirect.empty()
                         ? FileAnswer(server.catalogue->Files(), relative, request)
                         : RedirectAnswer(server.catalogue->Files(), relative, redirect));
      return;
    }
    if (path.substr(0, WebViewer::PREFIX.size()) == WebViewer::PREFIX) {
      server.web->Handle(request, responder);
      return;
    }
    if (path.substr(0, APPS.size()) != APPS ||
        (request.method != "GET" && request.method != "POST")) {
      responder.Send(ToResponse(Plain(404, "Not found")));
      return;
    }
    std::string name = platform::PercentDecode(path.substr(APPS.size()), false);
    Script script = FixedScript(name);
    // A POST with an unknown name is taken for an order for now; RunScript tests on a worker
    // whether such an order script exists. A GET cannot be an order and ends here.
    if (script == Script::None) {
      if (request.method != "POST") {
        responder.Send(ToResponse(Plain(404, "Not found")));
        return;
      }
      script = Script::Order;
    }
    if (script == Script::Catalogue || script == Script::Credentials) {
      // An empty result means that nothing has been sent, so the request goes on to the pool. This
      // has to happen before the request is moved.
      if (auto answer = AnswerAtOnce(script, request)) {
        responder.Send(ToResponse(*answer));
        return;
      }
    }
    // The connection's thread does not wait for the worker, so the request moves into shared
    // ownership and lives as long as the posted task needs it.
    auto shared = std::make_shared<HttpRequest>(std::move(request));
    bool queued = pool.TryPost(
        [this, script, name, shared, responder] { RunScript(script, name, shared, responder); });
    // The task took a copy of the responder, so the one here can still answer when the pool
    // refuses the task.
    if (!queued) {
      responder.Send(ToResponse(Plain(503, "The server is busy; try again later", 1)));
    }
  }

  void Stop() { pool.Stop(); }

 private:
  // A logged-in client's catalogue and credentials requests are answered on the
  // connection's own thread when the login and the answer are known without blocking.
  std::optional<ScriptAnswer> AnswerAtOnce(Script script, const HttpRequest& request) {
    FormFields form = ReadForm(request);
    std::string password = form.Password("password");
    // One stamp for the login and the answer: the database as it is now.
    const std::uint64_t stamp = server.watch ? server.watch->Stamp() : 0;
    auto known = server.logins->CheckCached(form.Get("company"), form.Get("user"), password,
                                            request.clientAddress, stamp);
    // An unknown login or a busy login service is left to the worker path, where
    // LoginService::Check does the full check.
    if (!known || known->status == LoginStatus::Busy) {
      return std::nullopt;
    }
    if (known->status == LoginStatus::Throttled) {
      return Plain(429, "Too many failed logins; try again later", known->retryAfterSeconds);
    }
    Scripts& scripts = *server.scripts;
    if (script == Script::Credentials) {
      return scripts.Credentials(known->account, password);
    }
    // Without an account the answer needs neither the host nor the stamp, so the kept answers are
    // not consulted.
    if (!known->account) {
      return scripts.CatalogueAnswer(std::nullopt, "");
    }
    std::string host(request.Header("Host"));
    return scripts.KeptCatalogueAnswer(*known->account, host.empty() ? "" : "http://" + host,
                                       stamp);
  }

  // Runs on a pool worker. The login callback may run later and on another thread, so it captures
  // copies and shared pointers and no references to this call's locals.
  void RunScript(Script script, const std::string& name,
                 const std::shared_ptr<HttpRequest>& request, const HttpResponder& responder) {
    Scripts& scripts = *server.scripts;
    // Tested before the form is read and the login checked, so an unknown name costs neither.
    if (script == Script::Order && !scripts.IsOrderScript(name)) {
      responder.Send(ToResponse(Plain(404, "Not found")));
      return;
    }
    auto form = std::make_shared<FormFields>(ReadForm(*request));
    // Search is the one script here that runs without a login.
    if (script == Script::Search) {
      responder.Send(ToResponse(scripts.Search(*form)));
      return;
    }
    // Removal requests name their login fields differently from the other scripts, so the set of
    // names must be chosen before the password is read.
    const LoginFieldNames& names =
        script == Script::Remove ? Scripts::REMOVAL_LOGIN : Scripts::LOGIN;
    std::string password = form->Password(names.password);
    std::string host(request->Header("Host"));
    server.logins->Check(
        form->Get(names.company), form->Get(names.user), password, request->clientAddress,
        [this, script, form, password, host, responder](LoginOutcome outcome) {
          if (outcome.status == LoginStatus::Throttled) {
            responder.Send(ToResponse(
                Plain(429, "Too many failed logins; try again later", outcome.retryAfterSeconds)));
            return;
          }
          if (outcome.status == LoginStatus::Busy) {
            responder.Send(ToResponse(
                Plain(503, "The server is busy; try again later", outcome.retryAfterSeconds)));
            return;
          }
          // Kept as a closure so that it can run right here or be posted to the pool. It takes the
          // account out of outcome; afterwards just outcome.status may be read.
          auto answer = [this, script, form, password, host,
                         account = std::move(outcome.account)]() -> ScriptAnswer {
            Scripts& s = *server.scripts;
            switch (script) {
              case Script::Catalogue:
                return s.CatalogueAnswer(account, host.empty() ? "" : "http://" + host);
              case Script::Credentials:
                return s.Credentials(account, password);
              case Script::Remove:
                return s.RemoveModel(*form, account);
              case Script::WhereUsed:
                return s.WhereUsed(*form, account);
              case Script::Order:
                return s.Order(*form, account);
              // Search was answered before the login and None was replaced in Handle; they are
              // listed to keep the switch complete.
              case Script::Search:
              case Script::None:
                break;
            }
            return Plain(404, "Not found");
          };
          // A login verified on a hash worker hands the script back to the script workers.
          if (outcome.status == LoginStatus::Invalid || script != Script::Order) {
            responder.Send(ToResponse(answer()));
            return;
          }
          // The pool can be full even though the login succeeded. The order has not run at that
          // point, so the client can send it again.
          if (!pool.TryPost([answer, responder] { responder.Send(ToResponse(answer())); })) {
            responder.Send(ToResponse(Plain(503, "The server is busy; try again later", 1)));
          }
        });
  }

  CatalogueServer& server;
  WorkPool pool;
};

std::unique_ptr<CatalogueServer> CatalogueServer::Create(const ServerOptions& options) {
  std::error_code ec;
  // Creating the outbox also creates the data root above it; folders that already exist are no
  // error.
  fs::create_directories(options.dataRoot / "outbox", ec);
  if (ec) {
    Log::Error("Server: cannot create the data folder " + options.dataRoot.string() + ": " +
               ec.message());
    return nullptr;
  }
  // Orders, accounts and mails are for the server's user alone.
  fs::permissions(options.dataRoot / "outbox", fs::perms::owner_all, fs::perm_options::replace, ec);
  // Files left from earlier runs are narrowed to reading and writing by their owner. Each has its
  // own error code, so one file that fails does not end the loop.
  for (const auto& entry : fs::directory_iterator(options.dataRoot / "outbox", ec)) {
    std::error_code fileEc;
    if (entry.is_regular_file(fileEc)) {
      fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write,
                      fs::perm_options::replace, fileEc);
    }
  }
  // The constructor is private, so std::make_unique cannot call it.
  std::unique_ptr<CatalogueServer> server(new CatalogueServer(options));
  server->storage = Storage::OpenLocation(options.settings.database, options.dataRoot,
                                          options.settings.databaseConnections);
  if (!server->storage) {
    return nullptr;
  }
  // The order matters from here on: each service receives references or pointers to ones made
  // before it, and watch must exist before scripts and logins take its pointer.
  server->watch = std::make_unique<ChangeWatch>(server->storage->Database());
  server->catalogue = std::make_unique<Catalogue>(*server->storage, options.dataRoot);
  server->scripts =
      std::make_unique<Scripts>(*server->storage, *server->catalogue, options.settings,
                                options.dataRoot, server->watch.get());
  server->scripts->WritePendingMails(options.settings.pendingMailSeconds);
  server->logins =
      std::make_unique<LoginService>(*server->storage, server->watch.get(), options.settings.login,
                                     options.settings.passwordStrength);
  server->web = std::make_unique<WebViewer>(
      server->catalogue->Files(), options.webRoot,
      options.settings.webViewerLogin ? WebViewerAccess::Login : WebViewerAccess::Public,
      *server->logins);
  server->routes = std::make_unique<Routes>(*server);
  // The engine comes last, since it needs the finished routes to hand requests to.
  server->http = std::make_unique<HttpServer>(options.settings.http, *server->routes);
  return server;
}

// The options are copied, because Routes reads the settings during requests, when the caller's
// object may be gone.
CatalogueServer::CatalogueServer(const ServerOptions& serverOptions) : options(serverOptions) {}

// The pointers are tested because a Create that fails to open the storage destroys a server that
// has no services yet.
CatalogueServer::~CatalogueServer() {
  // The workers hold answers for the connections: they end before the engine does.
  if (routes) {
    routes->Stop();
  }
  if (web) {
    web->Stop();
  }
  if (logins) {
    logins->Stop();
  }
  // The remaining members are then destroyed in reverse order of declaration, so storage outlives
  // the services that refer to it.
  http.reset();
}

bool CatalogueServer::Bind() {
  int port = http->Bind(options.bind, options.port);
  // Listen relies on this flag, so a failed attempt also clears an earlier success.
  bound = port > 0;
  if (!bound) {
    Log::Error("Server: cannot listen on " + options.bind + ":" + std::to_string(options.port));
  }
  return bound;
}

int CatalogueServer::BindToAnyPort() {
  // Port 0 asks the system for a free port; the engine returns the one it got.
  int port = http->Bind(options.bind, 0);
  bound = port > 0;
  if (!bound) {
    Log::Error("Server: cannot listen on " + options.bind);
    return -1;
  }
  return port;
}

bool CatalogueServer::Listen() {
  if (!bound) {
    return false;
  }
  return http->Run();
}

void CatalogueServer::Stop() {
  http->Stop();
}

std::size_t CatalogueServer::OpenConnections() const {
  return http->OpenConnections();
}

}  // namespace sparescope::server
