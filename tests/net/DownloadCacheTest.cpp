// The image cache: storing, sharing by file name, eviction, clearing, direct reads, refused
// names and cache files that cannot be written or read.

#include "NetFixture.h"

#include "platform/fs/Fs.h"
#include "platform/http/FakeHttp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace sparescope::net::testing {
namespace {

namespace fs = std::filesystem;
using platform::FakeHttp;
using platform::FakeResponse;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

class Cache : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* method : {"GetOnlineImages", "InfoDownloaded", "ModelDownloaded"}) {
      h.Handle(method);
    }
  }

  // Runs frames until the queue is empty, answering every transfer from answers (by URL).
  void Drain(const std::map<std::string, FakeResponse>& answers) {
    for (int i = 0; i < 50 && h.manager->GetRemainingFiles() > 0; ++i) {
      for (const auto& transfer : http.Pending()) {
        auto answer = answers.find(transfer->Url());
        ASSERT_NE(answer, answers.end()) << "unexpected request " << transfer->Url();
        http.Complete(transfer, answer->second);
      }
      h.Frame();
    }
    ASSERT_EQ(h.manager->GetRemainingFiles(), 0);
  }

  std::vector<std::string> RequestedUrls() const {
    std::vector<std::string> urls;
    for (const auto& transfer : http.Started()) {
      urls.push_back(transfer->Url());
    }
    return urls;
  }

  FakeHttp http;
  ManagerHarness h{http};
  QuietCapture log;
};

TEST_F(Cache, FolderIsBelowTheDataFolder) {
  DownloadManagerEx& m = h.Make();
  EXPECT_EQ(m.CacheFolder(), h.home.Path().generic_string() + "/Vantorel/QVLT/cache");
  EXPECT_TRUE(fs::is_directory(m.CacheFolder()));
  EXPECT_EQ(DownloadManagerEx::DefaultOfflinePath(),
            (h.home.Path() / "Documents").generic_string() + "/Vantorel/QVLT");
}

TEST_F(Cache, ImagesAreStoredAndServedAsFileUrls) {
  DownloadManagerEx& m = h.Make();
  m.DownloadFile(h.requester, "GetOnlineImages", "http://h/company/A/pump.PNG", true);
  m.DownloadFile(h.requester, "InfoDownloaded", "http://h/company/A/data/info.xml", true);
  Drain({{"http://h/company/A/pump.PNG", FakeResponse::Ok("png bytes")},
         {"http://h/company/A/data/info.xml", FakeResponse::Ok("<Model/>")}});
  // Only the image is kept.
  ASSERT_EQ(m.CachedFiles().size(), 1u);
  EXPECT_EQ(m.CachedFiles()[0].name, "pump.PNG");
  EXPECT_EQ(m.CachedFiles()[0].size, 9);
  EXPECT_EQ(m.TotalBytesInCache(), 9);
  EXPECT_EQ(ReadText(h.CachePath("pump.PNG")), "png bytes");
  EXPECT_FALSE(fs::exists(h.CachePath("info.xml")));

  // A hit goes through the client as a file URL; that answer is not stored again.
  const std::string fileUrl = "file://" + h.CachePath("pump.PNG");
  m.DownloadFile(h.requester, "GetOnlineImages", "http://other/x/pump.PNG", true);
  Drain({{fileUrl, FakeResponse::Ok("png bytes")}});
  ASSERT_EQ(h.delivered.size(), 3u);
  EXPECT_EQ(h.delivered[2].data.url, fileUrl);
  EXPECT_EQ(h.delivered[2].data.text, "png bytes");
  EXPECT_EQ(m.CachedFiles().size(), 1u);
  EXPECT_EQ(m.TotalBytesInCache(), 9);
}

