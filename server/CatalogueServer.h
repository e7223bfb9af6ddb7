#pragma once
// sparescope-server's HTTP side: the model files below /company/ as plain GETs, and the
// scripts below /Apps/. One log line per request: method, path (never the query), status and
// milliseconds.

#include "server/Catalogue.h"
#include "server/Scripts.h"
#include "server/ServerSettings.h"
#include "server/Storage.h"

#include <filesystem>
#include <memory>
#include <string>

namespace sparescope::server {

struct ServerOptions {
  std::filesystem::path dataRoot;
  std::string bind = "127.0.0.1";
  int port = 8470;
  ServerSettings settings;
};

class CatalogueServer {
 public:
  // Opens the data root (created when missing: catalogue.db, company/, outbox/); nullptr with
  // a log line when that fails.
  static std::unique_ptr<CatalogueServer> Create(const ServerOptions& options);
  ~CatalogueServer();
  CatalogueServer(const CatalogueServer&) = delete;
  CatalogueServer& operator=(const CatalogueServer&) = delete;

  // Binds to options.bind and options.port; false when the address cannot be used.
  bool Bind();
  // Binds to options.bind and a free port; the port, or -1.
  int BindToAnyPort();
  // Serves until Stop(); needs a successful bind first. False when serving failed.
  bool Listen();
  // Ends Listen() (from any thread); waits until serving has started, so a Stop() right
  // after the bind is not lost.
  void Stop();

  Storage& GetStorage() { return *storage; }
  Catalogue& GetCatalogue() { return *catalogue; }

 private:
  struct Http;
  explicit CatalogueServer(const ServerOptions& options);
  void Route();

  ServerOptions options;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<Catalogue> catalogue;
  std::unique_ptr<Scripts> scripts;
  std::unique_ptr<Http> http;
  bool bound = false;
};

}  // namespace sparescope::server
