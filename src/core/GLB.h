#pragma once
// Process-wide state shared by both screens, the login and model records handed between
// them, and the small path, text and file helpers used everywhere.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "BuildConfig.h"
#include "core/QVLT_RenderMode.h"

namespace sparescope::core {

// The current login. A new record holds the build's default credentials.
struct LoginData {
  std::string server = config::BASE_SERVER;
  std::string company = config::DEFAULT_COMPANY;
  std::string user = config::DEFAULT_USER;
  std::string password = config::DEFAULT_PASSWORD;
};

// The model chosen in the catalogue menu, as the viewer reads it back from the store.
struct ModelData {
  std::string server = config::BASE_SERVER;
  std::string company = config::DEMO_COMPANY;
  std::string user = config::DEMO_USER;
  std::string modelName;
  std::string order_script;
  std::string order_mail;
  std::string sender_mail;
  std::string modelVersion;  // "3": the structure description is inside the model file
  bool requiresMailAddresses = true;
  std::string URL;

  // One line for the log; modelVersion and URL are left out.
  std::string ToString() const;
};

// Parameters and outcome of the last model tree search.
struct SearchData {
  std::string field;  // "Description", "Order Number" or a user-defined property's name
  std::string value;  // the search text, in lower case
  std::int32_t count = 0;
  bool udpSearch = false;
  bool success = false;
};

class GLB {
 public:
  static inline QVLT_RenderMode renderMode = QVLT_RenderMode::PBR;
  static constexpr const char* BASE_SERVER = config::BASE_SERVER;
  static inline bool buildingModel = false;
  static inline bool cachedCleared = false;
  static inline float listSize = 0;
  static inline std::string filter;
  static inline LoginData loginData;
  static inline ModelData modelData;
  static inline std::vector<std::string> folders;
  static inline bool isOnline = false;
  static inline SearchData searchData;
  static inline bool useMeshColliders = true;
  // The decimal separator GetMemStr writes; empty: the user's (UserDecimalSeparator()).
  static inline std::string decimalSeparator;

  // Restores every field to its initial value (tests only).
  static void ResetForTests();

  // The stored "Server", or BASE_SERVER when none is stored.
  static std::string GetLoginServer();
  static std::string GetBaseServer() { return BASE_SERVER; }
  // True when the login's server is not the build's default server.
  static bool IsRemoteServer();
  // Stores the four login values, saves the store and reads them back into loginData (the
  // demo account's values, and the given server, are the defaults of missing keys).
  static void SaveLoginData(const std::string& catalog, const std::string& user,
                            const std::string& password, const std::string& server);
  // Fills modelData and isOnline from the keys the menu wrote before switching screens.
  static void LoadModelData();

  // prefix + "/" (unless it ends with one) + postfix without leading and trailing "/".
  static std::string CombinePath(std::string_view prefix, std::string_view postfix);
  // More than 2 bytes beginning with the UTF-8 byte-order mark EF BB BF.
  static bool ContainsBOM(std::span<const std::uint8_t> data);
  static bool ContainsBOM(std::string_view data);
  // Percent-encodes every byte except A-Z a-z 0-9 - _ . ~ (upper-case hex digits); a space
  // becomes "%20" and a plus "%2B".
  static std::string EscapeURL(std::string_view url);
  // Decodes "%XX" (either case) to its byte and "+" to a space. A "%" that is not followed by
  // two hex digits is kept as it stands. UnEscapeURL(EscapeURL(s)) == s for every s.
  static std::string UnEscapeURL(std::string_view url);
  // "&", "\"", ">", "<" replaced by entities, in this order; the apostrophe stays.
  static std::string EscapeXml(std::string_view s);
  // "&amp;", "&quot;", "&gt;", "&lt;" replaced, in this order (so "&amp;lt;" gives "<").
  static std::string UnescapeXml(std::string_view s);
  // Compact count: "1023", "1.50k", "1.91m", two decimals with decimalSeparator.
  static std::string GetMemStr(std::int32_t s);
  // The decimal separator of the user's numeric locale (LC_ALL, LC_NUMERIC, LANG), read without
  // changing the program's own locale (which stays "C" for every file it reads and writes);
  // "." when that locale is not installed or names none.
  static std::string UserDecimalSeparator();
  // Creates the folders and writes the file; a file-system failure throws.
  static bool WriteAllBytes(const std::filesystem::path& fileName,
                            std::span<const std::uint8_t> data);
  // The whole file; a failure throws.
  static std::vector<std::uint8_t> ReadAllBytes(const std::filesystem::path& fileName);
};

}  // namespace sparescope::core
