#pragma once
// The settings store's secret values, encrypted with libsodium's secretbox under a key kept in
// a file readable by the user alone. The key file is made on the first secret that is saved;
// two processes making it at once end up sharing one key. Stored form: the nonce, then the
// ciphertext of a type byte and the value's text.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sparescope::platform {

// A value of the store: a string or a 32-bit integer.
using SettingValue = std::variant<std::string, std::int32_t>;

class SecretBox {
 public:
  static constexpr std::size_t KEY_BYTES = 32;

  // Nothing is read until a key is needed.
  explicit SecretBox(std::filesystem::path keyFile);

  const std::filesystem::path& KeyFile() const { return keyFile; }

  // Reads the key file once; create makes a new one when there is none. False with the reason
  // in why ("missing" when there is none and create is false); a later call tries again.
  bool LoadKey(bool create, std::string& why);
  // The value stored as blob under name, or nullopt with one log line when the key file is
  // missing or unusable, the blob does not decrypt, or what it holds has an unknown form.
  std::optional<SettingValue> Decrypt(const std::string& name,
                                      const std::vector<unsigned char>& blob);
  // The stored form of value under a fresh nonce. Needs the key: LoadKey must have returned true.
  std::vector<unsigned char> Encrypt(const SettingValue& value) const;

 private:
  using Key = std::array<unsigned char, KEY_BYTES>;

  bool CreateKeyFile(std::string& why);

  std::filesystem::path keyFile;
  std::optional<Key> key;
};

}  // namespace sparescope::platform
