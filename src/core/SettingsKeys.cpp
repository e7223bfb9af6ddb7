/*
 * Gives typed access to the settings store and holds the table of known keys. Reads and writes
 * check the key's declared type before they reach the store, and the short read forms pass the
 * key's own default to the longer ones. The functions for menu controls build on these reads and
 * limit the stored index to the items that exist.
 */
#include "core/SettingsKeys.h"

#include <array>

#include "platform/log/Assert.h"
#include "platform/settings/Settings.h"

namespace sparescope::core {

namespace {

using platform::Settings;

// A new key must be added here as well: reads and writes work without it, but AllSettingsKeys and
// FindSettingsKey see only this table. The rows are copies of the constants, so compare keys by
// name and not by address.
constexpr std::array kAllKeys{
    keys::Company,
    keys::User,
    keys::Password,
    keys::Server,
    keys::IsAdminAccount,
    keys::Path,
    keys::DocumentsPath,
    keys::ModelName,
    keys::ModelServer,
    keys::ModelCompany,
    keys::ModelUser,
    keys::ModelURL,
    keys::ModelVersion,
    keys::ModelOnline,
    keys::ModelOrderScript,
    keys::ModelOrderMail,
    keys::ModelAdressesRequired,
    keys::ModelSenderMail,
    keys::ShaderLevel,
    keys::ColliderSettings,
    keys::QualitySettings,
    keys::Windowed,
    keys::ScreenWidth,
    keys::ScreenHeight,
    keys::Resolution,
    keys::FPS,
    keys::HttpMaxDescriptionBytes,
    keys::HttpMaxDocumentBytes,
    keys::HttpMaxModelBytes,
    keys::HttpMinBytesPerSecond,
    keys::HttpRateWindowSeconds,
    keys::HttpTimeBaseSeconds,
    keys::HttpTimePerMegabyteSeconds,
};

void CheckType(const SettingsKey& key, SettingType type, const char* function) {
  SPARESCOPE_ASSERT(key.type == type, std::string(function) + ": key " + std::string(key.name) +
                                          " has the other type");
}

}  // namespace

std::span<const SettingsKey> AllSettingsKeys() {
  return kAllKeys;
}

// The pointer refers to the static table, so it stays valid and the caller must not free it.
const SettingsKey* FindSettingsKey(std::string_view name) {
  for (const SettingsKey& key : kAllKeys) {
    if (key.name == name) {
      return &key;
    }
  }
  return nullptr;
}

std::string ReadString(const SettingsKey& key) {
  return ReadString(key, key.textDefault);
}

std::string ReadString(const SettingsKey& key, std::string_view defaultValue) {
  CheckType(key, SettingType::String, "ReadString()");
  return Settings::Instance().GetString(key.name, defaultValue);
}

std::int32_t ReadInt(const SettingsKey& key) {
  return ReadInt(key, key.intDefault);
}

std::int32_t ReadInt(const SettingsKey& key, std::int32_t defaultValue) {
  CheckType(key, SettingType::Int, "ReadInt()");
  return Settings::Instance().GetInt(key.name, defaultValue);
}

// Only hands the value to the store. A caller that wants an explicit save calls Settings::Save()
// afterwards, as GLB::SaveLoginData does.
void WriteString(const SettingsKey& key, std::string_view value) {
  CheckType(key, SettingType::String, "WriteString()");
  Settings::Instance().SetString(key.name, value);
}

void WriteInt(const SettingsKey& key, std::int32_t value) {
  CheckType(key, SettingType::Int, "WriteInt()");
  Settings::Instance().SetInt(key.name, value);
}

std::int32_t ControlDefaultIndex(std::string_view notification) {
  return notification == "MenuChanged" ? 2 : 0;
}

std::int32_t InitialItemIndex(std::int32_t storedIndex, std::int32_t itemCount) {
  // With three items, 2 is kept while 3 and -1 give 0. An item count of 0 also gives 0, so a
  // caller with an empty list must not use the result as an index.
  if (storedIndex < 0 || storedIndex >= itemCount) {
    return 0;
  }
  return storedIndex;
}

std::int32_t ReadControlItemIndex(const SettingsKey& key, std::string_view notification,
                                  std::int32_t itemCount) {
  // The control's default takes the place of the key's intDefault, and the range check applies to
  // it too. With no stored value, "MenuChanged" starts on 2 if there are five items, but on 0 if
  // there are two.
  return InitialItemIndex(ReadInt(key, ControlDefaultIndex(notification)), itemCount);
}

}  // namespace sparescope::core
