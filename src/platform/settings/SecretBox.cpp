/*
 * Encrypts and decrypts single setting values with one symmetric key, which is read from the key
 * file on first need and then kept in memory. Decrypt loads the key itself but does not create
 * one; Encrypt expects an earlier successful LoadKey. When creation is allowed and the file is
 * missing, LoadKey has CreateKeyFile put one in place and then reads it back from disk, so that
 * processes racing to create it end up with the same key. Temporary buffers holding key bytes or
 * plain text are wiped after use.
 */
#include "platform/settings/SecretBox.h"

#include "platform/log/Assert.h"
#include "platform/log/Log.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

namespace sparescope::platform {

// The header states the size without including sodium.h; this stops the build if the two ever
// differ.
static_assert(SecretBox::KEY_BYTES == crypto_secretbox_KEYBYTES);

namespace {

// First byte of a decrypted secret: which type the value had.
constexpr char SECRET_STRING = 's';
constexpr char SECRET_INT = 'i';

std::string SecretLabel(std::string_view key) {
  return "\"" + std::string(key) + "\"";
}

}  // namespace

SecretBox::SecretBox(std::filesystem::path keyFile) : keyFile(std::move(keyFile)) {}

bool SecretBox::LoadKey(bool create, std::string& why) {
  // A loaded key is kept for the life of the object, so later changes to the file go unnoticed.
  if (key) {
    return true;
  }
  if (sodium_init() < 0) {
    why = "the encryption library cannot be initialised";
    return false;
  }
  // The first pass may find no file and create one; the second reads it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      // One byte more than a key, so that a longer file is seen as unusable.
      std::array<unsigned char, crypto_secretbox_KEYBYTES + 1> buffer{};
      ssize_t got = 0;
      size_t total = 0;
      // read() may deliver fewer bytes than asked for, so it is repeated until the buffer is full,
      // the file ends (0) or an error occurs (-1).
      while (total < buffer.size() &&
             (got = ::read(fd, buffer.data() + total, buffer.size() - total)) > 0) {
        total += static_cast<size_t>(got);
      }
      // Saved at once, because close() may overwrite errno.
      const int readError = errno;
      ::close(fd);
      if (got < 0) {
        why = std::strerror(readError);
      } else if (total > crypto_secretbox_KEYBYTES) {
        why = "it holds more than " + std::to_string(crypto_secretbox_KEYBYTES) + " bytes, not " +
              std::to_string(crypto_secretbox_KEYBYTES);
      } else if (total < crypto_secretbox_KEYBYTES) {
        why = "it holds " + std::to_string(total) + " bytes, not " +
              std::to_string(crypto_secretbox_KEYBYTES);
      } else {
        key.emplace();
        std::memcpy(key->data(), buffer.data(), key->size());
      }
      sodium_memzero(buffer.data(), buffer.size());
      return key.has_value();
    }
    // Only a file that does not exist leads to creating one; a permission error, for example, is
    // reported instead.
    if (errno != ENOENT) {
      why = std::strerror(errno);
      return false;
    }
    if (!create) {
      // Decrypt compares against this exact text to word its log line.
      why = "missing";
      return false;
    }
    if (!CreateKeyFile(why)) {
      return false;
    }
    // Read back what is there now: ours, or another process's that came first.
  }
  why = "it cannot be read back";
  return false;
}

