#pragma once
// Version information of this build and of the platform it runs on.

#include <cstdint>
#include <string>

#include "BuildConfig.h"

namespace sparescope::core {

// The running platform's name and release ("Linux 6.1.0-18-amd64"), "unknown" when the
// platform does not tell.
std::string RuntimePlatformVersion();

class Build {
 public:
  static inline std::string version = config::VERSION;          // the application's version
  static inline std::string build = config::BUILD_NUMBER;       // the build number, e.g. "223"
  static inline std::string copyright = config::COPYRIGHT;      // the product's copyright line
  static inline std::string kernel = RuntimePlatformVersion();  // e.g. "Linux 6.1.0-18-amd64"

  // build as a number; 0 (with a log line) when it is not a 32-bit integer.
  static std::int32_t GetBuild();
  // version + " - " + build + " (" + kernel + ")".
  static std::string GetVersion();
  // GetVersion() + " " + copyright.
  static std::string GetVersionFull();

  // Restores the initial values (tests only).
  static void ResetForTests();
};

}  // namespace sparescope::core
