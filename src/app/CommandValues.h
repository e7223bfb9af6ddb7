#pragma once
// Values of the programs' command-line options, read strictly: the whole text must be the
// value, within its range; on failure the output is unspecified and the caller reports the
// option.

#include <charconv>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace sparescope::app {

inline bool ParseInt(std::string_view text, int& value) {
  const auto* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

// A number of seconds from 0 up to a million.
inline bool ParseSeconds(std::string_view text, double& value) {
  try {
    const std::string copy(text);
    std::size_t used = 0;
    value = std::stod(copy, &used);
    return used == copy.size() && value >= 0.0 && value < 1e6;
  } catch (const std::exception&) {
    return false;
  }
}

// "WIDTHxHEIGHT", each side from minimum to 8192.
inline bool ParseSize(std::string_view text, int minimum, int& width, int& height) {
  const auto cross = text.find('x');
  return cross != std::string_view::npos && ParseInt(text.substr(0, cross), width) &&
         ParseInt(text.substr(cross + 1), height) && width >= minimum && height >= minimum &&
         width <= 8192 && height <= 8192;
}

// --size: "WIDTHxHEIGHT", each side from minimum to 8192, into width and height. Empty, or
// what is wrong with the value.
inline std::string ParseSizeOption(std::string_view text, int minimum, int& width, int& height) {
  int w = 0;
  int h = 0;
  if (!ParseSize(text, minimum, w, h)) {
    return "--size wants WIDTHxHEIGHT within " + std::to_string(minimum) + "..8192, not " +
           std::string(text);
  }
  width = w;
  height = h;
  return {};
}

// --dpi: a density of 1 to 2000 pixels per inch. Empty, or what is wrong with the value.
inline std::string ParseDpi(std::string_view text, std::optional<float>& dpi) {
  int value = 0;
  if (!ParseInt(text, value) || value < 1 || value > 2000) {
    return "--dpi wants a density of 1..2000 pixels per inch, not " + std::string(text);
  }
  dpi = static_cast<float>(value);
  return {};
}

// --lang: one of the languages the text table holds. Empty, or what is wrong with the value.
inline std::string ParseLanguage(std::string_view text, std::string& language) {
  if (text != "de" && text != "en") {
    return "--lang wants de or en, not " + std::string(text);
  }
  language = text;
  return {};
}

}  // namespace sparescope::app
