/*
 * Turns a colour into a text key, hex digits behind a letter for opacity.
 */
#include "formats/MaterialKey.h"

#include <algorithm>
#include <cmath>

namespace sparescope::formats {

namespace {

float Sanitised(float channel) {
  return std::isnan(channel) ? 0.0f : channel;
}

void AppendHex(std::string& key, float channel) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  // Clamped before the cast, since converting an out-of-range float to int is undefined. 0.5
  // becomes 127.5, rounds to 128 and appends "80".
  const float scaled = std::clamp(std::round(Sanitised(channel) * 255.0f), 0.0f, 255.0f);
  const int value = static_cast<int>(scaled);
  key += DIGITS[value >> 4];
  key += DIGITS[value & 15];
}

}  // namespace

std::string MaterialKey(const glm::vec4& colour) {
  const bool transparent = Sanitised(colour.a) < 1.0f;
  std::string key(1, transparent ? 'T' : 'O');
  AppendHex(key, colour.r);
  AppendHex(key, colour.g);
  AppendHex(key, colour.b);
  if (transparent) {
    AppendHex(key, colour.a);
  }
  return key;
}

}  // namespace sparescope::formats
