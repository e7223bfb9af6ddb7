/*
 * Answers GET and HEAD requests for the viewer page, its static files and the data of one model.
 * Handle sorts requests by name: static files are answered on the calling thread, whereas the page
 * and the model's data go to the worker pool, after a login check when access asks for one. Serve
 * then runs on a worker, works out company, model and folder from the query, checks that they lie
 * below the company root and sends the answer. A request is answered once, by whichever step first
 * settles it.
 */
#include "server/WebViewer.h"

#include "platform/log/Log.h"
#include "platform/text/PercentEncoding.h"
#include "server/FormParser.h"
#include "server/StaticFiles.h"
#include "server/WebModel.h"

#include <array>
#include <cctype>
#include <system_error>

namespace sparescope::server {

namespace fs = std::filesystem;
using platform::Log;

namespace {

constexpr std::string_view PAGE = "native_qvl.html";

HttpResponse Text(int status, std::string text) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(text);
  r.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}};
  return r;
}

// The first field of that name wins. A missing field and an empty one both give "", so callers
// treat them alike.
std::string Field(const FormList& fields, std::string_view name) {
  for (const auto& [key, value] : fields) {
    if (key == name) {
      return value;
    }
  }
  return "";
}

// A "/"-separated path below a folder, every segment a plain name; "" stays "" (with ok).
std::optional<std::string> RelativePath(std::string_view text, bool allowEmpty) {
  // Outer slashes are dropped before the check: "/000006/" becomes "000006", and "//" counts as
  // empty.
  while (!text.empty() && text.front() == '/') {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == '/') {
    text.remove_suffix(1);
  }
  if (text.empty()) {
    return allowEmpty ? std::optional<std::string>("") : std::nullopt;
  }
  // For "a/b" the passes check "a" (0 to 1) and "b" (2 to 3), then start is 4 and the loop ends.
  // One refused segment refuses the whole path.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    if (!PathGuard::IsSafeSegment(text.substr(start, end - start))) {
      return std::nullopt;
    }
    start = end + 1;
  }
  return std::string(text);
}

// The 6-bit value of a base64 character, such as 26 for 'a'; -1 for anything else, including '=',
// which the caller must handle first.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') {
    return c - 'A';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 26;
  }
  if (c >= '0' && c <= '9') {
    return c - '0' + 52;
  }
  return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// The company's folder name: the link the catalogue copies names the company in lower case,
// so a folder that differs only in letter case is the company's (an exact name first).
std::optional<std::string> CompanyFolder(const PathGuard& companies, const std::string& name) {
  std::error_code ec;
  if (fs::is_directory(companies.Root() / name, ec)) {
    return name;
  }
  auto lower = [](std::string text) {
    for (char& c : text) {
      // The cast keeps bytes above 127 from reaching tolower as negative values, for which its
      // behaviour is undefined.
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
  };
  const std::string wanted = lower(name);
  // When several folders differ only in letter case, the first in directory order is taken, and
  // that order is unspecified. A root that cannot be opened gives no entries and so no company.
  for (const auto& entry : fs::directory_iterator(companies.Root(), ec)) {
    const std::string found = entry.path().filename().string();
    if (lower(found) == wanted && entry.is_directory(ec)) {
      return found;
    }
  }
  return std::nullopt;
}

}  // namespace

// The guard and the login service are kept by reference and must outlive the viewer. Two workers
// serve at most 256 waiting jobs. Without a web folder, web stays empty and Handle answers 404 to
// the model data requests too.
WebViewer::WebViewer(const PathGuard& companies, const fs::path& webRoot, WebViewerAccess access,
                     LoginService& logins)
    : companies(companies), access(access), logins(logins), pool("Web viewer", 2, 256) {
  std::error_code ec;
  if (fs::is_directory(webRoot, ec)) {
    web.emplace(webRoot);
  } else {
    Log::Warning("Server: no web viewer files in " + webRoot.string() +
                 "; the web viewer answers 404");
  }
}

