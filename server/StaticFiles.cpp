/*
 * Answers a request for a file below a guarded root, either with the open file itself or with a
 * header that leaves the sending to a proxy. Both ways open the path through PathGuard first and
 * accept regular files only. For its own sending, FileAnswer derives an ETag and a date from the
 * file's size and modification time, settles the conditional headers with them, and only then
 * looks at a range. The helpers above it parse those headers, and a range they cannot read leads
 * to the whole file, not to an error.
 */
#include "server/StaticFiles.h"

#include "platform/text/PercentEncoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>

namespace sparescope::server {

namespace {

HttpResponse Plain(int status, const char* text) {
  HttpResponse r;
  r.status = status;
  r.body = text;
  r.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  return r;
}

std::string ContentType(std::string_view path) {
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  std::string ext;
  // The dot must come after the last slash, so "v1.2/readme" has no extension and falls through to
  // plain bytes.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    ext = std::string(path.substr(dot));
  }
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
  // The web viewer's page, scripts (modules need a script type), styles, fonts and models.
  static const std::pair<std::string_view, const char*> WEB[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"},
      {".glb", "model/gltf-binary"}};
  for (const auto& [known, type] : WEB) {
    if (ext == known) {
      return type;
    }
  }
  // Model files ("000.gz") go out as plain bytes: a gzip content type or encoding could make
  // a client unpack them before the model reader sees them.
  return "application/octet-stream";
}

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

// True when the If-None-Match list names the tag (weak comparison, as for GET).
bool TagListMatches(std::string_view list, std::string_view etag) {
  size_t start = 0;
  // With <= the loop also ends by itself: the last item sets end to the list's size and start one
  // past it. For the tag "b" in quotes, the list "a", W/"b" matches on its second item, once the
  // W/ is cut off.
  while (start <= list.size()) {
    size_t end = std::min(list.find(',', start), list.size());
    std::string_view item = TrimSpaces(list.substr(start, end - start));
    if (item == "*") {
      return true;
    }
    if (item.substr(0, 2) == "W/") {
      item.remove_prefix(2);
    }
    if (item == etag) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// The whole text must be digits: a sign, an inner space, trailing characters or a number beyond 64
// bits all give false.
bool ParseNumber(std::string_view text, std::uint64_t& out) {
  if (text.empty()) {
    return false;
  }
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// None means the header is ignored and the whole file sent; Unsatisfiable becomes a 416.
enum class RangeKind { None, Satisfiable, Unsatisfiable };

// One "bytes=first-last", "bytes=first-" or "bytes=-suffix" range of a file of size bytes.
RangeKind ParseRange(std::string_view header, std::uint64_t size, std::uint64_t& first,
                     std::uint64_t& last) {
  header = TrimSpaces(header);
  if (header.substr(0, 6) != "bytes=") {
    return RangeKind::None;
  }
  std::string_view spec = TrimSpaces(header.substr(6));
  // Several ranges would need a multipart answer, so such a request gets the whole file.
  if (spec.find(',') != std::string_view::npos) {
    return RangeKind::None;
  }
  size_t dash = spec.find('-');
  if (dash == std::string_view::npos) {
    return RangeKind::None;
  }
  std::string_view a = TrimSpaces(spec.substr(0, dash));
  std::string_view b = TrimSpaces(spec.substr(dash + 1));
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  if (a.empty()) {
    if (!ParseNumber(b, y)) {
      return RangeKind::None;
    }
    // No last byte exists in either case, and size - 1 below would wrap round for an empty file.
    if (y == 0 || size == 0) {
      return RangeKind::Unsatisfiable;
    }
    // Of 1000 bytes, "-200" gives 800 to 999, and "-5000" is cut to the whole file, 0 to 999.
    first = size - std::min(y, size);
    last = size - 1;
    return RangeKind::Satisfiable;
  }
  if (!ParseNumber(a, x) || (!b.empty() && (!ParseNumber(b, y) || y < x))) {
    return RangeKind::None;
  }
  // Also catches each start in an empty file, so size - 1 below cannot wrap. Of 1000 bytes, "900-"
  // and "900-2000" both give 900 to 999.
  if (x >= size) {
    return RangeKind::Unsatisfiable;
  }
  first = x;
  last = b.empty() ? size - 1 : std::min(y, size - 1);
  return RangeKind::Satisfiable;
}

}  // namespace

// The names come from fixed tables because strftime would follow the locale. Time 0 gives "Thu, 01
// Jan 1970 00:00:00 GMT".
std::string FormatHttpDate(std::time_t time) {
  static const char* const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  gmtime_r(&time, &tm);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", DAYS[tm.tm_wday % 7],
                tm.tm_mday, MONTHS[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return text;
}

std::optional<std::time_t> ParseHttpDate(std::string_view text) {
  std::string copy(TrimSpaces(text));
  std::tm tm{};
  const char* end = strptime(copy.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  // strptime stops after the last part it matched, so anything left over makes the date invalid.
  if (!end || *end != '\0') {
    return std::nullopt;
  }
  // timegm reads the fields as UTC; mktime would shift them by the local time zone.
  return timegm(&tm);
}

HttpResponse FileAnswer(const PathGuard& files, std::string_view relative,
                        const HttpRequest& request) {
  int status = 0;
  int fd = files.Open(relative, status);
  if (fd < 0) {
    return status == 403 ? Plain(403, "Forbidden") : Plain(404, "Not found");
  }
  // The descriptor goes into the HttpFile before the first early return. Offset and length stay 0
  // until the range is settled.
  auto file = std::make_shared<HttpFile>(fd, 0, 0);
  struct stat st {};
  // Asks the open descriptor, not the path, so size and time belong to the very file that is sent
  // even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return Plain(404, "Not found");
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // Size and modification time in nanoseconds, both in hex: 255 bytes changed one second after the
  // epoch give "ff-3b9aca00", quotes included. Two full 64-bit numbers take 36 characters with the
  // final zero.
  char tag[64];
  std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
                    static_cast<unsigned long long>(st.st_mtim.tv_nsec));
  const std::string etag = tag;
  const std::string lastModified = FormatHttpDate(st.st_mtim.tv_sec);

  HttpResponse r;
  r.headOnly = request.method == "HEAD";
  r.headers = {{"Content-Type", ContentType(relative)},
               {"Accept-Ranges", "bytes"},
               {"ETag", etag},
               {"Last-Modified", lastModified}};

  std::string_view noneMatch = request.Header("If-None-Match");
  std::string_view modifiedSince = request.Header("If-Modified-Since");
  bool notModified = false;
  // If-None-Match wins over the date: when it is sent and does not match, If-Modified-Since is not
  // consulted.
  if (!noneMatch.empty()) {
    notModified = TagListMatches(noneMatch, etag);
  } else if (!modifiedSince.empty()) {
    auto since = ParseHttpDate(modifiedSince);
    // Compared in whole seconds, as that is all Last-Modified carries. An unreadable date counts
    // as changed.
    notModified = since && st.st_mtim.tv_sec <= *since;
  }
  if (notModified) {
    r.status = 304;
    r.headOnly = true;
    return r;
  }

  std::uint64_t first = 0;
  std::uint64_t last = size ? size - 1 : 0;
  RangeKind range = RangeKind::None;
  std::string_view rangeHeader = request.Header("Range");
  if (!rangeHeader.empty()) {
    std::string_view ifRange = TrimSpaces(request.Header("If-Range"));
    // If-Range asks for the part only while the client's copy is current. Otherwise the whole file
    // goes out, so that old and new bytes are not joined. The comparison is exact, so a weak tag
    // does not match.
    bool current = ifRange.empty() || ifRange == etag || ifRange == lastModified;
    if (current) {
      range = ParseRange(rangeHeader, size, first, last);
    }
  }
  if (range == RangeKind::Unsatisfiable) {
    HttpResponse refused = Plain(416, "Range not satisfiable");
    refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return refused;
  }
  if (range == RangeKind::Satisfiable) {
    r.status = 206;
    r.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                std::to_string(last) + "/" + std::to_string(size));
    file->offset = first;
    // Both ends are included: bytes 200 to 499 are 300 bytes.
    file->length = last - first + 1;
  } else {
    file->length = size;
  }
  r.file = std::move(file);
  return r;
}

// Opens the file only to learn whether it may be sent, and closes it again. Conditional and range
// headers are not looked at here, as the request is not passed in.
HttpResponse RedirectAnswer(const PathGuard& files, std::string_view relative,
                            std::string_view prefix) {
  int status = 0;
  int fd = files.Open(relative, status);
  if (fd < 0) {
    return status == 403 ? Plain(403, "Forbidden") : Plain(404, "Not found");
  }
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!regular) {
    return Plain(404, "Not found");
  }
  HttpResponse r;
  // The prefix is joined to the path without a slash in between, so it has to end with one. The
  // path is encoded because the header carries a URI.
  r.headers = {{"Content-Type", ContentType(relative)},
               {"X-Accel-Redirect",
                std::string(prefix) + platform::PercentEncode(relative, "/-._~", false)}};
  return r;
}

}  // namespace sparescope::server
