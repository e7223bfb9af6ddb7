#include "platform/gzip/Gzip.h"

#include "support/GzipBomb.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using sparescope::platform::Gzip;
using sparescope::platform::GzipError;
using sparescope::platform::GzipLimitError;
using sparescope::testing::ZeroBomb;
using Bytes = std::vector<std::uint8_t>;

// Deterministic bytes that compress only somewhat, so the deflate stream has real blocks.
Bytes Noise(size_t size, std::uint32_t seed) {
  Bytes data(size);
  std::uint32_t x = seed;
  for (auto& b : data) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>((x >> 24) & 0x3F);
  }
  return data;
}

std::string ErrorOf(const Bytes& gzip, std::uint64_t maxBytes) {
  try {
    Gzip::Decompress(gzip, maxBytes);
  } catch (const GzipError& e) {
    return e.what();
  }
  return {};
}

TEST(Gzip, IsGzipLooksAtTheFirstTwoBytes) {
  EXPECT_TRUE(Gzip::IsGzip(Bytes{31, 139}));
  EXPECT_TRUE(Gzip::IsGzip(Gzip::Compress(Bytes{1, 2, 3})));
  EXPECT_FALSE(Gzip::IsGzip(Bytes{}));
  EXPECT_FALSE(Gzip::IsGzip(Bytes{31}));
  EXPECT_FALSE(Gzip::IsGzip(Bytes{139, 31}));
  EXPECT_FALSE(Gzip::IsGzip(Bytes{'Q', 'V', 'L'}));
}

TEST(Gzip, RoundTripsEmptySmallAndLargeData) {
  const Bytes cases[] = {Bytes{}, Bytes{42}, Noise(1000, 1), Noise(5 << 20, 2), Bytes(3 << 20, 0)};
  for (const Bytes& raw : cases) {
    for (int level : {1, 6, 9}) {
      const Bytes gz = Gzip::Compress(raw, level);
      ASSERT_TRUE(Gzip::IsGzip(gz));
      EXPECT_EQ(Gzip::Decompress(gz), raw) << raw.size() << " bytes at level " << level;
    }
  }
}

TEST(Gzip, JoinsConcatenatedMembers) {
  const Bytes a = Noise(70000, 3);
  const Bytes b = Noise(300, 4);
  Bytes stream = Gzip::Compress(a);
  const Bytes empty = Gzip::Compress({});
  const Bytes second = Gzip::Compress(b);
  stream.insert(stream.end(), empty.begin(), empty.end());
  stream.insert(stream.end(), second.begin(), second.end());
  Bytes expected = a;
  expected.insert(expected.end(), b.begin(), b.end());
  // The trailer's size names only the last member, so the output has to grow.
  EXPECT_EQ(Gzip::Decompress(stream), expected);
  EXPECT_EQ(Gzip::Decompress(stream, expected.size()), expected);
  EXPECT_NE(ErrorOf(stream, expected.size() - 1).find("exceeds the limit"), std::string::npos);
}

TEST(Gzip, SizedMembersJoinAndTheirLengthsAreOnlyAGuess) {
  const Bytes a = Noise(70000, 3);
  const Bytes b = Noise(300, 4);
  Bytes expected = a;
  expected.insert(expected.end(), b.begin(), b.end());
  const auto join = [](std::initializer_list<Bytes> members) {
    Bytes stream;
    for (const Bytes& member : members) {
      stream.insert(stream.end(), member.begin(), member.end());
    }
    return stream;
  };
  const Bytes first = Gzip::CompressSized(a);
  // A standard extra field: FEXTRA set, XLEN 8, subfield "Sl" of 4 bytes holding the length.
  ASSERT_EQ(first.size(), Gzip::Compress(a).size() + 10);
  EXPECT_EQ(first[3] & 4, 4);
  EXPECT_EQ(Bytes(first.begin() + 10, first.begin() + 16), (Bytes{8, 0, 'S', 'l', 4, 0}));
  const std::uint32_t length =
      first[16] | first[17] << 8 | first[18] << 16 | static_cast<std::uint32_t>(first[19]) << 24;
  EXPECT_EQ(length, first.size());

  const Bytes sized = join({first, Gzip::CompressSized({}), Gzip::CompressSized(b)});
  EXPECT_EQ(Gzip::Decompress(sized), expected);
  EXPECT_EQ(Gzip::Decompress(sized, expected.size()), expected);
  EXPECT_NE(ErrorOf(sized, expected.size() - 1).find("exceeds the limit"), std::string::npos);
  // Sized and plain members mixed: sized by decompressing, as any stream.
  EXPECT_EQ(Gzip::Decompress(join({first, Gzip::Compress(b)})), expected);
  // A length that lies (the header is not checksummed) never changes the result: the stream
  // is measured instead, or found damaged.
  for (const std::uint32_t lie : {length - 1, length + 1, 18u, 0xffffffffu}) {
    Bytes forged = sized;
    for (int k = 0; k < 4; ++k) {
      forged[16 + k] = static_cast<std::uint8_t>(lie >> (8 * k));
    }
    EXPECT_EQ(Gzip::Decompress(forged), expected) << "length " << lie;
  }
}

