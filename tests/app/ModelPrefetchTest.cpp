// The model file read ahead: the GET of the prefetched file is answered with the worker's
// bytes and nothing else is; the decompressed buffer goes only to the very bytes read.

#include "app/ModelPrefetch.h"
#include "platform/gzip/Gzip.h"
#include "platform/http/FakeHttp.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sparescope::app {
namespace {

std::string FileUrl(const std::filesystem::path& file) {
  return "file://" + file.string();
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

class ModelPrefetchTest : public ::testing::Test {
 protected:
  // Writes the file and returns its URL.
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(dir.Path() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return FileUrl(dir.Path() / name);
  }
  testing::TempDir dir;
};

TEST_F(ModelPrefetchTest, TheGetOfTheFileIsAnsweredWithItsBytesOnceAndOtherRequestsGoOn) {
  const std::vector<std::uint8_t> raw = Bytes(std::string("QVL\x03") + std::string(5000, 'r'));
  const std::vector<std::uint8_t> gz = platform::Gzip::Compress(raw);
  const std::string url = Write("000.gz", gz);
  ModelPrefetch prefetch(url, 1 << 20);
  platform::FakeHttp inner;
  PrefetchedHttp http(inner, prefetch);

  const auto model = http.Get(url);
  const auto other = http.Get(url + ".other");
  const auto post = http.Post(url, {{"a", "b"}});
  EXPECT_EQ(inner.Started().size(), 2u) << "only the first GET of the file is answered ahead";
  EXPECT_FALSE(model->IsDone()) << "published by Poll, as every client does";
  EXPECT_EQ(http.RunningCount(), 3u);
  http.Poll();
  ASSERT_TRUE(model->Succeeded()) << model->Error();
  EXPECT_EQ(model->Body(), gz);
  EXPECT_EQ(model->BytesReceived(), gz.size());
  EXPECT_FALSE(other->IsDone());
  // A second GET of the file is read the usual way.
  http.Get(url);
  EXPECT_EQ(inner.Started().size(), 3u);

  // Changed bytes of the same size, or a smaller bound, get no buffer; the bytes read do,
  // once.
  std::vector<std::uint8_t> changed = gz;
  changed[changed.size() - 1] ^= 1;
  EXPECT_FALSE(prefetch.TakeDecompressed(changed, 1 << 20));
  EXPECT_FALSE(prefetch.TakeDecompressed(gz, raw.size() - 1));
  const auto taken = prefetch.TakeDecompressed(gz, 1 << 20);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->buffer, raw);
  EXPECT_FALSE(taken->records) << "no model header: nothing read ahead";
  EXPECT_FALSE(prefetch.TakeDecompressed(gz, 1 << 20));
}

TEST_F(ModelPrefetchTest, AModelIsReadIntoItsRecordsAhead) {
  // Header, an end mark, a structure record of four characters, then a tag no reader knows.
  const std::vector<std::uint8_t> raw =
      Bytes(std::string("QVL\x03\0\0\0d", 8) + "x" + std::string("\x04\0\0\0", 4) + "<x/>q");
  const std::vector<std::uint8_t> gz = platform::Gzip::Compress(raw);
  ModelPrefetch prefetch(Write("000.gz", gz), 1 << 20);
  const auto taken = prefetch.TakeDecompressed(gz, 1 << 20);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->buffer, raw);
  ASSERT_TRUE(taken->records);
  ASSERT_EQ(taken->records->records.size(), 2u);
  EXPECT_EQ(taken->records->records[1], formats::ModelRecord(formats::StructureRecord{"<x/>"}));
  EXPECT_EQ(taken->records->offsets, (std::vector<std::size_t>{8, 17}));
  EXPECT_EQ(taken->records->stop.reason, formats::ReadStopReason::UnknownTag);
  EXPECT_EQ(taken->records->stop.tag, 'q');
}

TEST_F(ModelPrefetchTest, WhatCannotBeReadOrDecompressedTakesTheUsualPath) {
  struct Case {
    const char* what;
    bool exists;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"a missing file", false, {}},
      {"a file that is not gzip", true, Bytes("<html>404</html>")},
      {"a broken gzip stream", true, Bytes(std::string("\x1f\x8b\x08\x00garbage", 12))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string url =
        c.exists ? Write(std::string(c.what) + ".gz", c.bytes) : FileUrl(dir.Path() / "missing.gz");
    ModelPrefetch prefetch(url, 1 << 20);
    platform::FakeHttp inner;
    PrefetchedHttp http(inner, prefetch);
    http.Get(url);
    EXPECT_EQ(inner.Started().size(), c.exists ? 0u : 1u);
    EXPECT_FALSE(prefetch.TakeDecompressed(c.bytes, 1 << 20));
  }
  // A URL that is no file URL starts nothing.
  ModelPrefetch web("http://127.0.0.1:1/data/000.gz", 1 << 20);
  platform::FakeHttp inner;
  PrefetchedHttp http(inner, web);
  http.Get("http://127.0.0.1:1/data/000.gz");
  EXPECT_EQ(inner.Started().size(), 1u);
}

}  // namespace
}  // namespace sparescope::app
