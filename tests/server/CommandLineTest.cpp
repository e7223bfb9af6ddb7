/*
 * Checks the command line in two layers: ParseCommandLine turns arguments into a command or an
 * error text, and RunCommand carries a command out against given streams. Tests that run commands
 * go through RunServer, which joins both layers and hands back the exit code and the captured
 * text. The publishing tests then look into the temporary data root and open its catalogue with
 * Storage, so they check what a command leaves on disk as well as what it prints.
 */
#include "ServerFixture.h"

#include "server/CommandLine.h"

#include <nlohmann/json.hpp>

#include <sstream>

namespace sparescope::server::testing {
namespace {

namespace fs = std::filesystem;

TEST(ServerCommandLine, ParsesTheOptions) {
  auto serve = ParseCommandLine({"--data", "d", "--port", "9000", "--bind", "0.0.0.0", "--database",
                                 "postgresql://db.test/catalogue"});
  ASSERT_TRUE(serve.commandLine) << serve.error;
  EXPECT_EQ(serve.commandLine->database, "postgresql://db.test/catalogue");
  EXPECT_EQ(serve.commandLine->mode, CommandMode::Serve);
  EXPECT_EQ(serve.commandLine->dataRoot, fs::path("d"));
  EXPECT_EQ(serve.commandLine->port, 9000);
  EXPECT_EQ(serve.commandLine->bind, "0.0.0.0");

  auto defaults = ParseCommandLine({"--data", "d"});
  ASSERT_TRUE(defaults.commandLine);
  EXPECT_EQ(defaults.commandLine->port, 8470);
  EXPECT_EQ(defaults.commandLine->bind, "127.0.0.1");

  auto account = ParseCommandLine({"--add-account", "Acme", "bob", "pw", "--admin"});
  ASSERT_TRUE(account.commandLine);
  EXPECT_EQ(account.commandLine->mode, CommandMode::AddAccount);
  EXPECT_EQ(account.commandLine->company, "Acme");
  EXPECT_EQ(account.commandLine->user, "bob");
  EXPECT_EQ(account.commandLine->password, "pw");
  EXPECT_TRUE(account.commandLine->admin);

  auto publish = ParseCommandLine({"--publish", "m", "--company", "Acme", "--folder", "A/B"});
  ASSERT_TRUE(publish.commandLine);
  EXPECT_EQ(publish.commandLine->mode, CommandMode::Publish);
  EXPECT_EQ(publish.commandLine->publish.modelDir, fs::path("m"));
  EXPECT_EQ(publish.commandLine->publish.company, "Acme");
  EXPECT_EQ(publish.commandLine->publish.folder, "A/B");

  // Each row must leave commandLine empty and give the exact error text. 80x starts with digits,
  // so a conversion that stopped at the first other character would accept it as 80. With two of
  // its three values, --add-account is reported as an unknown argument, not as one lacking a
  // value.
  struct Bad {
    std::vector<std::string> args;
    const char* error;
  } bad[] = {
      {{"--port", "0"}, "Not a port number: 0"},
      {{"--port", "80x"}, "Not a port number: 80x"},
      {{"--port"}, "--port needs a value"},
      {{"--publish", "m"}, "--publish needs --company"},
      {{"--company", "Acme"}, "--company, --folder and the entry options belong to --publish"},
      {{"--admin"}, "--admin belongs to --add-account"},
      {{"--add-account", "A", "u"}, "Unknown argument: --add-account"},
      {{"--publish", "m", "--company", "C", "--add-account", "A", "u", "p"},
       "--add-account cannot be combined with another command"},
      {{"--frobnicate"}, "Unknown argument: --frobnicate"},
      {{"--database"}, "--database needs a value"},
      {{"--demo", "--database", "postgresql:///x"}, "--database cannot be combined with --demo"},
  };
  for (const Bad& b : bad) {
    auto result = ParseCommandLine(b.args);
    EXPECT_FALSE(result.commandLine) << b.error;
    EXPECT_EQ(result.error, b.error);
  }
}

// Arguments that do not parse record a test failure and give -1, which differs from the exit codes
// 0, 1 and 2 expected by the tests. After a run, out and err are replaced, not appended to, so a
// caller can reuse the same strings for several commands.
int RunServer(const std::vector<std::string>& args, std::string* out = nullptr,
              std::string* err = nullptr, const std::string& input = "") {
  auto parsed = ParseCommandLine(args);
  if (!parsed.commandLine) {
    ADD_FAILURE() << parsed.error;
    return -1;
  }
  std::istringstream in(input);
  std::ostringstream o, e;
  int code = RunCommand(*parsed.commandLine, in, o, e);
  if (out) {
    *out = o.str();
  }
  if (err) {
    *err = e.str();
  }
  return code;
}

TEST(ServerCommandLine, HelpAndDemo) {
  std::string out, err;
  EXPECT_EQ(RunServer({"--help"}, &out), 0);
  EXPECT_EQ(out, UsageText());
  EXPECT_EQ(RunServer({"--demo"}, &out, &err), 2);
  EXPECT_EQ(err, "--demo is not available in this build\n");
}

TEST(ServerCommandLine, PublishCopiesTheModelAndAddsItsEntry) {
  sparescope::testing::TempDir dir;
  fs::path root = dir.Path() / "root";
  // The name is escaped twice, so one round of decoding still leaves entities, and a second is
  // needed to reach the angle brackets that the publish message must show.
  fs::path model = MakeModel(dir.Path() / "src", "pump", "Gear &amp;lt;GP&amp;gt; pump");
  // The link leads to the folder that holds both the model and the data root; a copy that followed
  // it would pull the data root into itself.
  fs::create_symlink(dir.Path(), model / "data" / "link-out");
  std::string out, err;
  // A password of - is read from the input instead of the arguments, and its line end is dropped:
  // the stored hash is verified below against the text without the newline.
  ASSERT_EQ(RunServer({"--data", root.string(), "--add-account", "Acme", "bob", "-"}, &out, &err,
                      "from stdin\n"),
            0)
      << err;
  ASSERT_EQ(RunServer({"--data", root.string(), "--publish", model.string(), "--company", "Acme",
                       "--folder", "Pumps/Gear"},
                      &out, &err),
            0)
      << err;
  EXPECT_EQ(out, "Published company/Acme/pump as \"Gear <GP> pump\"\n");
  fs::path copy = root / "company" / "Acme" / "pump";
  for (const char* file : {"data/info.xml", "data/000.gz", "data/Motor/info.xml", "folders.txt",
                           "documents/documents.xml", "documents/housing.pdf", "pump.png"}) {
    EXPECT_TRUE(fs::is_regular_file(copy / file)) << file;
  }
  EXPECT_EQ(ReadText(copy / "data/000.gz"), ReadText(model / "data/000.gz"));
  EXPECT_FALSE(fs::exists(copy / "data" / "link-out"));

  // Publishing again with overrides replaces files and entry, and keeps one node.
  ASSERT_EQ(RunServer({"--data", root.string(), "--publish", model.string() + "/", "--company",
                       "Acme", "--description", "Pump 2", "--order-mail", "[sender]",
                       "--order-script", "pump_order.php", "--model-version", "3"},
                      &out, &err),
            0)
      << err;
  auto storage = Storage::Open(root / "catalogue.db");
  ASSERT_TRUE(storage);
  auto account = storage->FindAccount("Acme", "bob");
  ASSERT_TRUE(account);
  EXPECT_TRUE(PasswordHash::Verify(account->passwordHash, "from stdin"));
  // The second run gave no --folder, yet Pumps and Gear stay and the model is not entered a second
  // time.
  auto nodes = storage->Nodes(account->companyId);
  ASSERT_EQ(nodes.size(), 3u);  // two folders, one model
  auto modelNode = std::find_if(nodes.begin(), nodes.end(),
                                [](const CatalogueNode& n) { return n.nodeType != "struct"; });
  ASSERT_NE(modelNode, nodes.end());
  const CatalogueNode& entry = *modelNode;
  EXPECT_EQ(entry.nodeType, "flat");
  EXPECT_EQ(entry.description, "Pump 2");
  // No --image was given, so the picture comes from the model itself. The folder name is still
  // pump although the second path ended in a slash, where a plain filename() would be empty.
  EXPECT_EQ(entry.image, "pump.png");
  EXPECT_EQ(entry.folder, "pump");
  EXPECT_EQ(entry.orderMail, "[sender]");
  EXPECT_EQ(entry.orderScript, "pump_order.php");
  EXPECT_EQ(entry.version, "3");
  EXPECT_TRUE(storage->IsOrderScript("pump_order.php"));
}

TEST(ServerCommandLine, PublishRefusesBadInputAndChangesNothing) {
  sparescope::testing::TempDir dir;
  fs::path root = dir.Path() / "root";
  fs::path model = MakeModel(dir.Path() / "src", "pump", "Pump");
  fs::create_directories(dir.Path() / "empty");
  // One bad value per row, so the message shows which check stopped the command. The name
  // qvlme.php is well formed but still refused as an order script, and a line break in a mail
  // address could begin another header line in a message.
  struct Case {
    std::vector<std::string> extra;
    std::string modelDir;
    std::string error;
  } cases[] = {
      {{"--company", "Ac/me"}, model.string(), "Not a usable company name: \"Ac/me\""},
      {{"--company", ".."}, model.string(), "Not a usable company name: \"..\""},
      {{"--company", "Acme"},
       (dir.Path() / "empty").string(),
       "Not a model folder (no data folder): " + (dir.Path() / "empty").string()},
      {{"--company", "Acme", "--folder", "A//B"},
       model.string(),
       "Not a usable catalogue folder: \"A//B\""},
      {{"--company", "Acme", "--order-script", "../x.php"},
       model.string(),
       "Not a usable order script name: \"../x.php\""},
      {{"--company", "Acme", "--order-script", "qvlme.php"},
       model.string(),
       "Not a usable order script name: \"qvlme.php\""},
      {{"--company", "Acme", "--order-mail", "a@b\r\nBcc: c@d"},
       model.string(),
       "Not a mail address: \"a@b\r\nBcc: c@d\""},
      {{"--company", "Acme", "--image", "../outside.png"},
       model.string(),
       "No such image in the model folder: \"../outside.png\""},
  };
  // The rows share one data root, so anything a refused command left behind would still be there
  // for the checks after the loop.
  for (const Case& c : cases) {
    std::vector<std::string> args{"--data", root.string(), "--publish", c.modelDir};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    std::string out, err;
    EXPECT_EQ(RunServer(args, &out, &err), 1) << c.error;
    EXPECT_EQ(err, c.error + "\n");
  }
  // Six of the eight rows name Acme, a usable company, and fail on something else; even then
  // neither its folder nor its company record may remain.
  EXPECT_FALSE(fs::exists(root / "company" / "Acme"));
  auto storage = Storage::Open(root / "catalogue.db");
  ASSERT_TRUE(storage);
  EXPECT_FALSE(storage->FindCompany("Acme"));
}

}  // namespace
}  // namespace sparescope::server::testing