TEST(Gzip, RejectsDamagedStreams) {
  const Bytes gz = Gzip::Compress(Noise(5000, 5));
  struct Case {
    const char* what;
    Bytes stream;
  };
  Bytes badCrc = gz;
  badCrc[badCrc.size() - 8] ^= 0x01;
  Bytes badSize = gz;
  badSize[badSize.size() - 1] ^= 0x40;
  Bytes badData = gz;
  badData[gz.size() / 2] ^= 0xFF;
  Bytes trailing = gz;
  trailing.insert(trailing.end(), {0, 0, 0});
  Bytes notGzip = gz;
  notGzip[1] = 0;
  const Case cases[] = {{"crc", badCrc},           {"size trailer", badSize},
                        {"deflate data", badData}, {"trailing bytes", trailing},
                        {"magic", notGzip},        {"empty", Bytes{}}};
  for (const Case& c : cases) {
    const std::string message = ErrorOf(c.stream, 1 << 20);
    EXPECT_NE(message.find("gzip"), std::string::npos) << c.what << ": " << message;
  }
}

TEST(Gzip, TruncationAtEveryLengthThrows) {
  const Bytes raw = Noise(600, 6);
  const Bytes gz = Gzip::Compress(raw);
  for (size_t n = 0; n < gz.size(); ++n) {
    const Bytes cut(gz.begin(), gz.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_THROW(Gzip::Decompress(cut, 1 << 20), GzipError) << "cut at " << n;
  }
  EXPECT_EQ(Gzip::Decompress(gz, raw.size()), raw);
}

TEST(Gzip, BoundIsEnforcedWhateverTheTrailerSays) {
  const Bytes raw = Noise(10000, 7);
  Bytes gz = Gzip::Compress(raw);
  EXPECT_EQ(ErrorOf(gz, 9999), "decompressed size exceeds the limit of 9999 bytes");
  EXPECT_EQ(Gzip::Decompress(gz, 10000), raw);
  // A trailer claiming a small size makes the first guess too small: the output grows and
  // the size check then fails on the trailer, which is damage, not a limit.
  gz[gz.size() - 4] = 1;
  gz[gz.size() - 3] = 0;
  gz[gz.size() - 2] = 0;
  gz[gz.size() - 1] = 0;
  const std::string message = ErrorOf(gz, 1 << 20);
  EXPECT_NE(message.find("damaged or truncated"), std::string::npos) << message;
}

TEST(Gzip, BombStopsAtASmallBound) {
  const Bytes gz = Gzip::Compress(Bytes(64u << 20, 0));
  ASSERT_LT(gz.size(), 200000u);
  EXPECT_EQ(ErrorOf(gz, 1 << 20), "decompressed size exceeds the limit of 1048576 bytes");
  try {
    Gzip::Decompress(gz, 12345);
    ADD_FAILURE() << "a bomb was accepted";
  } catch (const GzipLimitError& e) {
    EXPECT_EQ(e.Limit(), 12345u);
  }

  // The same with a trailer lying that the content is 2 GiB: no allocation follows it.
  Bytes lying = gz;
  lying[lying.size() - 1] = 0x80;
  EXPECT_EQ(ErrorOf(lying, 1 << 20), "decompressed size exceeds the limit of 1048576 bytes");
}

TEST(Gzip, ZeroBombsWithinTheLimitDecompress) {
  constexpr std::uint64_t MiB = 1 << 20;
  // None, a remainder and whole mebibytes in one pass; two members (the trailer names the
  // last one only) through the measuring pass.
  for (const std::uint64_t size : {std::uint64_t{0}, 3 * MiB + 5, 8 * MiB}) {
    const Bytes out = Gzip::Decompress(ZeroBomb(size), size);
    EXPECT_EQ(out.size(), size);
    EXPECT_EQ(out, Bytes(size, 0));
  }
  Bytes twoMembers = ZeroBomb(5 * MiB);
  const Bytes second = ZeroBomb(MiB);
  twoMembers.insert(twoMembers.end(), second.begin(), second.end());
  EXPECT_EQ(Gzip::Decompress(twoMembers, 6 * MiB).size(), 6 * MiB);
}

constexpr long long NO_PEAK_RESET = -2;

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's shadow memory adds an eighth of the memory the program touches.
constexpr double SHADOW = 1.0 / 8;
#else
constexpr double SHADOW = 0;
#endif

// The peak resident memory of decompressing gzip under maxBytes in a child process, above
// what the child held before; -1 when the child failed or the stream was not refused,
// NO_PEAK_RESET when the system cannot reset the peak.
long long RefusalPeakBytes(const Bytes& gzip, std::uint64_t maxBytes) {
  int fds[2];
  if (pipe(fds) != 0) {
    return -1;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const auto status = [](const char* key) {
      std::ifstream in("/proc/self/status");
      std::string line;
      while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
          return std::stoll(line.substr(std::string(key).size())) * 1024;
        }
      }
      return -1LL;
    };
    // Resets the high-water mark to what is resident now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long long before = status("VmRSS:");
    long long peak = -1;
    if (status("VmHWM:") - before > (1 << 20)) {
      peak = NO_PEAK_RESET;
    } else {
      try {
        Gzip::Decompress(gzip, maxBytes);
      } catch (const GzipLimitError& e) {
        if (e.Limit() == maxBytes) {
          peak = status("VmHWM:") - before;
        }
      } catch (...) {
      }
    }
    const bool written = write(fds[1], &peak, sizeof peak) == sizeof peak;
    _exit(written ? 0 : 1);
  }
  close(fds[1]);
  long long peak = -1;
  if (child < 0 || read(fds[0], &peak, sizeof peak) != sizeof peak) {
    peak = -1;
  }
  close(fds[0]);
  int status = 0;
  if (child > 0) {
    waitpid(child, &status, 0);
  }
  return peak;
}

