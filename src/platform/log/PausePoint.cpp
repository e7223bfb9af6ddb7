/*
 * Compares the name with the environment variable and, at the wanted pass, logs and blocks the
 * calling thread for good. Passes are counted only for the wanted name, across all threads.
 */
#include "platform/log/PausePoint.h"

#include "platform/log/Log.h"

#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include <unistd.h>

namespace sparescope::platform {

void PausePoint(std::string_view name) {
  const char* wanted = std::getenv("SPARESCOPE_PAUSE_AT");
  if (wanted == nullptr || *wanted == '\0') {
    return;
  }
  std::string_view point(wanted);
  int pass = 1;
  if (const size_t colon = point.rfind(':'); colon != std::string_view::npos) {
    const std::string_view number = point.substr(colon + 1);
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), pass);
    if (error == std::errc() && end == number.data() + number.size()) {
      point = point.substr(0, colon);
    } else {
      // from_chars has already stored 3 for "name:3x", so the default is restored and the whole
      // text is taken as the name.
      pass = 1;
    }
  }
  if (point != name) {
    return;
  }
  static std::mutex mutex;
  static std::map<std::string, int, std::less<>> passes;
  {
    const std::lock_guard lock(mutex);
    if (++passes[std::string(name)] != pass) {
      return;
    }
  }
  Log::Warning("Paused at " + std::string(wanted));
  // pause() returns after a handled signal, hence the loop.
  for (;;) {
    ::pause();
  }
}

}  // namespace sparescope::platform
