#pragma once
// Argon2id password hashes (libsodium). The hash text carries its own cost, so a hash made
// with any strength verifies later.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sparescope::server {

struct PasswordStrength {
  unsigned long long opsLimit;
  std::size_t memLimit;

  // The cost meant for logins of a live server.
  static PasswordStrength Interactive();
  // The cheapest cost libsodium accepts; for tests, which hash many passwords.
  static PasswordStrength Minimum();
};

class PasswordHash {
 public:
  // The encoded hash ("$argon2id$..."); std::nullopt when libsodium fails (out of memory).
  static std::optional<std::string> Hash(std::string_view password, PasswordStrength strength);
  // Constant-time check of a password against an encoded hash; false for a malformed hash.
  static bool Verify(const std::string& hash, std::string_view password);
};

}  // namespace sparescope::server
