#pragma once
// Answers of the plain file GETs below /company/ as caches and proxies expect them: the
// file's bytes (sent with sendfile), ETag and Last-Modified, 304 for a matching
// If-None-Match or If-Modified-Since, one byte range (Range, If-Range) as 206, 416 for a
// range beyond the end. Several ranges in one request get the whole file.

#include "server/HttpServer.h"
#include "server/PathGuard.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace sparescope::server {

// The answer for the file at the percent-decoded path relative to the guard's root: 403
// for a path the guard refuses, 404 for one that is missing or not a regular file.
HttpResponse FileAnswer(const PathGuard& files, std::string_view relative,
                        const HttpRequest& request);

// The same check for a proxy in front that sends the files itself: a confined, existing
// regular file is answered with an empty 200 whose X-Accel-Redirect names it below the
// proxy's internal location prefix ("/internal-files/" + the percent-encoded path); the
// proxy then answers the conditional and range headers. Refused and missing files get 403
// and 404 as from FileAnswer.
HttpResponse RedirectAnswer(const PathGuard& files, std::string_view relative,
                            std::string_view prefix);

// "Sun, 06 Nov 1994 08:49:37 GMT" and back; std::nullopt for any other form.
std::string FormatHttpDate(std::time_t time);
std::optional<std::time_t> ParseHttpDate(std::string_view text);

}  // namespace sparescope::server
