/*
 * Checks how CacheFileName turns an address into a file name and FileUrlOf a path into a file URL.
 * One table lists spellings that must give the same name, another addresses that must be kept
 * apart, and a third fixes the exact text after the key. KeyOf and IsPlainFileName serve these
 * tables. The tests share no state and can run in any order.
 */
#include "net/CacheName.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace sparescope::net {
namespace {

// The key part of a cache file name: 32 lower-case hex digits.
std::string KeyOf(const std::string& name) {
  return name.substr(0, 32);
}

// The explicit length 3 keeps the NUL in the search set. Built from the literal alone, the view
// would end there and look only for slash and backslash.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

TEST(CacheName, SpellingsOfOneAddressShareAName) {
  struct Case {
    const char* a;
    const char* b;
  } cases[] = {
      {"HTTP://Demo.Test/c/pump.png", "http://demo.test/c/pump.png"},
      {"http://demo.test:80/c/pump.png", "http://demo.test/c/pump.png"},
      {"https://demo.test:443/c/pump.png", "https://demo.test/c/pump.png"},
      {"http://demo.test:/c/pump.png", "http://demo.test/c/pump.png"},
      {"http://demo.test", "http://demo.test/"},
      // Escapes of unreserved characters are the characters; other escapes in either case.
      {"http://demo.test/c/%7Eme/%41.png", "http://demo.test/c/~me/A.png"},
      {"http://demo.test/c/a%2fb.png", "http://demo.test/c/a%2Fb.png"},
      // A space is sent as "%20"; other bytes that need escaping are escaped.
      {"http://demo.test/c/pic one.png", "http://demo.test/c/pic%20one.png"},
      {"http://demo.test/c/\xc3\xbc.png", "http://demo.test/c/%C3%BC.png"},
      {"http://demo.test/c/100%.png", "http://demo.test/c/100%25.png"},
      {"http://demo.test/c/./x/../pump.png", "http://demo.test/c/pump.png"},
      {"http://demo.test/c/pump.png#top", "http://demo.test/c/pump.png"},
      {"http://demo.test/a.php?q=%7e", "http://demo.test/a.php?q=~"},
      {"file://localhost/home/u/a.png", "file:///home/u/a.png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CacheFileName(c.a), CacheFileName(c.b)) << c.a << " / " << c.b;
  }
}

TEST(CacheName, DifferentAddressesGetDifferentNames) {
  struct Case {
    const char* a;
    const char* b;
  } cases[] = {
      {"http://demo.test/company/c1/pic%20one.png",
       "http://demo.test/company/OTHERCOMPANY/pic+one.png"},
      {"http://demo.test/c1/pic%20one.png", "http://demo.test/c1/pic+one.png"},
      {"http://demo.test/c1/pic+one.png", "http://demo.test/c1/pic%2Bone.png"},
      {"http://demo.test/one/preview.png", "http://demo.test/two/preview.png"},
      {"http://demo.test/c/pump.png", "http://other.test/c/pump.png"},
      {"http://demo.test/c/pump.png", "http://demo.test:8080/c/pump.png"},
      {"http://demo.test/c/pump.png", "https://demo.test/c/pump.png"},
      {"http://demo.test/c/Pump.png", "http://demo.test/c/pump.png"},
      {"http://demo.test/a.php?id=1", "http://demo.test/a.php?id=2"},
      {"http://demo.test/a.php?", "http://demo.test/a.php"},
      {"http://demo.test/c/a%2Fb.png", "http://demo.test/c/a/b.png"},
      {"http://demo.test/c/data/info.xml", "file:///c/data/info.xml"},
  };
  for (const Case& c : cases) {
    // Only keys are compared, because differing tails could hide equal keys: Pump.png and pump.png
    // differ after the dash in any case. With equal tails, as for the two preview.png rows, the
    // key alone keeps the files apart.
    EXPECT_NE(KeyOf(CacheFileName(c.a)), KeyOf(CacheFileName(c.b))) << c.a << " / " << c.b;
  }
}

// The last segment is taken before its escapes are decoded: ..%2F..%2Fevil.png is one segment and
// becomes .._.._evil.png. Decoded first, it would end up as evil.png.
TEST(CacheName, KeyThenTheFileNameMadeSafe) {
  struct Case {
    const char* url;
    const char* readable;  // after the key and "-"; "" for the key alone
  } cases[] = {
      {"http://h/company/Acme/pump/pump.png", "pump.png"},
      {"http://h/a/b%20c.png", "b c.png"},
      {"http://h/a/b+c.png", "b+c.png"},
      {"http://h/a/a..png", "a..png"},
      {"http://h/Apps/qvlme.php?company=Acme&user=demo", "qvlme.php"},
      {"http://h/a/..%2F..%2Fevil.png", ".._.._evil.png"},
      {"http://h/a/x%5Cy%00z.png", "x_y_z.png"},
      {"http://h/a/q%3Fx%3A%2A.png", "q_x__.png"},
      {"http://h/a/..", ""},
      {"http://h/a/.", ""},
      {"http://h/a/", ""},
      {"plain.jpg", "plain.jpg"},
  };
  for (const Case& c : cases) {
    const std::string name = CacheFileName(c.url);
    EXPECT_TRUE(IsPlainFileName(name)) << c.url;
    // substr(32) below throws on a shorter name, so this has to stop the test; at exactly 32
    // characters it yields the empty tail.
    ASSERT_GE(name.size(), 32u) << c.url;
    EXPECT_EQ(KeyOf(name).find_first_not_of("0123456789abcdef"), std::string::npos) << name;
    EXPECT_EQ(name.substr(32), *c.readable ? std::string("-") + c.readable : "") << c.url;
  }
  // A long file name is cut to 120 bytes, at a UTF-8 character boundary.
  EXPECT_EQ(CacheFileName("http://h/" + std::string(300, 'x')).substr(33), std::string(120, 'x'));
  // 119 + 2 bytes make 121. A cut at 120 would keep half of the last character, so all of it goes
  // and 119 bytes stay.
  EXPECT_EQ(CacheFileName("http://h/" + std::string(119, 'x') + "\xc3\xbc").substr(33),
            std::string(119, 'x'));
}

TEST(CacheName, FileUrlIsAbsoluteAndDecodesBackToThePath) {
  EXPECT_EQ(FileUrlOf("/home/u/cache/a b.png"), "file:///home/u/cache/a b.png");
  // The percent sign itself is escaped, so decoding gives back 100%41.png; left alone, %41 would
  // decode to A and name another file.
  EXPECT_EQ(FileUrlOf("/c/100%41.png"), "file:///c/100%2541.png");
  // A relative path is taken from the working directory, never from the root.
  const std::string cwd = std::filesystem::current_path().generic_string();
  // cwd begins with a slash, the third one after "file:". Without the folder in front, relhome
  // would stand where a URL has its host.
  EXPECT_EQ(FileUrlOf("relhome/cache/a.png"), "file://" + cwd + "/relhome/cache/a.png");
}

}  // namespace
}  // namespace sparescope::net
