#pragma once
// Fills the placeholders "{0}", "{1}", ... of a text with its arguments, in order. "{{" and
// "}}" give single braces. A placeholder whose number has no argument, and any other brace,
// stays as it stands, so a text with a bad placeholder is still shown whole.

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace sparescope::core {

std::string FormatWith(std::string_view text, const std::vector<std::string>& arguments);

namespace detail {

inline std::string FormatArgument(std::string_view value) {
  return std::string(value);
}
inline std::string FormatArgument(const char* value) {
  return value != nullptr ? value : "";
}
inline std::string FormatArgument(const std::string& value) {
  return value;
}
inline std::string FormatArgument(bool value) {
  return value ? "True" : "False";
}
template <typename T>
requires(std::is_arithmetic_v<T> && !std::same_as<T, bool>) std::string FormatArgument(T value) {
  return std::to_string(value);
}

}  // namespace detail

template <typename... Args>
std::string Format(std::string_view text, const Args&... args) {
  return FormatWith(text, std::vector<std::string>{detail::FormatArgument(args)...});
}

}  // namespace sparescope::core
