/*
 * Turns the program's arguments into a CommandLine and carries out the commands that do their work
 * and end. ParseCommandLine reads the arguments in one pass and checks afterwards which options
 * suit the chosen mode, so their order is free; it returns either a command line or an error text.
 * RunCommand then loads the data folder's settings, opens the storage and stores an account or
 * publishes a model, reporting through the given streams and the exit code.
 */
#include "server/CommandLine.h"

#include "platform/fs/Fs.h"
#include "server/PasswordHash.h"
#include "server/ServerSettings.h"
#include "server/Storage.h"

#include <charconv>
#include <istream>
#include <ostream>

namespace sparescope::server {

// The option names and defaults are written out here by hand, so a change in ParseCommandLine or
// in CommandLine's defaults must be repeated in this text.
std::string UsageText() {
  return "Usage: sparescope-server [options]\n"
         "Serves the catalogue of the data folder (default: the data folder's \"server\").\n"
         "  --data DIR        the data folder: catalogue.db, company/, outbox/, server.json\n"
         "  --port N          port to listen on (default 8470)\n"
         "  --bind ADDR       address to listen on (default 127.0.0.1)\n"
         "  --database URI    the database: postgresql://[user@]host[:port]/name (the\n"
         "                    password in $PGPASSWORD or ~/.pgpass) or a SQLite file\n"
         "                    (default: the data folder's catalogue.db, or server.json's)\n"
         "  --help            this text\n"
         "  --demo            serve the demo catalogue, made first in a missing or empty data\n"
         "                    folder (default: the data folder's \"demo-server\")\n"
         "  --admin-password P  with --demo: the password of the demo company's \"admin\"\n"
         "                    (else $SPARESCOPE_DEMO_ADMIN_PASSWORD, else a random one)\n"
         "Commands that change the data folder and end:\n"
         "  --add-account COMPANY USER PASSWORD [--admin]\n"
         "                    adds the account or sets its password (\"-\" reads it from stdin)\n"
         "  --publish MODELDIR --company C [--folder PATH]\n"
         "                    copies the model folder into the company's catalogue, in the\n"
         "                    catalogue folders PATH (\"A/B\"; none: directly in the catalogue)\n"
         "      [--description TEXT] [--image FILE] [--order-mail ADDR]\n"
         "      [--order-script NAME] [--model-version V]\n"
         "                    override what the model folder gives or the defaults\n";
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  bool modeSet = false;
  // Refuses a second, different command. The same command may be repeated, and its later values
  // win: "--publish A --publish B" publishes B. modeSet tells a chosen mode from the initial
  // Serve.
  auto setMode = [&](CommandMode mode) {
    if (modeSet && cl.mode != mode) {
      return false;
    }
    cl.mode = mode;
    modeSet = true;
    return true;
  };
  auto fail = [](std::string error) { return ParseResult{std::nullopt, std::move(error)}; };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Tells whether count more arguments follow the current one: at i = 0, value(3) needs at least
    // four arguments. Their text is not examined, so a password may begin with dashes.
    auto value = [&](size_t count) { return i + count < args.size(); };
    if (a == "--help" || a == "-h") {
      // Help returns at once, so later arguments and the checks after the loop no longer matter,
      // and dataRoot may stay empty.
      cl.mode = CommandMode::Help;
      return {cl, ""};
    }
    if (a == "--demo") {
      if (!setMode(CommandMode::Demo)) {
        return fail("--demo cannot be combined with another command");
      }
    } else if (a == "--data" && value(1)) {
      cl.dataRoot = args[++i];
    } else if (a == "--port" && value(1)) {
      const std::string& text = args[++i];
      int port = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
      // The whole text must be a number: "80x" stops before the end, a number too large for int
      // sets ec, and "70000" or "0" is out of range.
      if (ec != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) {
        return fail("Not a port number: " + text);
      }
      cl.port = port;
    } else if (a == "--bind" && value(1)) {
      cl.bind = args[++i];
    } else if (a == "--database" && value(1)) {
      cl.database = args[++i];
    } else if (a == "--add-account" && value(3)) {
      if (!setMode(CommandMode::AddAccount)) {
        return fail("--add-account cannot be combined with another command");
      }
      cl.company = args[++i];
      cl.user = args[++i];
      cl.password = args[++i];
    } else if (a == "--admin") {
      // Only noted here, because --add-account may still follow; whether the two belong together
      // is checked after the loop.
      cl.admin = true;
    } else if (a == "--admin-password" && value(1)) {
      cl.adminPassword = args[++i];
    } else if (a == "--publish" && value(1)) {
      if (!setMode(CommandMode::Publish)) {
        return fail("--publish cannot be combined with another command");
      }
      cl.publish.modelDir = args[++i];
    } else if (a == "--company" && value(1)) {
      cl.publish.company = args[++i];
    } else if (a == "--folder" && value(1)) {
      cl.publish.folder = args[++i];
    } else if (a == "--description" && value(1)) {
      cl.publish.description = args[++i];
    } else if (a == "--image" && value(1)) {
      cl.publish.image = args[++i];
    } else if (a == "--order-mail" && value(1)) {
      cl.publish.orderMail = args[++i];
    } else if (a == "--order-script" && value(1)) {
      cl.publish.orderScript = args[++i];
    } else if (a == "--model-version" && value(1)) {
      cl.publish.version = args[++i];
    } else if (a.rfind("--", 0) == 0 && !value(1) &&
               (a == "--data" || a == "--port" || a == "--bind" || a == "--database" ||
                a == "--add-account" || a == "--publish" || a == "--company" || a == "--folder" ||
                a == "--admin-password")) {
      // None of the branches above took the option and no argument follows it, so it is the last
      // one and lacks its value.
      return fail(a + " needs a value");
    } else {
      return fail("Unknown argument: " + a);
    }
  }
  if (cl.adminPassword && cl.mode != CommandMode::Demo) {
    return fail("--admin-password belongs to --demo");
  }
  if (!cl.database.empty() && cl.mode == CommandMode::Demo) {
    // The demo catalogue is written into the data folder's own database.
    return fail("--database cannot be combined with --demo");
  }
  if (cl.admin && cl.mode != CommandMode::AddAccount) {
    return fail("--admin belongs to --add-account");
  }
  // Company and folder count once they are not empty, while the optional ones count as soon as
  // they were given, even with an empty text. modelDir is left out because --publish itself sets
  // the mode.
  bool publishOption = !cl.publish.company.empty() || !cl.publish.folder.empty() ||
                       cl.publish.description || cl.publish.image || cl.publish.orderMail ||
                       cl.publish.orderScript || cl.publish.version;
  if (publishOption && cl.mode != CommandMode::Publish) {
    return fail("--company, --folder and the entry options belong to --publish");
  }
  if (cl.mode == CommandMode::Publish && cl.publish.company.empty()) {
    return fail("--publish needs --company");
  }
  // The default depends on the mode, which is certain only after the loop: "demo-server" for
  // --demo and "server" otherwise.
  if (cl.dataRoot.empty()) {
    cl.dataRoot =
        platform::Fs::DataFolder() / (cl.mode == CommandMode::Demo ? "demo-server" : "server");
  }
  return {cl, ""};
}

