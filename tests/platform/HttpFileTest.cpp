/*
 * Runs the curl-based client on file URLs, with real files in a temporary directory and no server.
 * Each test writes its files, starts transfers and polls the client from the test's own thread
 * until they end, since results are published through Poll. Covered are the accepted URL forms,
 * progress, error texts, the size limit, and what happens when a transfer is aborted or its owner
 * or client goes away.
 */
#include "platform/http/CurlHttp.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace sparescope::platform {
namespace {

using sparescope::testing::TempDir;

// Polls until the transfer ends; the bound only keeps a bug from hanging the suite.
bool PollUntilDone(HttpClient& http, const HttpTransfer& transfer,
                   const std::function<void()>& eachPoll = {}) {
  // The steady clock keeps a change of the system time from stretching or cutting the wait. An
  // aborted transfer does not count as done and would use up the whole minute, so pass one that is
  // expected to end.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!transfer.IsDone() && std::chrono::steady_clock::now() < giveUp) {
    http.Poll();
    if (eachPoll) {
      eachPoll();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return transfer.IsDone();
}

// Makes bytes that reveal misplaced blocks. The first term alone repeats every 256 bytes, so the
// second adds one more for each 4099 bytes passed: byte 3 is 393 & 0xFF = 137, while byte 4099,
// which the first term also makes 137, becomes 138.
std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>((i * 131 + i / 4099) & 0xFF);
  }
  return bytes;
}

// The stream is flushed and closed when the function returns, so the file is complete before a
// transfer reads it. Binary mode keeps the bytes as they are.
void Write(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::string FileUrl(const std::filesystem::path& file) {
  return "file://" + file.string();
}

// A percent sign without two hex digits after it stands for itself, so "100%.txt" and "100%25.txt"
// reach the same file. A question mark belongs to the file name instead of starting a query.
TEST(HttpFile, ReadsSmallFilesUnderEveryUrlForm) {
  TempDir dir;
  const std::vector<std::uint8_t> hello = {'h', 'e', 'l', 'l', 'o'};
  Write(dir.Path() / "my file.txt", hello);
  Write(dir.Path() / "100%.txt", hello);
  Write(dir.Path() / "img.php?id=3", hello);
  Write(dir.Path() / "empty.txt", {});
  const std::string base = dir.Path().string();
  const struct {
    std::string url;
    std::size_t size;
  } cases[] = {
      {"file://" + base + "/my%20file.txt", 5},
      {"file://" + base + "/my file.txt", 5},
      {"file://localhost" + base + "/my%20file.txt", 5},
      {"FILE://" + base + "/my%20file.txt", 5},
      {"file://" + base + "/100%.txt", 5},
      {"file://" + base + "/100%25.txt", 5},
      {"file://" + base + "/img.php?id=3", 5},
      {"file://" + base + "/empty.txt", 0},
  };
  CurlHttp http;
  for (const auto& c : cases) {
    auto transfer = http.Get(c.url);
    ASSERT_TRUE(PollUntilDone(http, *transfer)) << c.url;
    EXPECT_TRUE(transfer->Succeeded()) << c.url << ": " << transfer->Error();
    EXPECT_EQ(transfer->Error(), "");
    // A file has no HTTP status, so success must not be judged by a 200 here.
    EXPECT_EQ(transfer->StatusCode(), 0);
    // The size picks the expected part of the word: 5 takes all of "hello", 0 takes nothing, which
    // lets the empty file share the check.
    EXPECT_EQ(transfer->Body(), std::vector<std::uint8_t>(hello.begin(), hello.begin() + c.size))
        << c.url;
    EXPECT_EQ(transfer->BytesReceived(), c.size);
    EXPECT_EQ(transfer->BytesTotal(), c.size);
    EXPECT_EQ(transfer->EffectiveUrl(), c.url);
  }
  EXPECT_EQ(http.RunningCount(), 0u);
}

TEST(HttpFile, ReadsALargeFileWithGrowingProgress) {
  TempDir dir;
  // The odd 17 bytes make the size no multiple of a power-of-two block, so the last read is a
  // short one.
  const auto bytes = Pattern(20 * 1024 * 1024 + 17);
  Write(dir.Path() / "model.gz", bytes);
  CurlHttp http;
  auto transfer = http.Get(FileUrl(dir.Path() / "model.gz"));
  std::vector<std::uint64_t> seen;
  ASSERT_TRUE(PollUntilDone(http, *transfer, [&] {
    seen.push_back(transfer->BytesReceived());
    // While the read is under way the total is already known, but the body stays empty: partial
    // data is not shown.
    if (!transfer->IsDone() && transfer->BytesReceived() > 0) {
      EXPECT_EQ(transfer->BytesTotal(), bytes.size());
      EXPECT_TRUE(transfer->Body().empty());
    }
  }));
  ASSERT_TRUE(transfer->Succeeded()) << transfer->Error();
  EXPECT_TRUE(transfer->Body() == bytes);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), bytes.size());
  EXPECT_EQ(transfer->BytesTotal(), bytes.size());
}

