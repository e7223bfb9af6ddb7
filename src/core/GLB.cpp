/*
 * Moves login and model values between the settings store and process-wide records, and supplies
 * the text, path and file helpers around them. Login values are written to the store first and
 * then read back into loginData; model values are only read here, from the store into modelData
 * and isOnline. These records are copies and do not follow later changes of the store, whereas
 * GetLoginServer and IsRemoteServer read it on each call. Percent coding and file access are
 * handed to the platform layer.
 */
#include "core/GLB.h"

#include <charconv>
#include <exception>
#include <locale>
#include <system_error>

#include "core/SettingsKeys.h"
#include "platform/fs/Fs.h"
#include "platform/settings/Settings.h"
#include "platform/text/PercentEncoding.h"

namespace sparescope::core {

namespace {

// Works in place and resumes the search behind the inserted text, so a replacement that contains
// the pattern ("&" to "&amp;") is not matched again. The pattern must not be empty: it would match
// at every position and the loop would not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::size_t position = 0;
  while ((position = text.find(from, position)) != std::string::npos) {
    text.replace(position, from.size(), to);
    position += to.size();
  }
}

// value with exactly two decimals and GetMemStr's decimal separator.
std::string TwoDecimals(double value) {
  char buffer[64];
  // to_chars ignores the locale and writes "." as the decimal point, which is what the replacement
  // below searches for. The largest input from GetMemStr, 2147483647 / 1048576, gives "2048.00",
  // far below the buffer size.
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  std::string text = error == std::errc() ? std::string(buffer, end) : std::string("0.00");
  // While decimalSeparator is empty, the user's locale is looked up again on each call.
  const std::string separator =
      GLB::decimalSeparator.empty() ? GLB::UserDecimalSeparator() : GLB::decimalSeparator;
  if (separator != ".") {
    ReplaceAll(text, ".", separator);
  }
  return text;
}

}  // namespace

std::string ModelData::ToString() const {
  return "server=" + server + ", company=" + company + ", user=" + user +
         ", modelName=" + modelName + ", order_script=" + order_script +
         ", order_mail=" + order_mail + ", sender_mail=" + sender_mail +
         ", requiresMailAddresses=" + (requiresMailAddresses ? "True" : "False");
}

// Resets the static fields only; values in the settings store remain, so a later LoadModelData
// brings the stored ones back.
void GLB::ResetForTests() {
  renderMode = QVLT_RenderMode::PBR;
  buildingModel = false;
  cachedCleared = false;
  listSize = 0;
  filter.clear();
  loginData = LoginData{};
  modelData = ModelData{};
  folders.clear();
  isOnline = false;
  searchData = SearchData{};
  useMeshColliders = true;
  decimalSeparator.clear();
}

std::string GLB::GetLoginServer() {
  return ReadString(keys::Server, BASE_SERVER);
}

// Compares the exact text, so the default address written with an extra trailing slash counts as
// remote.
bool GLB::IsRemoteServer() {
  return GetLoginServer() != BASE_SERVER;
}

void GLB::SaveLoginData(const std::string& catalog, const std::string& user,
                        const std::string& password, const std::string& server) {
  WriteString(keys::Company, catalog);
  WriteString(keys::User, user);
  WriteString(keys::Password, password);
  WriteString(keys::Server, server);
  platform::Settings::Instance().Save();

  loginData.company = ReadString(keys::Company, config::DEMO_COMPANY);
  loginData.user = ReadString(keys::User, config::DEMO_USER);
  loginData.password = ReadString(keys::Password, config::DEMO_PASSWORD);
  loginData.server = ReadString(keys::Server, server);
}

void GLB::LoadModelData() {
  modelData.modelName = ReadString(keys::ModelName);
  modelData.server = ReadString(keys::ModelServer);
  modelData.company = ReadString(keys::ModelCompany);
  modelData.user = ReadString(keys::ModelUser);
  modelData.URL = ReadString(keys::ModelURL);
  modelData.modelVersion = ReadString(keys::ModelVersion);
  modelData.order_script = ReadString(keys::ModelOrderScript);
  modelData.order_mail = ReadString(keys::ModelOrderMail);
  // Only a stored 1 means true. A missing key reads as 0 and gives false, although a new ModelData
  // starts with true.
  modelData.requiresMailAddresses = ReadInt(keys::ModelAdressesRequired) == 1;
  modelData.sender_mail = ReadString(keys::ModelSenderMail);
  isOnline = ReadInt(keys::ModelOnline) == 1;
}

std::string GLB::CombinePath(std::string_view prefix, std::string_view postfix) {
  std::string result(prefix);
  // An empty prefix gets the slash too, so "" and "/a/b/" give "/a/b". Slashes inside postfix are
  // kept, and a postfix made of slashes alone adds nothing.
  if (result.empty() || result.back() != '/') {
    result += '/';
  }
  const std::size_t first = postfix.find_first_not_of('/');
  if (first != std::string_view::npos) {
    const std::size_t last = postfix.find_last_not_of('/');
    result.append(postfix.substr(first, last - first + 1));
  }
  return result;
}

bool GLB::ContainsBOM(std::span<const std::uint8_t> data) {
  return data.size() > 2 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
}

bool GLB::ContainsBOM(std::string_view data) {
  return ContainsBOM(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

std::string GLB::EscapeURL(std::string_view url) {
  return platform::PercentEncode(url, "-_.~", false);
}

std::string GLB::UnEscapeURL(std::string_view url) {
  return platform::PercentDecode(url, true);
}

std::string GLB::EscapeXml(std::string_view s) {
  std::string result(s);
  if (result.empty()) {
    return result;
  }
  // The ampersand must come first. Replaced last, it would also hit the entities just written and
  // turn "<" into "&amp;lt;".
  ReplaceAll(result, "&", "&amp;");
  ReplaceAll(result, "\"", "&quot;");
  ReplaceAll(result, ">", "&gt;");
  ReplaceAll(result, "<", "&lt;");
  return result;
}

std::string GLB::UnescapeXml(std::string_view s) {
  std::string result(s);
  if (result.empty()) {
    return result;
  }
  ReplaceAll(result, "&amp;", "&");
  ReplaceAll(result, "&quot;", "\"");
  ReplaceAll(result, "&gt;", ">");
  ReplaceAll(result, "&lt;", "<");
  return result;
}

std::string GLB::GetMemStr(std::int32_t s) {
  // Negative values take this branch too and are printed as plain numbers.
  if (s < 1024) {
    return std::to_string(s);
  }
  // The unit is chosen before rounding: 1048575 / 1024 is 1023.999 and prints as "1024.00k", while
  // 1048576 prints as "1.00m".
  if (s <= 1048575) {
    return TwoDecimals(s / 1024.0) + "k";
  }
  return TwoDecimals(s / 1048576.0) + "m";
}

std::string GLB::UserDecimalSeparator() {
  try {
    const std::locale user("");
    const char point = std::use_facet<std::numpunct<char>>(user).decimal_point();
    return point != '\0' ? std::string(1, point) : std::string(".");
  } catch (const std::exception&) {
    return ".";  // the environment names a locale the system does not have
  }
}

bool GLB::WriteAllBytes(const std::filesystem::path& fileName, std::span<const std::uint8_t> data) {
  platform::Fs::WriteAllBytes(fileName, data);
  return true;
}

std::vector<std::uint8_t> GLB::ReadAllBytes(const std::filesystem::path& fileName) {
  return platform::Fs::ReadAllBytes(fileName);
}

}  // namespace sparescope::core