TEST(Gzip, RefusingABombHoldsAtMostTheLimit) {
  constexpr std::uint64_t LIMIT = 64 << 20;
  constexpr std::uint64_t FOUR_GiB = std::uint64_t{1} << 32;
  struct Case {
    const char* what;
    std::uint64_t size;
  };
  const Case cases[] = {
      {"4 GiB, the trailer saying 0", FOUR_GiB},
      {"4 GiB and nearly the limit, the trailer saying nearly the limit", FOUR_GiB + LIMIT - 4096},
      {"1.2 times the limit, the trailer exact", LIMIT + LIMIT / 5},
      {"one byte more than the limit", LIMIT + 1},
  };
  for (const Case& c : cases) {
    const Bytes bomb = ZeroBomb(c.size);
    const long long peak = RefusalPeakBytes(bomb, LIMIT);
    if (peak == NO_PEAK_RESET) {
      GTEST_SKIP() << "this system cannot reset a process's peak resident memory";
    }
    ASSERT_GE(peak, 0) << c.what << ": not refused for its size";
    // The output may reach the limit once; never a second buffer beside it.
    EXPECT_LE(static_cast<double>(peak), (1.2 + SHADOW) * LIMIT) << c.what << ": peak " << peak;
  }
  EXPECT_EQ(Gzip::Decompress(ZeroBomb(LIMIT), LIMIT).size(), LIMIT);
}

TEST(Gzip, BadLevelThrows) {
  EXPECT_THROW(Gzip::Compress(Bytes{1}, 42), GzipError);
}

}  // namespace