// Help, Demo and Serve return before any settings are read or a database is opened; the code after
// the switch is for AddAccount and Publish alone.
int RunCommand(const CommandLine& cl, std::istream& in, std::ostream& out, std::ostream& err) {
  switch (cl.mode) {
    case CommandMode::Help:
      out << UsageText();
      return 0;
    case CommandMode::Demo:
      err << "--demo is not available in this build\n";
      return 2;
    case CommandMode::Serve:
      err << "Serving is started by the program itself\n";
      return 2;
    case CommandMode::AddAccount:
    case CommandMode::Publish:
      break;
  }
  auto settings = ServerSettings::Load(cl.dataRoot);
  if (!settings) {
    err << "Cannot read the settings in " << cl.dataRoot.string() << "\n";
    return 1;
  }
  // The command line wins over the settings file, so this must come before the storage is opened.
  if (!cl.database.empty()) {
    settings->database = cl.database;
  }
  auto storage =
      Storage::OpenLocation(settings->database, cl.dataRoot, settings->databaseConnections);
  if (!storage) {
    err << "Cannot open the database of " << cl.dataRoot.string() << "\n";
    return 1;
  }
  if (cl.mode == CommandMode::AddAccount) {
    // The company has to pass the check for a single path segment; the user name just has to be
    // non-empty.
    if (!PathGuard::IsSafeSegment(cl.company) || cl.user.empty()) {
      err << "Not a usable company or user name\n";
      return 1;
    }
    std::string password = cl.password;
    // Reading from stdin keeps the password out of the process list. getline removes the newline
    // and the step after it a carriage return, so "abc\r\n" gives "abc". Input that is already at
    // its end leaves the password empty, which is refused below.
    if (password == "-") {
      std::getline(in, password);
      if (!password.empty() && password.back() == '\r') {
        password.pop_back();
      }
    }
    if (password.empty()) {
      err << "The password is empty\n";
      return 1;
    }
    auto hash = PasswordHash::Hash(password, settings->passwordStrength);
    // The account is stored only when hashing succeeded, since the test for the hash comes first.
    if (!hash || !storage->SetAccount(cl.company, cl.user, *hash, cl.admin)) {
      err << "Cannot store the account\n";
      return 1;
    }
    out << "Account " << cl.user << " of " << cl.company << (cl.admin ? " (administrator)" : "")
        << " stored\n";
    return 0;
  }
  Catalogue catalogue(*storage, cl.dataRoot);
  // A refusal by the catalogue comes back as a message in the result, which goes to err with exit
  // code 1.
  PublishResult result = catalogue.Publish(cl.publish);
  (result.ok ? out : err) << result.message << "\n";
  return result.ok ? 0 : 1;
}

}  // namespace sparescope::server
