#pragma once
// The system language as an English language name ("German", "English", "French", ...), from
// locale names such as "de_DE.UTF-8", "de-AT" or "pt_BR@euro". No window system needed;
// SdlWindow::SystemLanguage() feeds it the real environment and SDL's preferred locales.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::platform {

// The name used when no locale names a known language.
inline constexpr std::string_view UNKNOWN_LANGUAGE = "Unknown";

// The English name of the locale's language, or std::nullopt for "C", "POSIX", an empty text
// or a language this table does not know.
std::optional<std::string> LanguageOfLocale(std::string_view locale);

// Reads a variable of the environment; std::nullopt when unset.
using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;

// Resolves the language as the C library resolves the language of messages: the first set of
// LC_ALL, LC_MESSAGES and LANG is the locale; unless it is "C"/"POSIX", the entries of
// LANGUAGE (colon-separated) come before it. Then the platform's preferred locales (the only
// source on phones and where the environment is empty). A "C" locale with nothing else means
// "English"; nothing at all gives UNKNOWN_LANGUAGE.
std::string ResolveSystemLanguage(const EnvironmentReader& environment,
                                  const std::vector<std::string>& preferredLocales);

// The process environment, for ResolveSystemLanguage.
std::optional<std::string> ReadEnvironment(const char* name);

}  // namespace sparescope::platform
