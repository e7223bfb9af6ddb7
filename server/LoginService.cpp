/*
 * Answers a login by the cheapest step that can decide it: a lookup, then a fresh read of the
 * account when a cached login's stamp is out of date, then a password hash on the pool. One mutex
 * guards the cache and both failure tables; storage is read and passwords are hashed without
 * holding it. Verify feeds its result back: a success fills the cache, a failure counts towards
 * the delays that later lookups check first.
 */
#include "server/LoginService.h"

#include "platform/log/Log.h"
#include "server/LogText.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace sparescope::server {

using platform::Log;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t MAX_FAILURE_KEYS = 100000;

std::size_t DefaultHashThreads() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
}

// Rounds up so that a client waiting this long is not back too early: 1001 ms gives 2, and a rest
// below 1 ms still gives 1.
int CeilSeconds(Clock::duration d) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return static_cast<int>(std::max<long long>(1, (ms + 999) / 1000));
}

}  // namespace

// The key is already the output of a keyed hash, so its first bytes are evenly spread and need no
// further mixing.
std::size_t LoginService::KeyHash::operator()(const Key& key) const {
  std::size_t h;
  std::memcpy(&h, key.data(), sizeof h);
  return h;
}

LoginService::LoginService(Storage& store, ChangeWatch* changeWatch,
                           const LoginSettings& loginSettings, PasswordStrength strength)
    : storage(store),
      watch(changeWatch),
      settings(loginSettings),
      pool("Login", settings.hashThreads ? settings.hashThreads : DefaultHashThreads(),
           settings.hashQueue) {
  if (sodium_init() < 0) {
    Log::Error("Login: libsodium cannot start");
  }
  randombytes_buf(secret.data(), secret.size());
  // Verify uses this when no account is found. The password behind it need not be secret, because
  // a match without an account is still Invalid.
  dummyHash = PasswordHash::Hash("not a password", strength).value_or("");
}

LoginService::~LoginService() {
  Stop();
}

void LoginService::Stop() {
  pool.Stop();
}

LoginService::Key LoginService::CacheKey(const std::string& company, const std::string& user,
                                         const std::string& password) const {
  Key key{};
  crypto_generichash_state h;
  crypto_generichash_init(&h, secret.data(), secret.size(), key.size());
  // Lengths first, so no two different triples give the same input.
  for (const std::string* part : {&company, &user, &password}) {
    // Without the sizes, company "ab" with user "c" and company "a" with user "bc" would feed in
    // the same bytes.
    std::uint64_t size = part->size();
    crypto_generichash_update(&h, reinterpret_cast<const unsigned char*>(&size), sizeof size);
    crypto_generichash_update(&h, reinterpret_cast<const unsigned char*>(part->data()),
                              part->size());
  }
  crypto_generichash_final(&h, key.data(), key.size());
  return key;
}

// Needs the mutex held; shared is enough, as it searches without inserting. With 2.3 s left for
// the account and 1 s for the address the answer is 3.
int LoginService::BlockedFor(const std::string& accountKey, const std::string& address) {
  auto now = Clock::now();
  Clock::duration longest{0};
  for (auto* table : {&accountFailures, &addressFailures}) {
    auto it = table->find(table == &accountFailures ? accountKey : address);
    if (it != table->end() && it->second.blockedUntil > now) {
      longest = std::max(longest, it->second.blockedUntil - now);
    }
  }
  return longest.count() > 0 ? CeilSeconds(longest) : 0;
}

// Needs the mutex held exclusively. Tries refused as throttled do not get here, so they neither
// raise the count nor prolong the block.
void LoginService::RecordFailure(std::unordered_map<std::string, Failures>& table,
                                 const std::string& key, int freeFailures,
                                 const std::string& what) {
  auto now = Clock::now();
  if (table.size() >= MAX_FAILURE_KEYS) {
    for (auto it = table.begin(); it != table.end();) {
      it = now - it->second.last > settings.quietReset ? table.erase(it) : std::next(it);
    }
  }
  Failures& f = table[key];
  if (f.count > 0 && now - f.last > settings.quietReset) {
    f = Failures{};
  }
  ++f.count;
  f.last = now;
  int over = f.count - freeFailures;
  if (over <= 0) {
    return;
  }
  // With the defaults an account's 6th failure blocks for 1 s, the 7th for 2 s, the 14th for 256
  // s; the 15th would reach 512 s and is cut to 300 s. Stopping at maxDelay also keeps the
  // doubling from overflowing after many failures.
  auto delay = settings.firstDelay;
  for (int i = 1; i < over && delay < settings.maxDelay; ++i) {
    delay *= 2;
  }
  delay = std::min(delay, settings.maxDelay);
  f.blockedUntil = now + delay;
  if (over == 1) {
    Log::Warning("Login: " + std::to_string(f.count) + " failed logins for " + what +
                 "; further tries are slowed down");
  }
}

