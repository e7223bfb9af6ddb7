/*
 * Runs the web viewer's addresses under /threejs/ against models published into a temporary
 * server. The fixture writes a small web root, publishes a model and puts a real model file into
 * it; the tests then request the page, the structure, the converted model and documents. They also
 * cover when the cached conversion is renewed, queries that try to leave the company's folder, and
 * the optional login. The last test calls the parser of the authorization header directly, without
 * a server.
 */
#include "ServerFixture.h"
#include "formats/ModelFixtures.h"
#include "formats/QVLT_bin.h"
#include "server/WebViewer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sparescope::server::testing {
namespace {

namespace fs = std::filesystem;
namespace fixtures = formats::fixtures;

// Builds the value of a Basic authorization header. Bytes enter from the right and leave as
// six-bit indexes from the left. For "x:" the bytes 0x78 0x3A give the indexes 30, 3 and, after
// two zero bits are added, 40, so the encoded part is eDo=.
std::string Basic(const std::string& userAndPassword) {
  static const char* ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (unsigned char c : userAndPassword) {
    // At most 4 bits are left over from the byte before, so only the low 12 matter here. Older
    // bits shift out of the unsigned value or are dropped by the mask.
    bits = (bits << 8) | c;
    count += 8;
    while (count >= 6) {
      count -= 6;
      out.push_back(ALPHABET[(bits >> count) & 63]);
    }
  }
  if (count > 0) {
    out.push_back(ALPHABET[(bits << (6 - count)) & 63]);
  }
  // The outer remainder turns a padding of 4 into 0 when the length is already a multiple of four.
  out.append((4 - out.size() % 4) % 4, '=');
  return "Basic " + out;
}

class WebViewerTest : public ServerFixture {
 protected:
  void Configure(ServerOptions& options) override {
    options.webRoot = data.Path() / "web";
    WriteText(options.webRoot / "native_qvl.html", "<!DOCTYPE html><title>page</title>");
    WriteText(options.webRoot / "viewer.css", "body {}");
    options.settings.webViewerLogin = login;
  }

  // A published model whose 000.gz is a real model: elements 000001 and 000002.
  fs::path PublishModel(const std::string& company, const std::string& name) {
    Publish(company, name, "Pump " + name);
    const fs::path dir = Root() / "company" / company / name;
    // This goes into the published folder under Root(), so it has to follow Publish.
    WriteModelFile(dir / "data" / "000.gz", fixtures::SampleRecords(3));
    return dir;
  }

  static void WriteModelFile(const fs::path& file,
                             const std::vector<formats::ModelRecord>& records) {
    auto gzip = formats::QVLT_bin::Compress(fixtures::WriteModel(3, records));
    // Built from a range, not from a C string, so that zero bytes in the compressed data are kept.
    WriteText(file, std::string(gzip.begin(), gzip.end()));
  }

  httplib::Result Get(const std::string& target, const std::string& authorization = "") {
    httplib::Headers headers;
    if (!authorization.empty()) {
      headers.emplace("Authorization", authorization);
    }
    return Client().Get(target, headers);
  }

  // Configure copies this into the server settings, so a derived class must set it before calling
  // the base version.
  bool login = false;
};

TEST_F(WebViewerTest, ServesThePageTheStructureAndTheModelOfTheCataloguesLink) {
  const fs::path dir = PublishModel("Acme", "pump");
  // The catalogue copies the link with the company in lower case.
  auto page = Get("/threejs/native_qvl.html?company=acme&model=pump");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");

  auto json = Get("/threejs/model.json?company=acme&model=pump");
  ASSERT_TRUE(json);
  ASSERT_EQ(json->status, 200) << json->body;
  auto structure = nlohmann::json::parse(json->body);
  EXPECT_EQ(structure["description"], "Pump pump");
  ASSERT_EQ(structure["elements"].size(), 1u);
  EXPECT_EQ(structure["elements"][0]["id"], "000001");
  EXPECT_EQ(structure["elements"][0]["orderNumber"], "HX-100");
  EXPECT_EQ(structure["elements"][0]["userDefined"]["Material"], "Cast Iron");
  EXPECT_EQ(structure["documents"][0]["file"], "housing.pdf");

  auto glb = Get("/threejs/model.glb?company=acme&model=pump");
  ASSERT_TRUE(glb);
  ASSERT_EQ(glb->status, 200) << glb->body;
  EXPECT_EQ(glb->get_header_value("Content-Type"), "model/gltf-binary");
  EXPECT_EQ(glb->body.substr(0, 4), "glTF");
  // The request leaves this file beside the model. The next test uses its write time to see
  // whether it was made again.
  EXPECT_TRUE(fs::exists(dir / "data" / "000.glb"));

  auto document = Get("/threejs/document?company=acme&model=pump&file=housing.pdf");
  ASSERT_TRUE(document);
  EXPECT_EQ(document->status, 200);
  EXPECT_EQ(document->body, "%PDF-1.4 drawing");
}

TEST_F(WebViewerTest, TheCachedModelIsMadeAgainWhenTheModelChanges) {
  const fs::path dir = PublishModel("Acme", "pump");
  auto first = Get("/threejs/model.glb?company=Acme&model=pump");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200);
  const auto madeAt = fs::last_write_time(dir / "data" / "000.glb");
  auto again = Get("/threejs/model.glb?company=Acme&model=pump");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body, first->body);
  // An unchanged write time shows that the second request did not rewrite the file; equal bytes
  // alone could also come from a new conversion.
  EXPECT_EQ(fs::last_write_time(dir / "data" / "000.glb"), madeAt);

  // A new model file with one element less, written later than the cache.
  auto records = fixtures::SampleRecords(3);
  // The end of the range is exclusive, so this removes two records, those at positions 6 and 7.
  records.erase(records.begin() + 6, records.begin() + 8);  // element 000002 and its reference
  WriteModelFile(dir / "data" / "000.gz", records);
  // The time is set by hand because both files may be written within the same clock tick, which
  // would leave it open which one is newer.
  fs::last_write_time(dir / "data" / "000.gz", madeAt + std::chrono::seconds(5));
  auto changed = Get("/threejs/model.glb?company=Acme&model=pump");
  ASSERT_TRUE(changed);
  ASSERT_EQ(changed->status, 200);
  EXPECT_LT(changed->body.size(), first->body.size());
  EXPECT_EQ(changed->body.find("000002"), std::string::npos);
  // Shows that an element's id can be found in the model bytes at all, so that its absence from
  // the changed model means something.
  EXPECT_NE(first->body.find("000002"), std::string::npos);

  // A model file that is no model: a clear answer, and no cache is kept for it.
  WriteText(dir / "data" / "Motor" / "000.gz", "not a model");
  auto broken = Get("/threejs/model.glb?company=Acme&model=pump&folder=Motor");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->status, 404);
  EXPECT_NE(broken->body.find("not a model"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "data" / "Motor" / "000.glb"));
}

