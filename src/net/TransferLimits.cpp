/*
 * Turns integer settings into byte limits and rules for slow transfers. Each value passes through
 * Read(), which replaces one that is too low with the key's default. BodyLimits::FromSettings()
 * gives a limit for each kind of file, and HttpOptionsFromSettings() calls it again to derive the
 * HTTP client's single bound.
 */
#include "net/TransferLimits.h"

#include "core/SettingsKeys.h"
#include "platform/log/Log.h"

#include <algorithm>
#include <string>

namespace sparescope::net {

namespace {

std::int32_t Read(const core::SettingsKey& key, std::int32_t least) {
  const std::int32_t value = core::ReadInt(key);
  if (value < least) {
    platform::Log::Warning("Settings: " + std::string(key.name) + " = " + std::to_string(value) +
                           " is below " + std::to_string(least) + "; using " +
                           std::to_string(key.intDefault));
    return key.intDefault;
  }
  return value;
}

// The floor of 1 keeps the cast from turning a stored negative number into a huge unsigned limit.
std::uint64_t Bytes(const core::SettingsKey& key) {
  return static_cast<std::uint64_t>(Read(key, 1));
}

std::chrono::milliseconds Seconds(const core::SettingsKey& key) {
  return std::chrono::seconds(Read(key, 1));
}

}  // namespace

std::uint64_t BodyLimits::For(FileKind kind) const {
  switch (kind) {
    case FileKind::Document:
      return document;
    case FileKind::Model:
      return model;
    case FileKind::Description:
      // Leaves the switch, so a value outside the enum gets the description limit too.
      break;
  }
  return description;
}

BodyLimits BodyLimits::FromSettings() {
  BodyLimits limits;
  limits.description = Bytes(core::keys::HttpMaxDescriptionBytes);
  limits.document = Bytes(core::keys::HttpMaxDocumentBytes);
  limits.model = Bytes(core::keys::HttpMaxModelBytes);
  return limits;
}

platform::HttpOptions HttpOptionsFromSettings() {
  platform::HttpOptions options;
  options.minBytesPerSecond =
      static_cast<std::uint64_t>(Read(core::keys::HttpMinBytesPerSecond, 0));
  options.rateWindow = Seconds(core::keys::HttpRateWindowSeconds);
  options.timeBase = Seconds(core::keys::HttpTimeBaseSeconds);
  options.timePerMegabyte = std::chrono::seconds(Read(core::keys::HttpTimePerMegabyteSeconds, 0));
  const BodyLimits limits = BodyLimits::FromSettings();
  // One bound covers every kind of file, so it has to be the largest: limits of 2, 20 and 50 give
  // 50.
  options.maxBodyBytes = std::max({limits.description, limits.document, limits.model});
  return options;
}

}  // namespace sparescope::net
