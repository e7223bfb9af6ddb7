#pragma once
// sparescope-server's HTTP side: the model files below /company/ as plain GETs (see
// StaticFiles.h), the web viewer below /threejs/ (WebViewer.h), and the scripts below /Apps/, over
// the engine of HttpServer.h. Scripts run on a bounded pool of workers (503 when it is full), their
// logins through LoginService. One log line per request: method, path (never the query), status and
// milliseconds.

#include "server/Catalogue.h"
#include "server/ChangeWatch.h"
#include "server/HttpServer.h"
#include "server/LoginService.h"
#include "server/Scripts.h"
#include "server/ServerSettings.h"
#include "server/Storage.h"
#include "server/WebViewer.h"

#include <filesystem>
#include <memory>
#include <string>

namespace sparescope::server {

struct ServerOptions {
  std::filesystem::path dataRoot;
  std::string bind = "127.0.0.1";
  int port = 8470;
  ServerSettings settings;
  // The web viewer's files (native_qvl.html, its scripts and three.js).
  std::filesystem::path webRoot;
};

// Body and head limits of the routes.
constexpr std::size_t FORM_BODY_LIMIT = 1024 * 1024;
constexpr std::size_t SCRIPT_HEAD_LIMIT = 64 * 1024;
constexpr std::size_t FILE_HEAD_LIMIT = 8 * 1024;

class CatalogueServer {
 public:
  // Opens the data root (created when missing: catalogue.db, company/, outbox/; the
  // database and the outbox readable by the server's user only); nullptr with a log line
  // when that fails.
  static std::unique_ptr<CatalogueServer> Create(const ServerOptions& options);
  ~CatalogueServer();
  CatalogueServer(const CatalogueServer&) = delete;
  CatalogueServer& operator=(const CatalogueServer&) = delete;

  // Binds to options.bind and options.port; false when the address cannot be used.
  bool Bind();
  // Binds to options.bind and a free port; the port, or -1.
  int BindToAnyPort();
  // Serves until Stop(); needs a successful bind first. False when serving failed. Returns
  // once the requests in flight at Stop() have been answered and the scripts have ended.
  bool Listen();
  // Ends Listen() gracefully (from any thread); a Stop() before Listen() is not lost.
  void Stop();

  Storage& GetStorage() { return *storage; }
  Catalogue& GetCatalogue() { return *catalogue; }
  LoginService& GetLogins() { return *logins; }
  std::size_t OpenConnections() const;

 private:
  class Routes;
  explicit CatalogueServer(const ServerOptions& options);

  ServerOptions options;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<ChangeWatch> watch;
  std::unique_ptr<Catalogue> catalogue;
  std::unique_ptr<Scripts> scripts;
  std::unique_ptr<LoginService> logins;
  std::unique_ptr<WebViewer> web;
  std::unique_ptr<Routes> routes;
  std::unique_ptr<HttpServer> http;
  bool bound = false;
};

}  // namespace sparescope::server
