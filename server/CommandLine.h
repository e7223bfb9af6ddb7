#pragma once
// sparescope-server's command line: parsing, and the commands that do their work and end
// (--help, --add-account, --publish, --demo). Serving itself is started by main().

#include "server/Catalogue.h"

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace sparescope::server {

enum class CommandMode { Serve, Help, AddAccount, Publish, Demo };

struct CommandLine {
  CommandMode mode = CommandMode::Serve;
  // default: the data folder's "server" folder ("demo-server" with --demo)
  std::filesystem::path dataRoot;
  std::string bind = "127.0.0.1";
  int port = 8470;
  // --database URI: PostgreSQL or a SQLite file in place of server.json's "database".
  std::string database;
  // --add-account COMPANY USER PASSWORD [--admin]; a PASSWORD of "-" is read from stdin.
  std::string company;
  std::string user;
  std::string password;
  bool admin = false;
  PublishOptions publish;  // --publish MODELDIR --company C [--folder PATH] [overrides]
  // --demo [--admin-password P]: the demo administrator's password for a new demo catalogue.
  std::optional<std::string> adminPassword;
};

struct ParseResult {
  std::optional<CommandLine> commandLine;
  std::string error;  // set when commandLine is empty
};

// Parses the arguments after the program name.
ParseResult ParseCommandLine(const std::vector<std::string>& args);

// The text of --help.
std::string UsageText();

// Runs a command other than Serve. Returns the exit code: 0 done, 1 failed, 2 not available.
// Demo is not available here: the program prepares its data folder (DemoData.h) and serves it.
int RunCommand(const CommandLine& commandLine, std::istream& in, std::ostream& out,
               std::ostream& err);

}  // namespace sparescope::server
