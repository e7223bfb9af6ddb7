#pragma once
// The demo catalogue as a complete catalogue server data folder: catalogue.db with the demo
// account (config::DEMO_*) and an administrator account of the demo company, and the demo
// machines published below company/<demo company>/ in catalogue folders.

#include "demo/DemoCatalogue.h"
#include "server/PasswordHash.h"

#include <filesystem>
#include <optional>
#include <string>

namespace sparescope::tools {

// The administrator account of the demo company.
inline constexpr const char* DEMO_ADMIN_USER = "admin";

struct DemoServerOptions {
  std::filesystem::path dataRoot;
  // The administrator's password; none: a random one that nobody knows (set a known one
  // later with sparescope-server --add-account). Never logged or printed.
  std::optional<std::string> adminPassword;
  // Hash cost; none: the data folder's server settings.
  std::optional<server::PasswordStrength> strength;
  PreviewRenderer renderer;
};

struct DemoServerResult {
  bool ok = false;
  bool created = false;
  std::string message;
};

// Writes the demo catalogue into dataRoot, which must be missing or empty (nothing is changed
// otherwise).
DemoServerResult WriteDemoServerData(const DemoServerOptions& options);

}  // namespace sparescope::tools
