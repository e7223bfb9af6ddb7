#pragma once
// Checks the logins of the scripts. A login costs one Argon2id verification the first time
// and a lookup after that:
// - verified logins are kept in memory under a keyed hash of company, user and password (a
//   random key per process, so the table holds no password and no reusable hash); an entry
//   lives cacheLifetime. While the database is unchanged (ChangeWatch) a hit costs no query;
//   after any change the account is read again, and the entry is dropped when its stored
//   hash differs from the one it was verified against (a changed password, also changed by
//   another process);
// - verifications run on a bounded pool (hashThreads, each hash takes its memory cost while
//   it runs) with a bounded queue behind it; a full queue answers Busy;
// - a known and an unknown account cost the same: one verification, against a hash of the
//   same cost for an unknown one;
// - failed logins are slowed per account (company and user, known or not) and per client
//   address: after the free failures each further one blocks the key for a delay that
//   doubles up to maxDelay, and a key quiet for quietReset starts afresh. A blocked key is
//   answered Throttled before any work; its first block in a burst is logged once.

#include "server/ChangeWatch.h"
#include "server/PasswordHash.h"
#include "server/Storage.h"
#include "server/WorkPool.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace sparescope::server {

struct LoginSettings {
  std::size_t hashThreads = 0;  // 0: the hardware threads, at most 4
  std::size_t hashQueue = 256;
  std::chrono::milliseconds cacheLifetime{5 * 60 * 1000};
  std::size_t cacheEntries = 10000;
  int freeFailuresPerAccount = 5;
  int freeFailuresPerAddress = 20;
  std::chrono::milliseconds firstDelay{1000};
  std::chrono::milliseconds maxDelay{5 * 60 * 1000};
  std::chrono::milliseconds quietReset{15 * 60 * 1000};
};

enum class LoginStatus { Valid, Invalid, Throttled, Busy };

struct LoginOutcome {
  LoginStatus status = LoginStatus::Invalid;
  std::optional<StoredAccount> account;  // set when Valid
  int retryAfterSeconds = 0;             // set when Throttled or Busy
};

class LoginService {
 public:
  // watch may be nullptr: then every cache hit reads the account.
  LoginService(Storage& storage, ChangeWatch* watch, const LoginSettings& settings,
               PasswordStrength strength);
  ~LoginService();
  LoginService(const LoginService&) = delete;
  LoginService& operator=(const LoginService&) = delete;

  using Done = std::function<void(LoginOutcome)>;
  // Checks the login and calls done exactly once: on the calling thread when the answer is
  // known without hashing (cached, throttled, busy, empty names), else on a hash worker.
  void Check(const std::string& company, const std::string& user, const std::string& password,
             const std::string& clientAddress, Done done);

  // The answer when it is known at once without blocking: Throttled, or Valid for a cached
  // login while the database is unchanged. std::nullopt when Check() is needed.
  // stamp: the database's stamp if the caller has just read it (0: read it here).
  std::optional<LoginOutcome> CheckCached(const std::string& company, const std::string& user,
                                          const std::string& password,
                                          const std::string& clientAddress,
                                          std::uint64_t stamp = 0);

  // Lets the queued verifications finish and joins the hash workers.
  void Stop();

  // Verifications run so far; for tests.
  std::size_t Verifications() const { return verifications; }

 private:
  using Key = std::array<unsigned char, 32>;
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  struct CacheEntry {
    StoredAccount account;
    std::uint64_t stamp = 0;
    std::chrono::steady_clock::time_point expires;
  };
  struct Failures {
    int count = 0;
    std::chrono::steady_clock::time_point last{};
    std::chrono::steady_clock::time_point blockedUntil{};
  };

  Key CacheKey(const std::string& company, const std::string& user,
               const std::string& password) const;
  // Seconds until the account or the address may try again; 0 when neither is blocked.
  int BlockedFor(const std::string& accountKey, const std::string& address);
  void Verify(const std::string& company, const std::string& user, const std::string& password,
              const std::string& address, const Key& key, const Done& done);
  void RecordFailure(std::unordered_map<std::string, Failures>& table, const std::string& key,
                     int freeFailures, const std::string& what);

  Storage& storage;
  ChangeWatch* watch;
  LoginSettings settings;
  std::string dummyHash;
  Key secret{};
  std::shared_mutex mutex;  // shared for the lookups of CheckCached
  std::unordered_map<Key, CacheEntry, KeyHash> cache;
  std::unordered_map<std::string, Failures> accountFailures;
  std::unordered_map<std::string, Failures> addressFailures;
  std::atomic<std::size_t> verifications{0};
  WorkPool pool;
};

}  // namespace sparescope::server
