/*
 * Builds a ready-to-serve demo catalogue in an empty or missing folder. The order matters: the
 * settings supply the default hash cost, the storage must be open before accounts and models go
 * in, and the models pass through a staging folder that is removed on success and on failure. The
 * first step that fails ends the run with its reason in the result's message, and ok stays false.
 */
#include "demo/DemoServerData.h"

#include "server/Catalogue.h"
#include "server/ServerSettings.h"
#include "server/Storage.h"

#include "BuildConfig.h"

#include <sodium.h>

#include <system_error>

namespace sparescope::tools {

namespace fs = std::filesystem;

namespace {

// A missing folder counts as usable only when the lookup itself worked. If the path cannot be
// examined, ec is set and the answer is false, so an unreadable place is refused like a full one.
bool IsMissingOrEmpty(const fs::path& dir) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) {
    return !ec;
  }
  return fs::is_directory(dir, ec) && fs::is_empty(dir, ec) && !ec;
}

// The 24 random bytes become 48 hex digits plus the terminator, hence the 49 characters of text.
// sodium_init() returns 1 when the library was already initialised, so only a negative value is a
// failure.
std::optional<std::string> RandomPassword() {
  if (sodium_init() < 0) {
    return std::nullopt;
  }
  unsigned char bytes[24];
  randombytes_buf(bytes, sizeof bytes);
  char text[sizeof bytes * 2 + 1];
  sodium_bin2hex(text, sizeof text, bytes, sizeof bytes);
  sodium_memzero(bytes, sizeof bytes);
  return std::string(text);
}

}  // namespace

DemoServerResult WriteDemoServerData(const DemoServerOptions& options) {
  DemoServerResult result;
  const fs::path& root = options.dataRoot;
  if (!IsMissingOrEmpty(root)) {
    result.message = "Not an empty folder: " + root.string();
    return result;
  }
  std::error_code ec;
  fs::create_directories(root, ec);
  auto settings = server::ServerSettings::Load(root);
  // Failed settings leave storage null as well, so the one check below covers both and settings
  // can be dereferenced after it.
  auto storage = settings ? server::Storage::Open(root / "catalogue.db") : nullptr;
  if (!storage) {
    result.message = "Cannot create the catalogue in " + root.string();
    return result;
  }
  const server::PasswordStrength strength = options.strength.value_or(settings->passwordStrength);
  std::optional<std::string> adminPassword = options.adminPassword;
  if (!adminPassword || adminPassword->empty()) {
    adminPassword = RandomPassword();
  }
  auto demoHash = server::PasswordHash::Hash(config::DEMO_PASSWORD, strength);
  auto adminHash =
      adminPassword ? server::PasswordHash::Hash(*adminPassword, strength) : std::nullopt;
  // The chain stops at the first failure, so neither account is stored unless both hashes exist.
  if (!demoHash || !adminHash ||
      !storage->SetAccount(config::DEMO_COMPANY, config::DEMO_USER, *demoHash, false) ||
      !storage->SetAccount(config::DEMO_COMPANY, DEMO_ADMIN_USER, *adminHash, true)) {
    result.message = "Cannot store the demo accounts";
    return result;
  }

  // The model folders are made aside and published from there, as an author would.
  const fs::path staging = root / "demo-models";
  WriteResult written = WriteDemoModels(staging, options.renderer);
  if (!written.ok) {
    result.message = "Cannot write the demo models: " + written.message;
    fs::remove_all(staging, ec);
    return result;
  }
  server::Catalogue catalogue(*storage, root);
  for (const WrittenModel& model : written.models) {
    server::PublishOptions publish;
    publish.modelDir = model.folder;
    publish.company = config::DEMO_COMPANY;
    publish.folder = model.catalogueFolder;
    publish.version = model.version;
    publish.orderMail = "[sender]";
    server::PublishResult published = catalogue.Publish(publish);
    if (!published.ok) {
      result.message = published.message;
      fs::remove_all(staging, ec);
      return result;
    }
  }
  fs::remove_all(staging, ec);
  result.ok = true;
  result.created = true;
  result.message = "Demo catalogue written to " + root.string() + " (" +
                   std::to_string(written.models.size()) + " models; accounts " +
                   config::DEMO_USER + " and " + DEMO_ADMIN_USER + " of " + config::DEMO_COMPANY +
                   ")";
  return result;
}

}  // namespace sparescope::tools
