/*
 * Checks the helpers that work on a request before anything is sent: form encoding, the check for
 * requests that cannot be sent, and the conversion of file URLs to paths. Each test walks a table
 * of inputs and expected results, with no client or network involved.
 */
#include "platform/http/FileUrl.h"
#include "platform/http/HttpClient.h"

#include <gtest/gtest.h>

namespace sparescope::platform {
namespace {

// Follows the form encoding of HTML, where a space becomes a plus sign and a real plus must
// therefore be escaped: "x y+z" gives "x+y%2Bz". Text beyond ASCII is escaped byte by byte, and
// repeated names stay separate and in order.
TEST(HttpForm, EncodesFieldsInOrderWithPercentEscapes) {
  const struct {
    FormFields form;
    std::string encoded;
  } cases[] = {
      {{}, ""},
      {{{"a", "b"}}, "a=b"},
      {{{"name", ""}, {"", "v"}}, "name=&=v"},
      {{{"number[]", "2"}, {"number[]", "1"}, {"user", "x"}, {"number[]", "3"}},
       "number%5B%5D=2&number%5B%5D=1&user=x&number%5B%5D=3"},
      {{{"a&b=c", "x y+z"}}, "a%26b%3Dc=x+y%2Bz"},
      {{{"\xC3\xA4", "M\xC3\xBCller / 100%"}}, "%C3%A4=M%C3%BCller+%2F+100%25"},
      {{{"keep", "AZaz09*-._"}, {"crlf", "\r\n"}}, "keep=AZaz09*-._&crlf=%0D%0A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeForm(c.form), c.encoded);
  }
}

// An empty optional means the request may be sent. Line breaks in a header's name or value are
// refused because they would start another header line, and a colon in the name would move the
// border between name and value.
TEST(HttpForm, CheckRequestNamesWhatCannotBeSent) {
  const struct {
    HttpRequest request;
    std::optional<std::string> problem;
  } cases[] = {
      {{HttpMethod::Get, "http://127.0.0.1/a", {}, {{"Accept", "text/xml"}}}, std::nullopt},
      {{HttpMethod::Post, "http://127.0.0.1/a", {{"a", "b"}}, {}}, std::nullopt},
      {{HttpMethod::Get, "file:///tmp/a", {}, {}}, std::nullopt},
      {{HttpMethod::Get, "", {}, {}}, "no URL given"},
      {{HttpMethod::Get, "http://127.0.0.1/a", {{"a", "b"}}, {}},
       "a GET request carries no form fields"},
      {{HttpMethod::Post, "FILE:///tmp/a", {}, {}}, "cannot POST to a file URL"},
      {{HttpMethod::Get, "http://127.0.0.1/a", {}, {{"X-A", "1\r\nX-B: 2"}}},
       "invalid request header"},
      {{HttpMethod::Get, "http://127.0.0.1/a", {}, {{"X-A\n", "1"}}}, "invalid request header"},
      {{HttpMethod::Get, "http://127.0.0.1/a", {}, {{"X-A: 1", ""}}}, "invalid request header"},
      {{HttpMethod::Get, "http://127.0.0.1/a", {}, {{"", "1"}}}, "invalid request header"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckRequest(c.request), c.problem) << c.request.url;
  }
}

// Decoding is lenient about stray percent signs: "a%2" and "a%zz" stay as written because two hex
// digits are missing. An encoded NUL is refused, since it would end the path early in C calls. A
// host other than localhost, in whatever case, names no local file.
TEST(HttpForm, FileUrlToPathDecodesAndRefuses) {
  const struct {
    std::string url;
    std::optional<std::string> path;
    std::string error;
  } cases[] = {
      {"file:///tmp/a.png", "/tmp/a.png", ""},
      {"FILE:///tmp/a.png", "/tmp/a.png", ""},
      {"file://localhost/tmp/a.png", "/tmp/a.png", ""},
      {"file://LocalHost/tmp/a.png", "/tmp/a.png", ""},
      {"file:///tmp/my%20file%2Bx.png", "/tmp/my file+x.png", ""},
      {"file:///tmp/my file.png", "/tmp/my file.png", ""},
      {"file:///tmp/100%.png", "/tmp/100%.png", ""},
      {"file:///tmp/a%2", "/tmp/a%2", ""},
      {"file:///tmp/a%zz", "/tmp/a%zz", ""},
      {"file:///tmp/img.php?id=3#x", "/tmp/img.php?id=3#x", ""},
      {"file:///tmp/%C3%A4", "/tmp/\xC3\xA4", ""},
      {"file://server/share/a.png", std::nullopt, "file URL names no local absolute path"},
      {"file:tmp/a.png", std::nullopt, "file URL must start with \"file://\""},
      {"file://", std::nullopt, "file URL names no local absolute path"},
      {"file://localhost", std::nullopt, "file URL names no local absolute path"},
      {"file:///tmp/a%00.png", std::nullopt, "file URL holds an encoded NUL byte"},
  };
  for (const auto& c : cases) {
    // Recognising the scheme is separate from accepting the URL, so malformed entries such as
    // "file:tmp/a.png" pass here and fail in the conversion.
    EXPECT_TRUE(IsFileUrl(c.url)) << c.url;
    std::string error;
    const auto path = FileUrlToPath(c.url, &error);
    if (c.path) {
      ASSERT_TRUE(path.has_value()) << c.url << ": " << error;
      EXPECT_EQ(path->string(), *c.path);
    } else {
      EXPECT_FALSE(path.has_value()) << c.url;
      EXPECT_EQ(error, c.error) << c.url;
    }
  }
  // The scheme counts at the start alone, and a text shorter than the scheme must be handled too.
  EXPECT_FALSE(IsFileUrl("http://127.0.0.1/file:///x"));
  EXPECT_FALSE(IsFileUrl("fil"));
}

}  // namespace
}  // namespace sparescope::platform
