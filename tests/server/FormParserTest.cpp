#include "server/FormParser.h"

#include <gtest/gtest.h>

namespace sparescope::server {
namespace {

TEST(FormParser, UrlEncodedBodiesKeepEveryFieldInOrder) {
  struct Case {
    const char* text;
    bool plusIsSpace;
    FormList fields;
  } cases[] = {
      // Repeated names and repeated identical pairs are all kept, in order.
      {"quantity%5B%5D=1&quantity%5B%5D=1&number%5B%5D=A&quantity%5B%5D=1",
       true,
       {{"quantity[]", "1"}, {"quantity[]", "1"}, {"number[]", "A"}, {"quantity[]", "1"}}},
      {"a=1&a=1&a=1", true, {{"a", "1"}, {"a", "1"}, {"a", "1"}}},
      // Empty values, names without "=", empty pieces.
      {"a=&b&=c", true, {{"a", ""}, {"b", ""}, {"", "c"}}},
      {"&&a=1&", true, {{"a", "1"}}},
      {"", true, {}},
      // "+" is a space in a form body, "%2B" a plus; in a query "+" stays.
      {"s=x+y%2Bz", true, {{"s", "x y+z"}}},
      {"s=x+y%2Bz", false, {{"s", "x+y+z"}}},
      // Escapes in names and values; only the first "=" splits.
      {"%61%62=%3d%26%25&v=a=b", true, {{"ab", "=&%"}, {"v", "a=b"}}},
      {"n=%C3%BC%00x", true, {{"n", std::string("\xC3\xBC\0x", 4)}}},
      // Broken escapes stay as they are.
      {"a=%zz&b=%4&c=%&d=%%41", true, {{"a", "%zz"}, {"b", "%4"}, {"c", "%"}, {"d", "%A"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseUrlEncoded(c.text, c.plusIsSpace), c.fields) << c.text;
  }
}

TEST(FormParser, MultipartPartsAreReadInOrder) {
  const std::string type = "multipart/form-data; boundary=\"XyZ\"";
  ASSERT_EQ(MultipartBoundary(type), "XyZ");
  EXPECT_EQ(MultipartBoundary("multipart/form-data; charset=utf-8; boundary=abc"), "abc");
  EXPECT_EQ(MultipartBoundary("multipart/form-data"), "");
  const std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"q[]\"\r\n\r\n1\r\n"
      "--XyZ\r\ncontent-disposition: form-data; name=\"q[]\"\r\n\r\n1\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"say \\\"hi\\\"\"\r\n"
      "Content-Type: text/plain\r\n\r\nline\r\nbreak\r\n--XyZ--\r\n";
  FormList fields;
  EXPECT_TRUE(ParseMultipart(body, "XyZ", fields));
  EXPECT_EQ(fields, (FormList{{"q[]", "1"}, {"q[]", "1"}, {"say \"hi\"", "line\r\nbreak"}}));

  // A body cut short keeps the parts that were complete.
  for (size_t cut = 0; cut < body.size() - 4; ++cut) {
    FormList partial;
    EXPECT_FALSE(ParseMultipart(body.substr(0, cut), "XyZ", partial)) << cut;
    EXPECT_LE(partial.size(), 3u);
  }
  FormList none;
  EXPECT_FALSE(ParseMultipart(body, "", none));
  EXPECT_FALSE(ParseMultipart("--XyZ\r\nNo-Disposition: x\r\n\r\nv\r\n--XyZ--", "XyZ", none));
}

TEST(FormParser, ThePasswordIsOneText) {
  struct Case {
    const char* query;
    FormList body;
    const char* password;
  } cases[] = {
      // Escaped in the query like every other value; "+" is a plus there.
      {"company=A&user=u&password=x%26y%3Dz", {}, "x&y=z"},
      {"company=A&user=u&password=p%41ss+1%25%23", {}, "pAss+1%#"},
      {"company=A&user=u&password=x&y=z", {}, "x"},
      {"company=A&mypassword=no&password=yes", {}, "yes"},
      {"company=A&user=u", {}, ""},
      // A posted field wins, decoded.
      {"password=fromquery", {{"password", "a b&c"}}, "a b&c"},
      {"", {{"password", "first"}}, "first"},
  };
  for (const Case& c : cases) {
    FormFields form;
    form.rawQuery = c.query;
    form.fields = ParseUrlEncoded(c.query, false);
    for (const auto& field : c.body) {
      form.fields.push_back(field);
      form.bodyNames.push_back(field.first);
    }
    EXPECT_EQ(form.Password("password"), c.password) << c.query;
  }
}

}  // namespace
}  // namespace sparescope::server
