#include "server/CatalogueServer.h"

#include "platform/log/Log.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <system_error>
#include <thread>

namespace sparescope::server {

namespace fs = std::filesystem;
using platform::Log;

namespace {

constexpr size_t MAX_REQUEST_BYTES = 8u * 1024 * 1024;

thread_local std::optional<std::chrono::steady_clock::time_point> requestStart;

std::string ContentType(const fs::path& file) {
  std::string ext = file.extension().string();
  for (char& c : ext) {
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  if (ext == ".xml") {
    return "application/xml";
  }
  if (ext == ".txt") {
    return "text/plain; charset=utf-8";
  }
  if (ext == ".png") {
    return "image/png";
  }
  if (ext == ".jpg" || ext == ".jpeg") {
    return "image/jpeg";
  }
  if (ext == ".pdf") {
    return "application/pdf";
  }
  // Model files ("000.gz") go out as plain bytes: a gzip content type or encoding could make
  // a client unpack them before the model reader sees them.
  return "application/octet-stream";
}

std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      c = '?';
    }
  }
  return out;
}

FormFields ReadForm(const httplib::Request& req) {
  FormFields form;
  for (const auto& [key, value] : req.params) {
    form.fields.emplace_back(key, value);
  }
  for (const auto& [key, file] : req.files) {
    form.fields.emplace_back(key, file.content);
  }
  size_t question = req.target.find('?');
  if (question != std::string::npos) {
    form.rawParts.push_back(req.target.substr(question + 1));
  }
  if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
    form.rawParts.push_back(req.body);
  }
  return form;
}

void Answer(httplib::Response& res, const ScriptAnswer& answer) {
  res.status = answer.status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(answer.body, answer.contentType.c_str());
}

}  // namespace

struct CatalogueServer::Http {
  httplib::Server server;
  std::atomic<bool> listenStarted{false};
  std::atomic<bool> listenDone{false};
  std::atomic<bool> stopRequested{false};
};

std::unique_ptr<CatalogueServer> CatalogueServer::Create(const ServerOptions& options) {
  std::error_code ec;
  fs::create_directories(options.dataRoot / "outbox", ec);
  if (ec) {
    Log::Error("Server: cannot create the data folder " + options.dataRoot.string() + ": " +
               ec.message());
    return nullptr;
  }
  std::unique_ptr<CatalogueServer> server(new CatalogueServer(options));
  server->storage = Storage::Open(options.dataRoot / "catalogue.db");
  if (!server->storage) {
    return nullptr;
  }
  server->catalogue = std::make_unique<Catalogue>(*server->storage, options.dataRoot);
  server->scripts = std::make_unique<Scripts>(*server->storage, *server->catalogue,
                                              options.settings, options.dataRoot);
  server->Route();
  return server;
}

CatalogueServer::CatalogueServer(const ServerOptions& serverOptions)
    : options(serverOptions), http(std::make_unique<Http>()) {}

CatalogueServer::~CatalogueServer() = default;

void CatalogueServer::Route() {
  httplib::Server& s = http->server;
  s.set_payload_max_length(MAX_REQUEST_BYTES);
  // Small answers (catalogue, descriptions) would otherwise wait for the peer's delayed ACK.
  s.set_tcp_nodelay(true);
  // The application fetches a model's files one after another over one connection. A kept
  // connection holds its worker thread, so there are more workers than cores.
  s.set_keep_alive_max_count(100);
  s.new_task_queue = [] {
    return new httplib::ThreadPool(std::max(32u, 4 * std::thread::hardware_concurrency()));
  };
  s.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    requestStart = std::chrono::steady_clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  s.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    long long ms = 0;
    if (requestStart) {
      ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 *requestStart)
               .count();
      requestStart.reset();
    }
    // req.path never holds the query string, where the passwords travel.
    Log::Info(Printable(req.method) + " " + Printable(req.path) + " " + std::to_string(res.status) +
              " " + std::to_string(ms) + " ms");
  });
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) {
      res.set_content(res.status == 404 ? "Not found" : "Error", "text/plain; charset=utf-8");
    }
  });

  auto catalogueHandler = [this](const httplib::Request& req, httplib::Response& res) {
    std::string host = req.get_header_value("Host");
    Answer(res, scripts->CatalogueAnswer(ReadForm(req), host.empty() ? "" : "http://" + host));
  };
  auto credentialsHandler = [this](const httplib::Request& req, httplib::Response& res) {
    Answer(res, scripts->Credentials(ReadForm(req)));
  };
  auto searchHandler = [this](const httplib::Request& req, httplib::Response& res) {
    Answer(res, scripts->Search(ReadForm(req)));
  };
  auto removeHandler = [this](const httplib::Request& req, httplib::Response& res) {
    Answer(res, scripts->RemoveModel(ReadForm(req)));
  };
  for (auto [path, handler] :
       {std::pair<const char*, httplib::Server::Handler>{"/Apps/qvlme.php", catalogueHandler},
        {"/Apps/check_credentials.php", credentialsHandler},
        {"/Apps/search_xml.php", searchHandler},
        {"/Apps/remove_model.php", removeHandler}}) {
    s.Get(path, handler);
    s.Post(path, handler);
  }
  s.Post(R"(/Apps/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    if (!scripts->IsOrderScript(req.matches[1].str())) {
      Answer(res, {404, "Not found", "text/plain; charset=utf-8"});
      return;
    }
    Answer(res, scripts->Order(ReadForm(req)));
  });

  s.Get(R"(/company/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
    auto file = catalogue->Files().Resolve(req.matches[1].str());
    if (!file) {
      Answer(res, {403, "Forbidden", "text/plain; charset=utf-8"});
      return;
    }
    std::error_code ec;
    std::uintmax_t size = fs::file_size(*file, ec);
    if (ec || !fs::is_regular_file(*file, ec)) {
      Answer(res, {404, "Not found", "text/plain; charset=utf-8"});
      return;
    }
    auto stream = std::make_shared<std::ifstream>(*file, std::ios::binary);
    if (!*stream) {
      Answer(res, {404, "Not found", "text/plain; charset=utf-8"});
      return;
    }
    res.set_content_provider(static_cast<size_t>(size), ContentType(*file),
                             [stream](size_t offset, size_t length, httplib::DataSink& sink) {
                               char buffer[64 * 1024];
                               stream->seekg(static_cast<std::streamoff>(offset));
                               size_t n = std::min(length, sizeof buffer);
                               stream->read(buffer, static_cast<std::streamsize>(n));
                               std::streamsize got = stream->gcount();
                               if (got <= 0) {
                                 return false;
                               }
                               sink.write(buffer, static_cast<size_t>(got));
                               return true;
                             });
  });
}

bool CatalogueServer::Bind() {
  bound = http->server.bind_to_port(options.bind, options.port);
  if (!bound) {
    Log::Error("Server: cannot listen on " + options.bind + ":" + std::to_string(options.port));
  }
  return bound;
}

int CatalogueServer::BindToAnyPort() {
  int port = http->server.bind_to_any_port(options.bind);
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
  http->listenStarted = true;
  bool ok = !http->stopRequested && http->server.listen_after_bind();
  http->listenDone = true;
  return ok || http->stopRequested;
}

void CatalogueServer::Stop() {
  http->stopRequested = true;
  if (!http->listenStarted) {
    return;
  }
  while (!http->server.is_running() && !http->listenDone) {
    std::this_thread::yield();
  }
  http->server.stop();
}

}  // namespace sparescope::server
