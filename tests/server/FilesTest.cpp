/*
 * Starts a catalogue server with one published model, asks for files below /company/ and compares
 * the answers with the disk. The fixture also places marker files beside the served folder, so
 * that a request which gets out of the model area shows up by its status and by the marker text in
 * its answer. Symbolic links, encoded dots and slashes, and a search over the model's folders are
 * tried against the same tree.
 */
#include "ServerFixture.h"

#include <sys/stat.h>

namespace sparescope::server::testing {
namespace {

namespace fs = std::filesystem;

class Files : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    Publish("Acme", "pump", "Gear pump");
    // Secrets next to and outside the served area.
    WriteText(data.Path() / "outside.txt", "OUTSIDE-SECRET");
    // This folder holds an info.xml with a Description property, so a search that followed a link
    // to it would have something to list.
    fs::create_directories(data.Path() / "outside-dir");
    WriteText(data.Path() / "outside-dir" / "info.xml",
              "<M><Property DisplayName=\"Description\" Value=\"OUTSIDE-SECRET\"/></M>");
  }
};

TEST_F(Files, ModelFilesAreServedAsTheyAre) {
  struct Case {
    const char* path;
    const char* file;
  } cases[] = {
      {"/company/Acme/pump/folders.txt", "folders.txt"},
      {"/company/Acme/pump/data/info.xml", "data/info.xml"},
      {"/company/Acme/pump/data/000.gz", "data/000.gz"},
      {"/company/Acme/pump/data/Motor/info.xml", "data/Motor/info.xml"},
      {"/company/Acme/pump/documents/documents.xml", "documents/documents.xml"},
      {"/company/Acme/pump/documents/housing.pdf", "documents/housing.pdf"},
      {"/company/Acme/pump/pump.png", "pump.png"},
  };
  for (const Case& c : cases) {
    auto res = Client().Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, 200) << c.path;
    EXPECT_EQ(res->body, ReadText(Root() / "company/Acme/pump" / c.file)) << c.path;
    // The bytes on disk are what the client must get, for the .gz file too. A Content-Encoding
    // header would invite the client to unpack it.
    EXPECT_FALSE(res->has_header("Content-Encoding")) << c.path;
  }
  for (const char* missing :
       {"/company/Acme/pump/data/nothing.xml", "/company/Acme/pump/data", "/company/Nobody/x"}) {
    auto res = Client().Get(missing);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404) << missing;
  }
  // A FIFO in the tree does not hold the server.
  ASSERT_EQ(::mkfifo((Root() / "company/Acme/pump/data/pipe").c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here.
  EXPECT_EQ(RawGet(port, "/company/Acme/pump/data/pipe").status, 404);
}

TEST_F(Files, PathsLeavingTheModelAreaAreRefused) {
  fs::path area = Root() / "company" / "Acme" / "pump";
  fs::create_symlink(data.Path() / "outside.txt", area / "escape.txt");
  fs::create_directory_symlink(data.Path() / "outside-dir", area / "data" / "escapedir");
  // The database lies below Root() but outside the model area, so being under the data root is not
  // enough to be served.
  fs::create_symlink(Root() / "catalogue.db", area / "db");
  struct Case {
    const char* target;
    int status;
  } cases[] = {
      {"/company/../catalogue.db", 403},
      {"/company/Acme/pump/../../../catalogue.db", 403},
      {"/company/Acme/pump/../../../../outside.txt", 403},
      {"/company/%2e%2e/catalogue.db", 403},
      {"/company/%2e%2e%2fcatalogue.db", 403},
      {"/company/Acme/pump/%2E%2E%2F%2E%2E%2F%2E%2E%2F%2E%2E%2Foutside.txt", 403},
      {"/company//etc/passwd", 403},
      {"/company/%2fetc%2fpasswd", 403},
      {"/company/Acme/pump/..%5c..%5c..%5ccatalogue.db", 403},
      {"/company/Acme\\pump\\data\\info.xml", 403},
      {"/company/Acme/pump/data/info.xml%00.png", 403},
      {"/company/Acme/pump/./data/info.xml", 403},
      {"/company/Acme/pump/escape.txt", 403},
      {"/company/Acme/pump/data/escapedir/info.xml", 403},
      {"/company/Acme/pump/db", 403},
      {"/../catalogue.db", 404},
      {"/catalogue.db", 404},
      {"/outbox/", 404},
  };
  for (const Case& c : cases) {
    RawAnswer answer = RawGet(port, c.target);
    EXPECT_EQ(answer.status, c.status) << c.target;
    EXPECT_EQ(answer.text.find("OUTSIDE-SECRET"), std::string::npos) << c.target;
    // An SQLite database file begins with this text, so finding it would mean that the catalogue's
    // database was sent.
    EXPECT_EQ(answer.text.find("SQLite format"), std::string::npos) << c.target;
  }
  // A symlink that stays inside the area is fine.
  fs::create_symlink(area / "data" / "info.xml", area / "alias.xml");
  // What counts is where a link leads, not that it is a link.
  EXPECT_EQ(RawGet(port, "/company/Acme/pump/alias.xml").status, 200);
  // The search does not follow the escaping folder either.
  auto res =
      Client().Get("/Apps/search_xml.php?model=company/Acme/pump&field=Description&value=&udp=0");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body.find("escapedir"), std::string::npos) << res->body;
}

}  // namespace
}  // namespace sparescope::server::testing