// The messages show the decoded path, so "no%20such.gz" is reported as "no such.gz". A folder
// counts as not found, while /dev/null exists and is refused for its kind. The POST names a
// missing file as well, and the refused method is what gets reported.
TEST(HttpFile, MissingFilesAndBadUrlsAreNetworkErrors) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path() / "folder");
  const std::string base = dir.Path().string();
  const struct {
    HttpRequest request;
    std::string error;
  } cases[] = {
      {{HttpMethod::Get, FileUrl(dir.Path() / "missing.gz"), {}, {}},
       "file not found: " + base + "/missing.gz"},
      {{HttpMethod::Get, "file://" + base + "/no%20such.gz", {}, {}},
       "file not found: " + base + "/no such.gz"},
      {{HttpMethod::Get, FileUrl(dir.Path() / "folder"), {}, {}},
       "file not found: " + base + "/folder"},
      {{HttpMethod::Get, "file:///dev/null", {}, {}}, "not a regular file: /dev/null"},
      {{HttpMethod::Get, "file://server/share/a.gz", {}, {}},
       "bad file URL: file URL names no local absolute path"},
      {{HttpMethod::Get, "file://" + base + "/a%00b", {}, {}},
       "bad file URL: file URL holds an encoded NUL byte"},
      {{HttpMethod::Post, FileUrl(dir.Path() / "missing.gz"), {{"a", "b"}}, {}},
       "cannot POST to a file URL"},
  };
  CurlHttp http;
  for (const auto& c : cases) {
    auto transfer = http.Start(c.request);
    ASSERT_TRUE(PollUntilDone(http, *transfer)) << c.request.url;
    EXPECT_TRUE(transfer->IsNetworkError()) << c.request.url;
    EXPECT_FALSE(transfer->IsHttpError());
    EXPECT_EQ(transfer->Error(), c.error);
    EXPECT_TRUE(transfer->Body().empty());
  }
}

TEST(HttpFile, FileLargerThanTheBoundIsRefused) {
  TempDir dir;
  Write(dir.Path() / "big.bin", Pattern(1000));
  HttpOptions options;
  // One byte less than the file holds, so this is the smallest excess that must be refused.
  options.maxBodyBytes = 999;
  CurlHttp http(options);
  auto transfer = http.Get(FileUrl(dir.Path() / "big.bin"));
  ASSERT_TRUE(PollUntilDone(http, *transfer));
  EXPECT_TRUE(transfer->IsNetworkError());
  EXPECT_EQ(transfer->Error(),
            "file larger than the limit of 999 bytes: " + (dir.Path() / "big.bin").string());
}

TEST(HttpFile, AbortedOrDroppedReadsAreNeverPublished) {
  TempDir dir;
  Write(dir.Path() / "model.gz", Pattern(8 * 1024 * 1024));
  CurlHttp http;
  auto aborted = http.Get(FileUrl(dir.Path() / "model.gz"));
  // The returned shared pointer dies at the end of this statement, so the test holds no owner and
  // can see whether the client lets go of the transfer.
  std::weak_ptr<HttpTransfer> dropped = http.Get(FileUrl(dir.Path() / "model.gz"));
  auto kept = http.Get(FileUrl(dir.Path() / "model.gz"));
  aborted->Abort();
  ASSERT_TRUE(PollUntilDone(http, *kept));
  EXPECT_TRUE(kept->Succeeded());
  // The kept read may finish before the other two, so further polls give a late result the chance
  // to show up wrongly.
  for (int i = 0; i < 20; ++i) {
    http.Poll();
  }
  EXPECT_TRUE(aborted->IsAborted());
  EXPECT_FALSE(aborted->IsDone());
  EXPECT_EQ(aborted->BytesReceived(), 0u);
  EXPECT_TRUE(aborted->Body().empty());
  EXPECT_TRUE(dropped.expired());
  EXPECT_EQ(http.RunningCount(), 0u);
}

TEST(HttpFile, ClientGoingAwayLeavesRunningReadsAborted) {
  TempDir dir;
  Write(dir.Path() / "model.gz", Pattern(4 * 1024 * 1024));
  std::shared_ptr<HttpTransfer> transfer;
  {
    CurlHttp http;
    // Without a Poll nothing can be published before the client is destroyed at the end of the
    // block. The transfer outlives it and must then read as aborted, not as done.
    transfer = http.Get(FileUrl(dir.Path() / "model.gz"));
  }
  EXPECT_TRUE(transfer->IsAborted());
  EXPECT_FALSE(transfer->IsDone());
}

}  // namespace
}  // namespace sparescope::platform
