#include "net/CacheName.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace sparescope::net {
namespace {

TEST(CacheName, LastPieceDecodedWithPlusAsSpace) {
  struct Case {
    const char* url;
    const char* name;
  } cases[] = {
      {"http://h/company/Acme/pump/pump.png", "pump.png"},
      {"http://h/a/b%20c.png", "b c.png"},
      {"http://h/a/b+c.png", "b c.png"},
      // Decoded first, then "+" made a space: an encoded plus is a space as well.
      {"http://h/a/b%2Bc.png", "b c.png"},
      {"http://h/Apps/qvlme.php?company=Acme&user=demo", "qvlme.php?company=Acme&user=demo"},
      {"http://h/a/100%25.png", "100%.png"},
      {"http://h/a/bad%zz.png", "bad%zz.png"},
      {"plain.jpg", "plain.jpg"},
      {"http://h/a/", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CacheFileName(c.url), c.name) << c.url;
    EXPECT_EQ(SafeCacheFileName(c.url).value_or("<refused>"), *c.name ? c.name : "<refused>")
        << c.url;
  }
}

TEST(CacheName, NamesThatWouldLeaveTheCacheFolderAreRefused) {
  for (const char* url : {
           "http://h/a/",                    // empty
           "http://h/a/.",                   // the folder itself
           "http://h/a/..",                  // its parent
           "http://h/a/..%2F..%2Fevil.png",  // encoded "/" with ".."
           "http://h/a/%2e%2e%2fevil.png",   // lower-case encoding
           "http://h/a/x%2Fy.png",           // a sub-folder
           "http://h/a/..%5Cevil.png",       // a backslash
           "http://h/a/x%5Cy.png",           // a backslash alone
           "http://h/a/x..y.png",            // ".." anywhere
           "http://h/a/x%00.png",            // a NUL byte
       }) {
    EXPECT_EQ(SafeCacheFileName(url), std::nullopt) << url;
  }
}

TEST(CacheName, FileUrlDecodesBackToThePath) {
  EXPECT_EQ(FileUrlOf("/home/u/cache/a b.png"), "file:///home/u/cache/a b.png");
  EXPECT_EQ(FileUrlOf("/c/100%41.png"), "file:///c/100%2541.png");
  EXPECT_EQ(FileUrlOf("C:/cache/a.png"), "file:///C:/cache/a.png");
}

}  // namespace
}  // namespace sparescope::net
