/*
 * Checks the demo catalogue from three sides: serving it over HTTP, preparing it through an
 * external authoring tool, and the options that select it. The DemoServer fixture fills its data
 * root by calling WriteDemoServerData directly, whereas the ServerDemoData tests cover finding the
 * tool with FindModelTool and running it through PrepareDemoData. Both routes write a catalogue.db
 * under the data root, and a folder that already has one is kept as it is.
 */
#include "ServerFixture.h"

#include "demo/DemoServerData.h"
#include "server/CommandLine.h"
#include "server/DemoData.h"
#include "server/Storage.h"

#include "BuildConfig.h"

#include <nlohmann/json.hpp>

namespace sparescope::server::testing {
namespace {

namespace fs = std::filesystem;

// The server over the data folder that the authoring tool writes for --demo.
class DemoServer : public ServerFixture {
 protected:
  // Writes the demo data into the folder set in the server options. The outcome is only stored in
  // prepared, so a test has to check prepared.ok before it relies on the data.
  void Configure(ServerOptions& options) override {
    tools::DemoServerOptions demo;
    demo.dataRoot = options.dataRoot;
    demo.adminPassword = "demo admin";
    demo.strength = PasswordStrength::Minimum();
    prepared = tools::WriteDemoServerData(demo);
  }
  tools::DemoServerResult prepared;
};

// A request that gets no answer records a failure but does not stop the test: it yields an empty
// body and status 0. An HTTP error keeps its own status and body, so callers that need success
// must check the status.
std::string Get(httplib::Client& client, const std::string& target, int* status = nullptr) {
  auto res = client.Get(target);
  EXPECT_TRUE(res) << target;
  if (status) {
    *status = res ? res->status : 0;
  }
  return res ? res->body : "";
}

TEST_F(DemoServer, AnswersTheDemoLoginWithTheTreeAndServesItsModels) {
  ASSERT_TRUE(prepared.ok) << prepared.message;
  EXPECT_TRUE(prepared.created);
  auto client = Client();
  // The values go into the query unescaped, so the configured names and password must not hold
  // characters such as & or a space.
  const std::string login = std::string("?company=") + config::DEMO_COMPANY +
                            "&user=" + config::DEMO_USER + "&password=" + config::DEMO_PASSWORD;
  const auto entries = nlohmann::json::parse(Get(client, "/Apps/qvlme.php" + login));
  ASSERT_TRUE(entries.is_array());
  std::map<std::string, nlohmann::json> byId;
  for (const auto& e : entries) {
    byId[e["node_id"].get<std::string>()] = e;
  }
  int modelsInFolders = 0;
  int nestedFolders = 0;
  std::vector<std::string> paths;
  for (const auto& e : entries) {
    EXPECT_EQ(e["admin"], "0");
    const std::string parent = e["parent_id"];
    // A parent_id of 0 marks the top level, so a struct node with another parent is a folder
    // inside a folder.
    if (e["node_type"] == "struct" && parent != "0") {
      ++nestedFolders;
    }
    if (e["node_type"] == "model") {
      // Stops before the lookup below, since operator[] on the map would add an empty entry for an
      // unknown parent.
      ASSERT_TRUE(byId.count(parent)) << "a model's parent comes first";
      EXPECT_EQ(byId[parent]["node_type"], "struct");
      ++modelsInFolders;
      paths.push_back(e["path"]);
      EXPECT_EQ(e["path"].get<std::string>().rfind(
                    std::string("company/") + config::DEMO_COMPANY + "/", 0),
                0u);
    }
  }
  EXPECT_EQ(modelsInFolders, 3);
  EXPECT_GE(nestedFolders, 1);
  auto robot = std::find_if(entries.begin(), entries.end(),
                            [](const auto& e) { return e["path"] == "company/Demo/robot-arm"; });
  // The expected path has the company name written into it, so it can match only while the
  // configured company is Demo.
  if (std::string(config::DEMO_COMPANY) == "Demo") {
    ASSERT_NE(robot, entries.end());
    EXPECT_EQ((*robot)["version"], "3");
  }

  for (const std::string& path : paths) {
    int status = 0;
    const std::string model = Get(client, "/" + path + "/data/000.gz", &status);
    EXPECT_EQ(status, 200) << path;
    // The body must equal the file byte for byte and start with 0x1f, the first byte of a gzip
    // stream, so the model arrives still compressed.
    EXPECT_EQ(model, ReadText(Root() / path / "data" / "000.gz"));
    ASSERT_GE(model.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(model[0]), 0x1f);
    Get(client, "/" + path + "/folders.txt", &status);
    EXPECT_EQ(status, 200) << path;
    Get(client, "/" + path + "/documents/documents.xml", &status);
    EXPECT_EQ(status, 200) << path;
  }

  // The administrator of the demo company, and no one with a wrong password.
  auto posted =
      client.Post("/Apps/check_credentials.php", httplib::Params{{"company", config::DEMO_COMPANY},
                                                                 {"user", "admin"},
                                                                 {"password", "demo admin"}});
  ASSERT_TRUE(posted);
  const auto admin = nlohmann::json::parse(posted->body);
  // The size is settled before admin[0] is read. The right password gives one entry with isAdmin
  // set to 1, while a wrong one gives an empty list.
  ASSERT_EQ(admin.size(), 1u);
  EXPECT_EQ(admin[0]["isAdmin"], "1");
  EXPECT_EQ(Get(client, std::string("/Apps/qvlme.php?company=") + config::DEMO_COMPANY +
                            "&user=admin&password=wrong"),
            "[]");
}

TEST_F(DemoServer, KeepsAnExistingCatalogue) {
  ASSERT_TRUE(prepared.ok) << prepared.message;
  // No tool: an existing catalogue and a refused folder need none.
  DemoDataOptions demo;
  demo.dataRoot = Root();
  const auto before = fs::last_write_time(Root() / "catalogue.db");
  auto again = PrepareDemoData(demo);
  EXPECT_TRUE(again.ok);
  EXPECT_FALSE(again.created);
  EXPECT_EQ(again.message, "Serving the existing catalogue in " + Root().string());
  EXPECT_EQ(fs::last_write_time(Root() / "catalogue.db"), before);

  // A folder holding something else is not turned into a demo catalogue.
  sparescope::testing::TempDir other;
  // One unrelated file is enough for a refusal: the folder is not empty and has no catalogue to
  // reuse.
  WriteText(other.Path() / "notes.txt", "mine");
  demo.dataRoot = other.Path();
  auto refused = PrepareDemoData(demo);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "Not an empty folder: " + other.Path().string());
  EXPECT_FALSE(fs::exists(other.Path() / "catalogue.db"));
}

// --demo as the program runs it: the authoring tool of the build, found from the server
// program's path, writes the catalogue with the administrator's password from its environment.
TEST(ServerDemoData, TheAuthoringToolWritesTheCatalogue) {
  sparescope::testing::TempDir dir;
  DemoDataOptions demo;
  demo.dataRoot = dir.Path() / "demo";
  demo.adminPassword = "from the server";
  demo.modelTool = FindModelTool(SPARESCOPE_SERVER_PROGRAM);
  ASSERT_EQ(demo.modelTool, fs::path(SPARESCOPE_MODEL_TOOL_PROGRAM));
  const DemoDataResult result = PrepareDemoData(demo);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_TRUE(result.created);
  EXPECT_EQ(result.message, "Demo catalogue written to " + demo.dataRoot.string());
  auto storage = Storage::Open(demo.dataRoot / "catalogue.db");
  ASSERT_TRUE(storage);
  const auto admin = storage->FindAccount(config::DEMO_COMPANY, tools::DEMO_ADMIN_USER);
  ASSERT_TRUE(admin);
  EXPECT_TRUE(admin->isAdmin);
  EXPECT_TRUE(PasswordHash::Verify(admin->passwordHash, "from the server"));
  EXPECT_TRUE(storage->FindAccount(config::DEMO_COMPANY, config::DEMO_USER));
}

TEST(ServerDemoData, FailuresOfTheToolAreReported) {
  // The rows cover no tool at all, a tool that ends with an error, and a tool that ends with
  // status 0 yet leaves no catalogue, so the exit status alone is not taken as success. The last
  // message ends with the data folder, which differs on each pass and is therefore added in the
  // loop.
  struct Case {
    fs::path tool;
    std::string message;
  };
  const Case cases[] = {
      {"",
       "The authoring tool sparescope-model, which writes the demo catalogue, was not found beside "
       "the server"},
      {"/bin/false",
       "The demo catalogue was not written by /bin/false: it ended with exit status 1"},
      {"/bin/true", "/bin/true wrote no catalogue into "},
  };
  for (const Case& c : cases) {
    sparescope::testing::TempDir dir;
    DemoDataOptions demo;
    demo.dataRoot = dir.Path() / "demo";
    demo.modelTool = c.tool;
    const DemoDataResult result = PrepareDemoData(demo);
    EXPECT_FALSE(result.ok) << c.tool;
    EXPECT_EQ(result.message, c.message + (c.tool == "/bin/true" ? demo.dataRoot.string() : ""));
    EXPECT_FALSE(fs::exists(demo.dataRoot / "catalogue.db"));
  }
}

TEST(ServerDemoData, FindsTheToolBesideTheServerOrInTheBuild) {
  sparescope::testing::TempDir dir;
  const auto program = [&](const fs::path& file) {
    WriteText(file, "#!/bin/sh\n");
    fs::permissions(file, fs::perms::owner_all);
    return file;
  };
  const fs::path installed = program(dir.Path() / "bin" / "sparescope-model");
  const fs::path built = program(dir.Path() / "build" / "tools" / "sparescope-model");
  // The right name in the right place, but without execute permission, so it must not count as the
  // tool.
  WriteText(dir.Path() / "plain" / "tools" / "sparescope-model", "not executable");
  fs::permissions(dir.Path() / "plain" / "tools" / "sparescope-model", fs::perms::owner_read);
  // For bin/sparescope-server the tool is in the same folder; for build/server/sparescope-server
  // it is in build/tools, next to the server's folder. The server files and the build/server
  // folder are never created, so the search has to work from the path alone. An empty result means
  // nothing was found.
  struct Case {
    fs::path server;
    fs::path tool;
  } cases[] = {
      {dir.Path() / "bin" / "sparescope-server", installed},
      {dir.Path() / "build" / "server" / "sparescope-server", built},
      {dir.Path() / "plain" / "server" / "sparescope-server", {}},
      {dir.Path() / "elsewhere" / "sparescope-server", {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindModelTool(c.server), c.tool) << c.server;
  }
}

TEST(ServerDemoCommandLine, DefaultFolderAndAdminPassword) {
  // The default data folders lie under the home folder, so the temporary home must be in place
  // before anything is parsed. With --demo the folder is demo-server and without it server, which
  // keeps demo data apart from an ordinary catalogue.
  sparescope::testing::TempHome home;
  auto demo = ParseCommandLine({"--demo", "--admin-password", "pw", "--port", "9001"});
  ASSERT_TRUE(demo.commandLine) << demo.error;
  EXPECT_EQ(demo.commandLine->mode, CommandMode::Demo);
  EXPECT_EQ(demo.commandLine->dataRoot, home.Path() / "demo-server");
  EXPECT_EQ(demo.commandLine->adminPassword, "pw");
  EXPECT_EQ(demo.commandLine->bind, "127.0.0.1");
  EXPECT_EQ(demo.commandLine->port, 9001);
  auto serve = ParseCommandLine({});
  ASSERT_TRUE(serve.commandLine);
  EXPECT_EQ(serve.commandLine->dataRoot, home.Path() / "server");

  struct Bad {
    std::vector<std::string> args;
    const char* error;
  } bad[] = {
      {{"--admin-password", "pw"}, "--admin-password belongs to --demo"},
      {{"--demo", "--admin-password"}, "--admin-password needs a value"},
  };
  for (const Bad& b : bad) {
    auto result = ParseCommandLine(b.args);
    EXPECT_FALSE(result.commandLine);
    EXPECT_EQ(result.error, b.error);
  }
}

}  // namespace
}  // namespace sparescope::server::testing