std::optional<std::pair<std::string, std::string>> WebViewer::BasicCredentials(
    std::string_view header) {
  constexpr std::string_view SCHEME = "Basic ";
  if (header.size() < SCHEME.size() || header.substr(0, SCHEME.size()) != SCHEME) {
    return std::nullopt;
  }
  header.remove_prefix(SCHEME.size());
  std::string decoded;
  unsigned bits = 0;
  int count = 0;
  for (char c : header) {
    if (c == '=') {
      break;
    }
    const int value = Base64Value(c);
    if (value < 0) {
      return std::nullopt;
    }
    // Each character adds 6 bits, and a byte is taken off the top once 8 are there. "YTpi" has the
    // values 24, 19, 41, 34: after two characters 12 bits are held, the upper 8 give 'a' and 4
    // remain; the rest gives ":b". Older bits shifted out of the top are already used.
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      decoded.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  // Only the first colon separates, so a password may hold more of them: "a:b:c" is user "a" with
  // password "b:c".
  const std::size_t colon = decoded.find(':');
  if (colon == std::string::npos) {
    return std::nullopt;
  }
  return std::make_pair(decoded.substr(0, colon), decoded.substr(colon + 1));
}

// The path must begin with PREFIX, whose length is cut off unchecked to get the name.
void WebViewer::Handle(const HttpRequest& request, const HttpResponder& responder) {
  if (request.method != "GET" && request.method != "HEAD") {
    HttpResponse r = Text(405, "Method not allowed");
    r.headers.emplace_back("Allow", "GET, HEAD");
    responder.Send(std::move(r));
    return;
  }
  if (!web) {
    responder.Send(Text(404, "Not found"));
    return;
  }
  const std::string name =
      platform::PercentDecode(std::string_view(request.path).substr(PREFIX.size()), false);
  Kind kind;
  if (name == PAGE) {
    kind = Kind::Page;
  } else if (name == "model.json") {
    kind = Kind::Structure;
  } else if (name == "model.glb") {
    kind = Kind::Model;
  } else if (name == "document") {
    kind = Kind::Document;
  } else {
    // The page's scripts, styles and icons: code, the same for every company.
    responder.Send(FileAnswer(*web, name, request));
    return;
  }
  // The job may run after this call has returned, so it shares a copy of the request instead of
  // the caller's reference.
  auto shared = std::make_shared<const HttpRequest>(request);
  auto serve = [this, kind, shared, responder] {
    // A full or stopping pool drops the job, so the 503 is sent from here; otherwise the client
    // would get no answer.
    if (!pool.TryPost([this, kind, shared, responder] { Serve(kind, shared, responder); })) {
      HttpResponse r = Text(503, "The server is busy; try again later");
      r.headers.emplace_back("Retry-After", "1");
      responder.Send(std::move(r));
    }
  };
  if (access == WebViewerAccess::Public) {
    serve();
    return;
  }
  // The login is checked under the folder's own spelling, so a link with "acme" is checked as
  // "Acme" if that is the folder. A company without a folder keeps the asked name and still goes
  // through the check.
  const std::string asked = Field(ParseUrlEncoded(request.query, false), "company");
  const std::string company =
      PathGuard::IsSafeSegment(asked) ? CompanyFolder(companies, asked).value_or(asked) : asked;
  auto credentials = BasicCredentials(request.Header("Authorization"));
  auto challenge = [responder, company] {
    HttpResponse r = Text(401, "A login of the company is needed");
    r.headers.emplace_back("WWW-Authenticate",
                           "Basic realm=\"Sparescope " + company + "\", charset=\"UTF-8\"");
    responder.Send(std::move(r));
  };
  if (company.empty() || !credentials) {
    challenge();
    return;
  }
  // The callback holds its own copies of serve, challenge and responder, so it does not depend on
  // the locals of this call. Outcomes other than valid, throttled and busy ask for the login
  // again.
  logins.Check(
      company, credentials->first, credentials->second, request.clientAddress,
      [serve, challenge, responder](LoginOutcome outcome) {
        if (outcome.status == LoginStatus::Valid) {
          serve();
          return;
        }
        if (outcome.status == LoginStatus::Throttled || outcome.status == LoginStatus::Busy) {
          HttpResponse r = Text(outcome.status == LoginStatus::Throttled ? 429 : 503,
                                outcome.status == LoginStatus::Throttled
                                    ? "Too many failed logins; try again later"
                                    : "The server is busy; try again later");
          r.headers.emplace_back("Retry-After", std::to_string(outcome.retryAfterSeconds));
          responder.Send(std::move(r));
          return;
        }
        challenge();
      });
}

// Runs on a pool worker. The query is read afresh here because with public access Handle has not
// looked at it.
void WebViewer::Serve(Kind kind, const std::shared_ptr<const HttpRequest>& request,
                      const HttpResponder& responder) {
  const FormList query = ParseUrlEncoded(request->query, false);
  auto company = RelativePath(Field(query, "company"), false);
  if (company && company->find('/') == std::string::npos) {
    company = CompanyFolder(companies, *company);
  }
  const auto model = RelativePath(Field(query, "model"), false);
  const auto folder = RelativePath(Field(query, "folder"), true);
  // RelativePath lets "a/b" through, which suits a nested sub-model folder, but company and model
  // must each be a single segment.
  if (!company || !model || !folder || company->find('/') != std::string::npos ||
      model->find('/') != std::string::npos) {
    responder.Send(Text(400, "The query names no model of a company"));
    return;
  }
  const std::string modelPath = *company + "/" + *model;
  const auto modelDir = companies.Resolve(modelPath);
  std::error_code ec;
  if (!modelDir || !fs::is_directory(*modelDir / "data", ec)) {
    responder.Send(Text(404, "No such model"));
    return;
  }
  const WebModelPaths paths{*modelDir, *folder};
  // The folder is added after Resolve has checked the model path, so the joined path needs its own
  // check.
  if (!companies.Contains(paths.DataFolder())) {
    responder.Send(Text(404, "No such model"));
    return;
  }
  switch (kind) {
    // The page is sent only once the model is found, so a link to a missing model gives 404
    // instead of an empty viewer.
    case Kind::Page:
      responder.Send(FileAnswer(*web, PAGE, *request));
      return;
    case Kind::Structure: {
      std::string error;
      auto json = StructureJson(paths, error);
      if (!json) {
        Log::Warning("Web viewer: " + modelPath + ": " + error);
        responder.Send(Text(404, "The model has no readable structure description"));
        return;
      }
      HttpResponse r;
      r.body = std::move(*json);
      r.headers = {{"Content-Type", "application/json"}, {"Cache-Control", "no-cache"}};
      r.headOnly = request->method == "HEAD";
      responder.Send(std::move(r));
      return;
    }
    case Kind::Model: {
      std::string bytes;
      std::string error;
      auto file = CachedGlb(paths, bytes, error);
      if (!file) {
        Log::Warning("Web viewer: " + modelPath + ": " + error);
        responder.Send(Text(404, "The model cannot be shown: " + error));
        return;
      }
      // No bytes means that the cache file is in place and is served from disk, for example
      // "Acme/m1/data/000006/000.glb". Otherwise the cache could not be written and the bytes
      // themselves are sent below.
      if (bytes.empty()) {
        const std::string relative =
            modelPath + "/data/" + (folder->empty() ? "" : *folder + "/") + "000.glb";
        HttpResponse r = FileAnswer(companies, relative, *request);
        r.headers.emplace_back("Cache-Control", "no-cache");
        responder.Send(std::move(r));
        return;
      }
      HttpResponse r;
      r.body = std::move(bytes);
      r.headers = {{"Content-Type", "model/gltf-binary"}, {"Cache-Control", "no-store"}};
      r.headOnly = request->method == "HEAD";
      responder.Send(std::move(r));
      return;
    }
    case Kind::Document: {
      const auto file = RelativePath(Field(query, "file"), false);
      if (!file) {
        responder.Send(Text(400, "The query names no document"));
        return;
      }
      responder.Send(FileAnswer(companies, modelPath + "/documents/" + *file, *request));
      return;
    }
  }
}

}  // namespace sparescope::server