TEST_F(Cache, UrlsEndingInTheSameNameShareOneFile) {
  DownloadManagerEx& m = h.Make();
  m.DownloadFile(h.requester, "GetOnlineImages", "http://h/company/A/one/preview.png", true);
  Drain({{"http://h/company/A/one/preview.png", FakeResponse::Ok("first")}});
  // With the cache allowed, another folder's preview.png is the first one's file.
  m.DownloadFile(h.requester, "GetOnlineImages", "http://h/company/A/two/preview.png", true);
  Drain({{"file://" + h.CachePath("preview.png"), FakeResponse::Ok("first")}});
  // Without it, the network answer overwrites the file and adds a second entry.
  m.DownloadFile(h.requester, "GetOnlineImages", "http://h/company/A/two/preview.png", false);
  Drain({{"http://h/company/A/two/preview.png", FakeResponse::Ok("second!")}});

  EXPECT_EQ(RequestedUrls(), (std::vector<std::string>{"http://h/company/A/one/preview.png",
                                                       "file://" + h.CachePath("preview.png"),
                                                       "http://h/company/A/two/preview.png"}));
  EXPECT_EQ(ReadText(h.CachePath("preview.png")), "second!");
  ASSERT_EQ(m.CachedFiles().size(), 2u);
  EXPECT_EQ(m.CachedFiles()[0].size, 5);
  EXPECT_EQ(m.CachedFiles()[1].size, 7);
  EXPECT_EQ(m.TotalBytesInCache(), 12);
}

TEST_F(Cache, NonImagesAreServedFromTheCacheOnlyWhenAlreadyThere) {
  WriteText(h.home.Path() / "Vantorel/QVLT/cache/000.gz", "cached model");
  DownloadManagerEx& m = h.Make();
  m.DownloadFile(h.requester, "ModelDownloaded", "http://h/company/A/data/000.gz", true);
  m.DownloadFile(h.requester, "ModelDownloaded", "http://h/company/A/data/000.gz", false);
  Drain({{"file://" + h.CachePath("000.gz"), FakeResponse::Ok("cached model")},
         {"http://h/company/A/data/000.gz", FakeResponse::Ok("network model")}});
  ASSERT_EQ(h.delivered.size(), 2u);
  EXPECT_EQ(h.delivered[0].data.text, "cached model");
  EXPECT_EQ(h.delivered[1].data.text, "network model");
  EXPECT_EQ(ReadText(h.CachePath("000.gz")), "cached model");
}

TEST_F(Cache, DirectFileReadsTheHitAtOnce) {
  WriteText(h.home.Path() / "Vantorel/QVLT/cache/logo.jpg", "jpeg data");
  DownloadSettings settings = h.Quiet();
  settings.directFile = true;
  DownloadManagerEx& m = h.Make(settings);
  m.DownloadFile(h.requester, "GetOnlineImages", "http://h/company/A/logo.jpg", true);
  // A requester without a handler is fine after a direct read.
  m.DownloadFile(h.requester, "NoSuchHandler", "http://h/company/A/logo.jpg", true);
  m.DownloadFile(h.requester, "GetOnlineImages", "http://h/company/A/logo.jpg", false);
  h.Frame();
  ASSERT_EQ(h.delivered.size(), 1u);
  EXPECT_EQ(h.delivered[0].remaining, 3);
  const WebData& d = h.delivered[0].data;
  EXPECT_EQ(d.url, h.CachePath("logo.jpg"));
  EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), "jpeg data");
  EXPECT_EQ(d.text, "jpeg data");
  EXPECT_EQ(d.error, "");
  EXPECT_FALSE(d.isHttpError || d.isNetworkError);
  EXPECT_FALSE(m.IsDownloading());
  h.Frame();
  EXPECT_EQ(m.GetRemainingFiles(), 1);
  Drain({{"http://h/company/A/logo.jpg", FakeResponse::Ok("fresh jpeg")}});
  ASSERT_EQ(h.delivered.size(), 2u);
  EXPECT_EQ(h.delivered[1].data.url, "http://h/company/A/logo.jpg");
  // No transfer for the two hits, no log line for the missing handler, no timing for them.
  EXPECT_EQ(http.Started().size(), 1u);
  EXPECT_FALSE(log.HasPart("NoSuchHandler"));
  EXPECT_EQ(log.Lines().size(), 1u) << log.Lines().front();
  EXPECT_TRUE(log.HasPrefix("Download took "));
}