// Writes a new key to a private temporary file and links it into place, so the key file
// appears complete or not at all and two processes never both create one. True when a key
// file now exists (also when another process made it first).
bool SecretBox::CreateKeyFile(std::string& why) {
  const std::string temp = keyFile.string() + ".new-" + std::to_string(::getpid());
  ::unlink(temp.c_str());
  // O_EXCL refuses an existing file, which is why a leftover of the same name is unlinked first.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    why = std::string("cannot create it: ") + std::strerror(errno);
    return false;
  }
  Key bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  // The umask can take bits away from the mode given to open(), so fchmod sets it exactly. The
  // fsync comes before the link, so that the final name does not appear ahead of the key's bytes
  // on disk.
  bool ok = ::fchmod(fd, 0600) == 0 &&
            ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
            ::fsync(fd) == 0;
  int error = errno;
  sodium_memzero(bytes.data(), bytes.size());
  // close() stands first so that the descriptor is closed even when ok is already false.
  ok = ::close(fd) == 0 && ok;
  // link() does not replace an existing file, as a rename would. EEXIST therefore counts as
  // success: the other process's key stays and LoadKey reads that one.
  if (ok && ::link(temp.c_str(), keyFile.c_str()) != 0 && errno != EEXIST) {
    error = errno;
    ok = false;
  }
  ::unlink(temp.c_str());
  if (!ok) {
    why = std::string("cannot create it: ") + std::strerror(error);
    return false;
  }
  // The new name must reach the disk before a value encrypted with the key does.
  const std::filesystem::path parent =
      keyFile.has_parent_path() ? keyFile.parent_path() : std::filesystem::path(".");
  const int folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

std::optional<SettingValue> SecretBox::Decrypt(const std::string& name,
                                               const std::vector<unsigned char>& blob) {
  std::string why;
  if (!LoadKey(false, why)) {
    Log::Error("Settings: cannot read " + SecretLabel(name) + ": key file " + keyFile.string() +
               " is " + (why == "missing" ? why : "unusable (" + why + ")"));
    return std::nullopt;
  }
  constexpr size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  // The overhead is 24 nonce bytes plus 16 for the authentication tag, so a 43-byte blob holds 3
  // plain bytes. A blob of 40 bytes or fewer gives 0 here instead of wrapping around, and is
  // rejected below, since even an empty string has its type byte.
  std::vector<unsigned char> plain(blob.size() > overhead ? blob.size() - overhead : 0);
  if (plain.empty() ||
      crypto_secretbox_open_easy(plain.data(), blob.data() + crypto_secretbox_NONCEBYTES,
                                 blob.size() - crypto_secretbox_NONCEBYTES, blob.data(),
                                 key->data()) != 0) {
    Log::Error("Settings: cannot read " + SecretLabel(name) +
               ": the stored value does not decrypt with key file " + keyFile.string());
    return std::nullopt;
  }
  std::optional<SettingValue> value;
  const std::string_view text(reinterpret_cast<const char*>(plain.data()) + 1, plain.size() - 1);
  if (plain[0] == SECRET_STRING) {
    value = std::string(text);
  } else if (plain[0] == SECRET_INT) {
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be a number in range: "42" is accepted, while "42x" and an empty text
    // leave value unset.
    if (error == std::errc() && end == text.data() + text.size()) {
      value = number;
    }
  }
  // text points into plain, so the value has to be copied out before this wipe.
  sodium_memzero(plain.data(), plain.size());
  if (!value) {
    Log::Error("Settings: cannot read " + SecretLabel(name) +
               ": the decrypted value has an unknown form");
  }
  return value;
}

std::vector<unsigned char> SecretBox::Encrypt(const SettingValue& value) const {
  SPARESCOPE_ASSERT(key, "SecretBox::Encrypt(): no key loaded");
  std::string plain;
  if (const auto* text = std::get_if<std::string>(&value)) {
    plain = SECRET_STRING + *text;
  } else {
    // The integer 42 becomes "i42", which makes a blob of 24 + 16 + 3 = 43 bytes.
    plain = SECRET_INT + std::to_string(std::get<std::int32_t>(value));
  }
  std::vector<unsigned char> blob(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                  plain.size());
  // The nonce goes in clear at the front, where Decrypt finds it. It must be new for each call,
  // because repeating one under the same key would expose relations between the plain texts.
  randombytes_buf(blob.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(blob.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                        blob.data(), key->data());
  sodium_memzero(plain.data(), plain.size());
  return blob;
}

}  // namespace sparescope::platform