std::optional<LoginOutcome> LoginService::CheckCached(const std::string& company,
                                                      const std::string& user,
                                                      const std::string& password,
                                                      const std::string& address,
                                                      std::uint64_t knownStamp) {
  if (company.empty() || user.empty()) {
    return LoginOutcome{LoginStatus::Invalid, std::nullopt, 0};
  }
  const std::string accountKey = company + '\0' + user;
  const Key key = CacheKey(company, user, password);
  const std::uint64_t stamp = knownStamp ? knownStamp : watch ? watch->Stamp() : 0;
  std::shared_lock lock(mutex);
  // Comes before the cache lookup, so even a cached, correct password has to wait while its
  // account or address is blocked.
  if (int wait = BlockedFor(accountKey, address)) {
    return LoginOutcome{LoginStatus::Throttled, std::nullopt, wait};
  }
  auto it = cache.find(key);
  // A stamp of 0 means the state of the database is unknown; the entry is then not used here and
  // Check reads the account.
  if (it != cache.end() && it->second.expires > Clock::now() && stamp != 0 &&
      it->second.stamp == stamp) {
    return LoginOutcome{LoginStatus::Valid, it->second.account, 0};
  }
  return std::nullopt;
}

void LoginService::Check(const std::string& company, const std::string& user,
                         const std::string& password, const std::string& address, Done done) {
  if (auto known = CheckCached(company, user, password, address)) {
    done(std::move(*known));
    return;
  }
  const Key key = CacheKey(company, user, password);
  std::optional<StoredAccount> cached;
  {
    std::lock_guard lock(mutex);
    auto it = cache.find(key);
    if (it != cache.end()) {
      if (it->second.expires > Clock::now()) {
        cached = it->second.account;
      } else {
        cache.erase(it);
      }
    }
  }
  if (cached) {
    // The database changed since the login was verified: is it still the same password?
    const std::uint64_t stamp = watch ? watch->Stamp() : 0;
    // The stamp is taken before this read: a change in between leaves the entry with the older
    // stamp, so the next lookup reads again instead of trusting old data.
    auto current = storage.FindAccount(company, user);
    bool same = current && current->passwordHash == cached->passwordHash;
    {
      std::lock_guard lock(mutex);
      auto it = cache.find(key);
      // The lock was released during the query, so the entry may be gone. Its expiry is left
      // alone: the lifetime counts from the last hash, not the last use.
      if (same && it != cache.end()) {
        it->second.account = *current;
        it->second.stamp = stamp;
      } else if (it != cache.end()) {
        cache.erase(it);
      }
    }
    if (same) {
      done({LoginStatus::Valid, std::move(current), 0});
      return;
    }
  }
  // The task holds copies, as the caller's strings may be gone when it runs; done is copied too
  // because the refusal below still needs it.
  bool queued = pool.TryPost([this, company, user, password, address, key, done] {
    Verify(company, user, password, address, key, done);
  });
  if (!queued) {
    Log::Warning("Login: too many logins waiting; refused");
    done({LoginStatus::Busy, std::nullopt, 1});
  }
}

void LoginService::Verify(const std::string& company, const std::string& user,
                          const std::string& password, const std::string& address, const Key& key,
                          const Done& done) {
  const std::string accountKey = company + '\0' + user;
  {
    // Failures recorded while this waited in the queue count too.
    std::lock_guard lock(mutex);
    if (int wait = BlockedFor(accountKey, address)) {
      done({LoginStatus::Throttled, std::nullopt, wait});
      return;
    }
  }
  const std::uint64_t stamp = watch ? watch->Stamp() : 0;
  auto account = storage.FindAccount(company, user);
  ++verifications;
  // The hash comes first in this condition: testing the account first would skip it for unknown
  // names and answer them faster.
  bool valid = PasswordHash::Verify(account ? account->passwordHash : dummyHash, password) &&
               account.has_value();
  {
    std::lock_guard lock(mutex);
    if (valid) {
      // The address keeps its count, so a good login to one account does not wipe out failures
      // against others.
      accountFailures.erase(accountKey);
      if (cache.size() >= settings.cacheEntries) {
        auto now = Clock::now();
        for (auto it = cache.begin(); it != cache.end();) {
          it = it->second.expires <= now ? cache.erase(it) : std::next(it);
        }
        // When too few entries had expired, all are dropped; each of those logins then costs one
        // hash again.
        if (cache.size() >= settings.cacheEntries) {
          cache.clear();
        }
      }
      cache[key] = {*account, stamp, Clock::now() + settings.cacheLifetime};
    } else {
      RecordFailure(accountFailures, accountKey, settings.freeFailuresPerAccount,
                    "user " + LogValue(user) + " of " + LogValue(company));
      RecordFailure(addressFailures, address, settings.freeFailuresPerAddress,
                    "address " + LogValue(address));
    }
  }
  if (valid) {
    done({LoginStatus::Valid, std::move(account), 0});
  } else {
    done({LoginStatus::Invalid, std::nullopt, 0});
  }
}

}  // namespace sparescope::server