TEST_F(WebViewerTest, NoQueryLeavesTheCompanysFolder) {
  PublishModel("Acme", "pump");
  // A real model to be reached: from company/Acme the model value ../Other/secret leads to
  // company/Other/secret, so a query that got out would find something to serve.
  PublishModel("Other", "secret");
  WriteText(Root() / "catalogue-copy.db", "secret");
  const char* targets[] = {
      "/threejs/model.json?company=Acme&model=..%2FOther%2Fsecret",
      "/threejs/model.json?company=..&model=company",
      "/threejs/model.json?company=Acme%2F..%2FOther&model=secret",
      "/threejs/model.json?company=Acme&model=pump&folder=..%2F..%2F..%2FOther%2Fsecret%2Fdata",
      "/threejs/model.glb?company=Acme&model=pump&folder=%2F..%2F..",
      "/threejs/document?company=Acme&model=pump&file=..%2Fdata%2F000.gz",
      "/threejs/document?company=Acme&model=pump&file=..%2F..%2F..%2Fcatalogue-copy.db",
      "/threejs/document?company=Acme&model=pump&file=%2Fetc%2Fpasswd",
      "/threejs/model.json?company=&model=pump",
      "/threejs/model.json?company=Acme",
      "/threejs/..%2F..%2Fcatalogue-copy.db",
  };
  for (const char* target : targets) {
    auto answer = Get(target);
    ASSERT_TRUE(answer) << target;
    // Any of the three refusals will do, since the queries break different rules. A 200 or a
    // redirect fails the test.
    EXPECT_TRUE(answer->status == 400 || answer->status == 403 || answer->status == 404)
        << target << " gave " << answer->status;
  }
  // The sub-model of the company's own model is reachable.
  auto sub = Get("/threejs/model.json?company=Acme&model=pump&folder=Motor");
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->status, 200);
}

class WebViewerLoginTest : public WebViewerTest {
 protected:
  void Configure(ServerOptions& options) override {
    login = true;
    WebViewerTest::Configure(options);
  }
};

TEST_F(WebViewerLoginTest, ThePageAndItsDataNeedALoginOfTheCompany) {
  PublishModel("Acme", "pump");
  AddAccount("Acme", "anna", "right horse", false);
  AddAccount("Other", "otto", "other horse", false);
  const std::string query = "?company=acme&model=pump";
  for (const std::string name : {"native_qvl.html", "model.json", "model.glb"}) {
    const std::string target = "/threejs/" + name + query;
    auto none = Get(target);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 401) << target;
    EXPECT_EQ(none->get_header_value("WWW-Authenticate").rfind("Basic realm=", 0), 0u);
    // In turn a wrong password, a valid account of another company, a value without a colon, and
    // an unknown user with an empty password.
    for (const std::string wrong : {"anna:wrong", "otto:other horse", "anna", "x:"}) {
      auto refused = Get(target, Basic(wrong));
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->status, 401) << target << " as " << wrong;
    }
    auto allowed = Get(target, Basic("anna:right horse"));
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->status, 200) << target;
  }
  // The page's code is the same for everyone.
  auto style = Get("/threejs/viewer.css");
  ASSERT_TRUE(style);
  EXPECT_EQ(style->status, 200);
}

TEST(WebViewerCredentialsTest, ReadsBasicAuthorization) {
  // Only the first colon separates the user from the password; later ones belong to the password.
  EXPECT_EQ(WebViewer::BasicCredentials("Basic YW5uYTpyaWdodDpob3JzZQ=="),
            std::make_pair(std::string("anna"), std::string("right:horse")));
  // An empty user name is still an answer, distinct from the empty result that malformed input
  // gives.
  EXPECT_EQ(WebViewer::BasicCredentials("Basic OnB3"),
            std::make_pair(std::string(""), std::string("pw")));
  for (const char* bad : {"", "Bearer YW5uYTp4", "Basic ###", "Basic YW5uYQ=="}) {
    EXPECT_FALSE(WebViewer::BasicCredentials(bad)) << bad;
  }
}

}  // namespace
}  // namespace sparescope::server::testing
