/*
 * Makes and checks password hashes with libsodium, whose initialisation both operations go through
 * first.
 */
#include "server/PasswordHash.h"

#include <sodium.h>

namespace sparescope::server {

namespace {

// The static local runs sodium_init once, even with several threads. It returns 1 when the library
// was already initialised, so only negative results are failures.
bool InitSodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

PasswordStrength PasswordStrength::Interactive() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordStrength PasswordStrength::Minimum() {
  return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

std::optional<std::string> PasswordHash::Hash(std::string_view password,
                                              PasswordStrength strength) {
  if (!InitSodium()) {
    return std::nullopt;
  }
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), strength.opsLimit,
                            strength.memLimit, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return std::nullopt;
  }
  return std::string(out);
}

bool PasswordHash::Verify(const std::string& hash, std::string_view password) {
  // A valid encoded hash with its closing NUL fits in crypto_pwhash_STRBYTES, so longer text is
  // refused before libsodium sees it.
  if (!InitSodium() || hash.size() >= crypto_pwhash_STRBYTES) {
    return false;
  }
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace sparescope::server