TEST_F(Cache, EvictionKeepsTheBoundAndRemovesTheOldestFirst) {
  // Sparse files: their lengths count, their blocks are never written.
  const fs::path folder = h.home.Path() / "Vantorel/QVLT/cache";
  fs::create_directories(folder);
  const auto now = fs::file_time_type::clock::now();
  struct Old {
    const char* name;
    std::int64_t size;
    int ageHours;
  } old[] = {{"newer.png", 10, 1},
             {"oldest.png", DownloadManagerEx::MAX_BYTES - 30, 3},
             {"older.jpg", 10, 2}};
  for (const Old& file : old) {
    std::ofstream(folder / file.name).close();
    fs::resize_file(folder / file.name, static_cast<std::uintmax_t>(file.size));
    fs::last_write_time(folder / file.name, now - std::chrono::hours(file.ageHours));
  }
  DownloadManagerEx& m = h.Make();
  ASSERT_EQ(m.CachedFiles().size(), 3u);
  EXPECT_EQ(m.CachedFiles()[0].name, "oldest.png");
  EXPECT_EQ(m.CachedFiles()[1].name, "older.jpg");
  EXPECT_EQ(m.CachedFiles()[2].name, "newer.png");
  EXPECT_EQ(m.TotalBytesInCache(), DownloadManagerEx::MAX_BYTES - 10);

  // Exactly at the bound: nothing goes.
  m.DownloadFile(h.requester, "GetOnlineImages", "http://h/ten.png", false);
  Drain({{"http://h/ten.png", FakeResponse::Ok("0123456789")}});
  EXPECT_EQ(m.TotalBytesInCache(), DownloadManagerEx::MAX_BYTES);
  EXPECT_EQ(m.CachedFiles().size(), 4u);
  EXPECT_TRUE(fs::exists(folder / "oldest.png"));

  // One byte over: the oldest goes, and only it.
  m.DownloadFile(h.requester, "GetOnlineImages", "http://h/one.png", false);
  Drain({{"http://h/one.png", FakeResponse::Ok("1")}});
  EXPECT_EQ(m.TotalBytesInCache(), 31);
  ASSERT_EQ(m.CachedFiles().size(), 4u);
  EXPECT_EQ(m.CachedFiles()[0].name, "older.jpg");
  EXPECT_EQ(m.CachedFiles()[3].name, "one.png");
  EXPECT_FALSE(fs::exists(folder / "oldest.png"));
  for (const char* kept : {"older.jpg", "newer.png", "ten.png", "one.png"}) {
    EXPECT_TRUE(fs::exists(folder / kept)) << kept;
  }
}

TEST_F(Cache, ClearedOnStartOncePerRun) {
  const fs::path folder = h.home.Path() / "Vantorel/QVLT/cache";
  WriteText(folder / "a.png", "aaa");
  WriteText(folder / "b.png", "bb");
  fs::create_directories(folder / "keep");
  DownloadSettings clearing = h.Quiet();
  clearing.clearCacheOnStart = true;

  // A manager that keeps its cache leaves the flag alone.
  EXPECT_EQ(h.Make().CachedFiles().size(), 2u);
  EXPECT_FALSE(core::GLB::cachedCleared);

  DownloadManagerEx& first = h.Make(clearing);
  EXPECT_TRUE(first.CachedFiles().empty());
  EXPECT_EQ(first.TotalBytesInCache(), 0);
  EXPECT_FALSE(fs::exists(folder / "a.png"));
  EXPECT_FALSE(fs::exists(folder / "b.png"));
  EXPECT_TRUE(fs::is_directory(folder / "keep"));
  EXPECT_TRUE(core::GLB::cachedCleared);

  // The next screen's manager of the same run keeps what was stored meanwhile.
  WriteText(folder / "c.png", "cccc");
  DownloadManagerEx& second = h.Make(clearing);
  ASSERT_EQ(second.CachedFiles().size(), 1u);
  EXPECT_EQ(second.TotalBytesInCache(), 4);
  EXPECT_TRUE(fs::exists(folder / "c.png"));

  second.ClearCache();
  EXPECT_TRUE(second.CachedFiles().empty());
  EXPECT_EQ(second.TotalBytesInCache(), 0);
  EXPECT_FALSE(fs::exists(folder / "c.png"));
}

TEST_F(Cache, ClearFolderKeepsSubFolders) {
  sparescope::testing::TempDir dir;
  WriteText(dir.Path() / "one.txt", "1");
  WriteText(dir.Path() / "two.png", "2");
  WriteText(dir.Path() / "sub" / "inner.txt", "3");
  fs::create_symlink(dir.Path() / "sub", dir.Path() / "link");
  DownloadManagerEx::ClearFolder(dir.Path());
  EXPECT_FALSE(fs::exists(dir.Path() / "one.txt"));
  EXPECT_FALSE(fs::exists(dir.Path() / "two.png"));
  // A link to a folder is a file of this folder: the link goes, its target stays.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path() / "link")));
  EXPECT_EQ(ReadText(dir.Path() / "sub" / "inner.txt"), "3");
  // A missing folder is a log line, nothing else.
  DownloadManagerEx::ClearFolder(dir.Path() / "missing");
  EXPECT_TRUE(log.HasPrefix("ClearFolder: cannot list "));
}

