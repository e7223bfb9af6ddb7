/*
 * Supplies the build number and version texts from the static fields of Build, with the system
 * name and release read through uname where that header exists.
 */
#include "core/Build.h"

#include <charconv>

#include "platform/log/Log.h"

#if __has_include(<sys/utsname.h>)
#include <sys/utsname.h>
#endif

namespace sparescope::core {

std::string RuntimePlatformVersion() {
#if __has_include(<sys/utsname.h>)
  utsname name{};
  if (::uname(&name) == 0) {
    return std::string(name.sysname) + " " + name.release;
  }
#endif
  return "unknown";
}

std::int32_t Build::GetBuild() {
  std::int32_t number = 0;
  const char* begin = build.data();
  const char* end = begin + build.size();
  auto [last, error] = std::from_chars(begin, end, number);
  // The whole text must be a number that fits 32 bits: "12a" stops before the end, while empty or
  // too large text sets error, and each gives 0.
  if (error != std::errc() || last != end) {
    platform::Log::Warning("Build number is not a number: " + build);
    return 0;
  }
  return number;
}

std::string Build::GetVersion() {
  return version + " - " + build + " (" + kernel + ")";
}

std::string Build::GetVersionFull() {
  return GetVersion() + " " + copyright;
}

void Build::ResetForTests() {
  version = config::VERSION;
  build = config::BUILD_NUMBER;
  copyright = config::COPYRIGHT;
  kernel = RuntimePlatformVersion();
}

}  // namespace sparescope::core
