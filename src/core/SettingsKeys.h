#pragma once
// Every key this system keeps in the persistent settings store, with its type and the default
// a read returns when the key is missing. Code names keys through these constants only.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "BuildConfig.h"

namespace sparescope::core {

enum class SettingType { String, Int };

struct SettingsKey {
  std::string_view name;
  SettingType type;
  std::string_view textDefault;  // for String keys
  std::int32_t intDefault;       // for Int keys
  // The default depends on the control that reads the key (see ControlDefaultIndex).
  bool perControlDefault = false;
};

// The largest model file accepted from the network, in bytes: the largest decompressed model
// (the build's SPARESCOPE_MODEL_LIMIT_BYTES). Settings hold 32-bit values, so the build's limit
// must fit in one.
static_assert(config::MODEL_LIMIT_BYTES <= 0x7fffffffu,
              "SPARESCOPE_MODEL_LIMIT_BYTES must stay below 2 GiB");
inline constexpr std::int32_t MAX_MODEL_BYTES =
    static_cast<std::int32_t>(config::MODEL_LIMIT_BYTES);

namespace keys {

inline constexpr SettingsKey Company{"Company", SettingType::String, config::DEMO_COMPANY, 0};
inline constexpr SettingsKey User{"User", SettingType::String, config::DEMO_USER, 0};
inline constexpr SettingsKey Password{"Password", SettingType::String, config::DEMO_PASSWORD, 0};
inline constexpr SettingsKey Server{"Server", SettingType::String, config::BASE_SERVER, 0};
inline constexpr SettingsKey IsAdminAccount{"IsAdminAccount", SettingType::Int, "", 0};
inline constexpr SettingsKey Path{"Path", SettingType::String, "", 0};
inline constexpr SettingsKey DocumentsPath{"DocumentsPath", SettingType::String, "", 0};
inline constexpr SettingsKey ModelName{"ModelName", SettingType::String, "", 0};
inline constexpr SettingsKey ModelServer{"ModelServer", SettingType::String, "", 0};
inline constexpr SettingsKey ModelCompany{"ModelCompany", SettingType::String, "", 0};
inline constexpr SettingsKey ModelUser{"ModelUser", SettingType::String, "", 0};
inline constexpr SettingsKey ModelURL{"ModelURL", SettingType::String, "", 0};
inline constexpr SettingsKey ModelVersion{"ModelVersion", SettingType::String, "1", 0};
inline constexpr SettingsKey ModelOnline{"ModelOnline", SettingType::Int, "", 0};
inline constexpr SettingsKey ModelOrderScript{"ModelOrderScript", SettingType::String, "", 0};
inline constexpr SettingsKey ModelOrderMail{"ModelOrderMail", SettingType::String, "", 0};
inline constexpr SettingsKey ModelAdressesRequired{"ModelAdressesRequired", SettingType::Int, "",
                                                   0};
inline constexpr SettingsKey ModelSenderMail{"ModelSenderMail", SettingType::String, "", 0};
inline constexpr SettingsKey ShaderLevel{"ShaderLevel", SettingType::Int, "", 2};
inline constexpr SettingsKey ColliderSettings{"ColliderSettings", SettingType::Int, "", 0};
inline constexpr SettingsKey QualitySettings{"QualitySettings", SettingType::Int, "", 0, true};
inline constexpr SettingsKey Windowed{"Windowed", SettingType::Int, "", 1};
inline constexpr SettingsKey ScreenWidth{"ScreenWidth", SettingType::Int, "", 1024};
inline constexpr SettingsKey ScreenHeight{"ScreenHeight", SettingType::Int, "", 768};
inline constexpr SettingsKey Resolution{"Resolution", SettingType::Int, "", 0};
inline constexpr SettingsKey FPS{"FPS", SettingType::Int, "", 0};
// Transfer limits (net/TransferLimits.h): the largest body per kind of file, in bytes...
inline constexpr SettingsKey HttpMaxDescriptionBytes{"HttpMaxDescriptionBytes", SettingType::Int,
                                                     "", 16 * 1048576};
inline constexpr SettingsKey HttpMaxDocumentBytes{"HttpMaxDocumentBytes", SettingType::Int, "",
                                                  256 * 1048576};
inline constexpr SettingsKey HttpMaxModelBytes{"HttpMaxModelBytes", SettingType::Int, "",
                                               MAX_MODEL_BYTES};
// ... and the slow-transfer rules: a least average rate over a window, and a total time of a
// base plus an allowance per started MiB of the body.
inline constexpr SettingsKey HttpMinBytesPerSecond{"HttpMinBytesPerSecond", SettingType::Int, "",
                                                   1024};
inline constexpr SettingsKey HttpRateWindowSeconds{"HttpRateWindowSeconds", SettingType::Int, "",
                                                   30};
inline constexpr SettingsKey HttpTimeBaseSeconds{"HttpTimeBaseSeconds", SettingType::Int, "", 120};
inline constexpr SettingsKey HttpTimePerMegabyteSeconds{"HttpTimePerMegabyteSeconds",
                                                        SettingType::Int, "", 30};

}  // namespace keys

// All keys above, in this order.
std::span<const SettingsKey> AllSettingsKeys();
// The row named name, or nullptr when no key has that name.
const SettingsKey* FindSettingsKey(std::string_view name);

// Reads through Settings::Instance() with the key's own default, or with the given one.
// The key must have the type read (checked).
std::string ReadString(const SettingsKey& key);
std::string ReadString(const SettingsKey& key, std::string_view defaultValue);
std::int32_t ReadInt(const SettingsKey& key);
std::int32_t ReadInt(const SettingsKey& key, std::int32_t defaultValue);
void WriteString(const SettingsKey& key, std::string_view value);
void WriteInt(const SettingsKey& key, std::int32_t value);

// Default index of a cycling menu control: 2 for the control that sends "MenuChanged" (the
// render-mode control, whose default is PBR), 0 for every other control.
std::int32_t ControlDefaultIndex(std::string_view notification);
// The item a cycling menu control starts on: the stored index when it names an item, else 0
// (an index at or above the item count, and a negative one, never reach the item list).
std::int32_t InitialItemIndex(std::int32_t storedIndex, std::int32_t itemCount);
// The item a cycling menu control that sends notification starts on, read from key (an Int
// key) with the control's default index.
std::int32_t ReadControlItemIndex(const SettingsKey& key, std::string_view notification,
                                  std::int32_t itemCount);

}  // namespace sparescope::core