TEST_F(Cache, NamesLeavingTheCacheFolderAreNeverUsedAsPaths) {
  // A file where a traversal would land, to show it is never read.
  const fs::path qvlt = h.home.Path() / "Vantorel/QVLT";
  WriteText(qvlt / "evil.png", "outside");
  DownloadSettings settings = h.Quiet();
  settings.directFile = true;
  DownloadManagerEx& m = h.Make(settings);
  const char* const urls[] = {
      "http://h/img/..%2Fevil.png",
      "http://h/img/%2e%2e%2fevil.png",
      "http://h/img/..%5Cevil.png",
      "http://h/img/sub%2Fevil.png",
      "http://h/img/",
  };
  std::map<std::string, FakeResponse> answers;
  for (const char* url : urls) {
    m.DownloadFile(h.requester, "GetOnlineImages", url, true);
    answers[url] = FakeResponse::Ok("from the network");
  }
  Drain(answers);
  ASSERT_EQ(h.delivered.size(), std::size(urls));
  for (size_t i = 0; i < std::size(urls); ++i) {
    EXPECT_EQ(h.delivered[i].data.url, urls[i]);
    EXPECT_EQ(h.delivered[i].data.text, "from the network");
    EXPECT_TRUE(log.Has(std::string("Download cache: refused the file name of ") + urls[i] +
                        ", nothing is cached"))
        << urls[i];
  }
  EXPECT_EQ(ReadText(qvlt / "evil.png"), "outside");
  EXPECT_TRUE(m.CachedFiles().empty());
  EXPECT_TRUE(fs::is_empty(m.CacheFolder()));
  EXPECT_FALSE(fs::exists(qvlt / "sub"));
}

TEST_F(Cache, UnwritableOrUnreadableCacheFilesStillDeliver) {
  // A folder where the cache file would be: it can be neither written nor read.
  DownloadManagerEx& m = h.Make();
  fs::create_directories(h.CachePath("blocked.png"));
  m.DownloadFile(h.requester, "GetOnlineImages", "http://h/a/blocked.png", false);
  m.DownloadFile(h.requester, "GetOnlineImages", "http://h/b/blocked.png", true);
  m.DownloadFile(h.requester, "GetOnlineImages", "http://h/c/fine.png", false);
  const std::string fileUrl = "file://" + h.CachePath("blocked.png");
  Drain({{"http://h/a/blocked.png", FakeResponse::Ok("a")},
         {fileUrl, FakeResponse::NetworkError("is a folder")},
         {"http://h/b/blocked.png", FakeResponse::Ok("b")},
         {"http://h/c/fine.png", FakeResponse::Ok("c")}});
  ASSERT_EQ(h.delivered.size(), 3u);
  EXPECT_EQ(h.delivered[0].data.text, "a");
  EXPECT_EQ(h.delivered[1].data.text, "b");
  EXPECT_EQ(h.delivered[1].data.url, "http://h/b/blocked.png");
  EXPECT_EQ(h.delivered[2].data.text, "c");
  EXPECT_TRUE(log.Has("Download cache: cannot store " + h.CachePath("blocked.png")));
  EXPECT_TRUE(log.Has("Download cache: cannot read " + fileUrl +
                      " (is a folder), fetching http://h/b/blocked.png"));
  ASSERT_EQ(m.CachedFiles().size(), 1u);
  EXPECT_EQ(m.CachedFiles()[0].name, "fine.png");

  // The same with direct reads.
  DownloadSettings direct = h.Quiet();
  direct.directFile = true;
  DownloadManagerEx& d = h.Make(direct);
  d.DownloadFile(h.requester, "GetOnlineImages", "http://h/d/blocked.png", true);
  Drain({{"http://h/d/blocked.png", FakeResponse::Ok("d")}});
  ASSERT_EQ(h.delivered.size(), 4u);
  EXPECT_EQ(h.delivered[3].data.text, "d");
  EXPECT_TRUE(log.Has("Download cache: cannot read " + h.CachePath("blocked.png") +
                      ", fetching http://h/d/blocked.png"));
}

}  // namespace
}  // namespace sparescope::net::testing
