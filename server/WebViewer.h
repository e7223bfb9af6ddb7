#pragma once
// The web viewer below /threejs/: the page native_qvl.html?company=C&model=M (the link the
// catalogue copies), its scripts, styles and icons from the web folder (public: code only),
// and the model's data for the page, named by the same query:
//   model.json?company=C&model=M[&folder=F]   the structure (WebModel.h)
//   model.glb?company=C&model=M[&folder=F]    the model as binary glTF
//   document?company=C&model=M&file=D         a document of the model's documents folder
// F is a sub-model's folder below the model's data folder. Company, model, folder and file
// are confined to the company's own folder. With WebViewerAccess::Login the page and its data
// need a login of the company (HTTP Basic, checked like the catalogue's logins); otherwise
// they are public, as the model files below /company/ are.

#include "server/HttpServer.h"
#include "server/LoginService.h"
#include "server/PathGuard.h"
#include "server/WorkPool.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sparescope::server {

enum class WebViewerAccess { Public, Login };

class WebViewer {
 public:
  static constexpr std::string_view PREFIX = "/threejs/";

  // companies: the guard over <data root>/company; webRoot: the folder of the page's files.
  WebViewer(const PathGuard& companies, const std::filesystem::path& webRoot,
            WebViewerAccess access, LoginService& logins);

  void Handle(const HttpRequest& request, const HttpResponder& responder);
  void Stop() { pool.Stop(); }

  // "user:password" of a "Basic" Authorization header; std::nullopt for any other form.
  static std::optional<std::pair<std::string, std::string>> BasicCredentials(
      std::string_view header);

 private:
  enum class Kind { Page, Structure, Model, Document };
  void Serve(Kind kind, const std::shared_ptr<const HttpRequest>& request,
             const HttpResponder& responder);

  const PathGuard& companies;
  std::optional<PathGuard> web;
  WebViewerAccess access;
  LoginService& logins;
  WorkPool pool;
};

}  // namespace sparescope::server
