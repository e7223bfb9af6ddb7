// The image cache: storing, one file per address, eviction, clearing, direct reads, names
// that would leave the cache folder, and cache files that cannot be written or read.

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

TEST_F(Cache, FolderIsBelowTheDataFolderAndTheOfflinePathBelowTheDocuments) {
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
  EXPECT_EQ(m.CachedFiles()[0].name, CacheFileName("http://h/company/A/pump.PNG"));
  EXPECT_EQ(m.CachedFiles()[0].size, 9);
  EXPECT_EQ(m.TotalBytesInCache(), 9);
  EXPECT_EQ(ReadText(h.CachePathOf("http://h/company/A/pump.PNG")), "png bytes");
  EXPECT_EQ(std::distance(fs::directory_iterator(m.CacheFolder()), fs::directory_iterator()), 1);

  // A hit goes through the client as a file URL; that answer is not stored again.
  const std::string fileUrl = "file://" + h.CachePathOf("http://h/company/A/pump.PNG");
  m.DownloadFile(h.requester, "GetOnlineImages", "http://h/company/A/pump.PNG", true);
  Drain({{fileUrl, FakeResponse::Ok("png bytes")}});
  ASSERT_EQ(h.delivered.size(), 3u);
  EXPECT_EQ(h.delivered[2].data.url, fileUrl);
  EXPECT_EQ(h.delivered[2].data.Text(), "png bytes");
  EXPECT_EQ(m.CachedFiles().size(), 1u);
  EXPECT_EQ(m.TotalBytesInCache(), 9);
}

TEST_F(Cache, UrlsEndingInTheSameNameGetAFileEach) {
  const std::string one = "http://h/company/c1/pic%20one.png";
  const std::string two = "http://h/company/OTHERCOMPANY/pic+one.png";
  DownloadManagerEx& m = h.Make();
  m.DownloadFile(h.requester, "GetOnlineImages", one, true);
  Drain({{one, FakeResponse::Ok("first")}});
  // Another folder's picture of the same name is not the first one's file.
  m.DownloadFile(h.requester, "GetOnlineImages", two, true);
  Drain({{two, FakeResponse::Ok("second!")}});
  // Each address, asked for again, is a hit on its own file.
  m.DownloadFile(h.requester, "GetOnlineImages", one, true);
  m.DownloadFile(h.requester, "GetOnlineImages", two, true);
  Drain({{"file://" + h.CachePathOf(one), FakeResponse::Ok("first")},
         {"file://" + h.CachePathOf(two), FakeResponse::Ok("second!")}});
  // Without the cache, the network answer overwrites the file and adds a second entry.
  m.DownloadFile(h.requester, "GetOnlineImages", one, false);
  Drain({{one, FakeResponse::Ok("third")}});

  EXPECT_EQ(RequestedUrls(), (std::vector<std::string>{one, two, "file://" + h.CachePathOf(one),
                                                       "file://" + h.CachePathOf(two), one}));
  EXPECT_NE(h.CachePathOf(one), h.CachePathOf(two));
  EXPECT_EQ(ReadText(h.CachePathOf(one)), "third");
  EXPECT_EQ(ReadText(h.CachePathOf(two)), "second!");
  ASSERT_EQ(m.CachedFiles().size(), 3u);
  EXPECT_EQ(m.CachedFiles()[0].size, 5);
  EXPECT_EQ(m.CachedFiles()[1].size, 7);
  EXPECT_EQ(m.CachedFiles()[2].size, 5);
  EXPECT_EQ(m.TotalBytesInCache(), 17);
}

TEST_F(Cache, AnAddressWithASpaceFindsTheFileItsAnswerWasStoredIn) {
  // The request goes out with "%20"; the hit is looked up by the address as queued.
  const std::string url = "http://h/company/A/pic one.png";
  DownloadManagerEx& m = h.Make();
  m.DownloadFile(h.requester, "GetOnlineImages", url, true);
  Drain({{"http://h/company/A/pic%20one.png", FakeResponse::Ok("picture")}});
  m.DownloadFile(h.requester, "GetOnlineImages", url, true);
  Drain({{"file://" + h.CachePathOf(url), FakeResponse::Ok("picture")}});
  ASSERT_EQ(h.delivered.size(), 2u);
  EXPECT_EQ(h.delivered[1].data.url, "file://" + h.CachePathOf(url));
  EXPECT_EQ(m.CachedFiles().size(), 1u);
}

TEST_F(Cache, NonImagesAreServedFromTheCacheOnlyWhenAlreadyThere) {
  const std::string model = "http://h/company/A/data/000.gz";
  const fs::path folder = h.home.Path() / "Vantorel/QVLT/cache";
  WriteText(folder / CacheFileName(model), "cached model");
  // A file named as the old flat cache named it is no copy of any address.
  WriteText(folder / "000.gz", "somebody's model");
  DownloadManagerEx& m = h.Make();
  m.DownloadFile(h.requester, "ModelDownloaded", model, true);
  m.DownloadFile(h.requester, "ModelDownloaded", model, false);
  m.DownloadFile(h.requester, "ModelDownloaded", "http://h/company/B/data/000.gz", true);
  Drain({{"file://" + h.CachePathOf(model), FakeResponse::Ok("cached model")},
         {model, FakeResponse::Ok("network model")},
         {"http://h/company/B/data/000.gz", FakeResponse::Ok("B's model")}});
  ASSERT_EQ(h.delivered.size(), 3u);
  EXPECT_EQ(h.delivered[0].data.Text(), "cached model");
  EXPECT_EQ(h.delivered[1].data.Text(), "network model");
  EXPECT_EQ(h.delivered[2].data.Text(), "B's model");
  EXPECT_EQ(ReadText(h.CachePathOf(model)), "cached model");
}

TEST_F(Cache, DirectFileReadsTheHitAtOnce) {
  WriteText(h.home.Path() / "Vantorel/QVLT/cache" / CacheFileName("http://h/company/A/logo.jpg"),
            "jpeg data");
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
  EXPECT_EQ(d.url, h.CachePathOf("http://h/company/A/logo.jpg"));
  EXPECT_EQ(std::string(d.Bytes().begin(), d.Bytes().end()), "jpeg data");
  EXPECT_EQ(d.Text(), "jpeg data");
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
  EXPECT_EQ(m.CachedFiles()[3].name, CacheFileName("http://h/one.png"));
  EXPECT_FALSE(fs::exists(folder / "oldest.png"));
  for (const std::string& kept :
       {std::string("older.jpg"), std::string("newer.png"), CacheFileName("http://h/ten.png"),
        CacheFileName("http://h/one.png")}) {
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

TEST_F(Cache, EveryNameStaysInsideTheCacheFolder) {
  // A file where a traversal would land, to show it is never read or written.
  const fs::path qvlt = h.home.Path() / "Vantorel/QVLT";
  WriteText(qvlt / "evil.png", "outside");
  DownloadSettings settings = h.Quiet();
  settings.directFile = true;
  DownloadManagerEx& m = h.Make(settings);
  const std::vector<std::string> urls = {"http://h/img/..%2Fevil.png", "http://h/img/..%5Cevil.png",
                                         "http://h/img/sub%2Fevil.png",
                                         "http://h/img/..%2F..%2F..%2F..%2Fevil.png",
                                         // Harmless dots are kept as they are.
                                         "http://h/img/a..png"};
  std::map<std::string, FakeResponse> answers;
  for (const std::string& url : urls) {
    m.DownloadFile(h.requester, "GetOnlineImages", url, true);
    answers[url] = FakeResponse::Ok("from " + url);
  }
  Drain(answers);
  ASSERT_EQ(m.CachedFiles().size(), urls.size());
  for (const CachedFile& file : m.CachedFiles()) {
    EXPECT_EQ(fs::path(m.CacheFolder()) / file.name,
              (fs::path(m.CacheFolder()) / file.name).lexically_normal());
    EXPECT_TRUE(fs::is_regular_file(fs::path(m.CacheFolder()) / file.name)) << file.name;
  }
  EXPECT_TRUE(m.CachedFiles().back().name.ends_with("-a..png")) << m.CachedFiles().back().name;
  EXPECT_EQ(ReadText(qvlt / "evil.png"), "outside");
  EXPECT_FALSE(fs::exists(qvlt / "sub"));

  // Asked for again, each one is read back from its own file.
  for (const std::string& url : urls) {
    m.DownloadFile(h.requester, "GetOnlineImages", url, true);
  }
  Drain({});
  ASSERT_EQ(h.delivered.size(), 2 * urls.size());
  for (std::size_t i = 0; i < urls.size(); ++i) {
    const WebData& hit = h.delivered[urls.size() + i].data;
    EXPECT_EQ(hit.url, h.CachePathOf(urls[i]));
    EXPECT_EQ(hit.Text(), "from " + urls[i]);
  }
  EXPECT_EQ(http.Started().size(), urls.size());
}

TEST_F(Cache, UnwritableOrUnreadableCacheFilesStillDeliver) {
  // A folder where the cache file would be: it can be neither written nor read.
  DownloadManagerEx& m = h.Make();
  const std::string blocked = "http://h/a/blocked.png";
  fs::create_directories(h.CachePathOf(blocked));
  m.DownloadFile(h.requester, "GetOnlineImages", blocked, false);
  m.DownloadFile(h.requester, "GetOnlineImages", blocked, true);
  m.DownloadFile(h.requester, "GetOnlineImages", "http://h/c/fine.png", false);
  const std::string fileUrl = "file://" + h.CachePathOf(blocked);
  Drain({{blocked, FakeResponse::Ok("a")},
         {fileUrl, FakeResponse::NetworkError("is a folder")},
         {"http://h/c/fine.png", FakeResponse::Ok("c")}});
  ASSERT_EQ(h.delivered.size(), 3u);
  EXPECT_EQ(h.delivered[0].data.Text(), "a");
  EXPECT_EQ(h.delivered[1].data.Text(), "a");
  EXPECT_EQ(h.delivered[1].data.url, blocked);
  EXPECT_EQ(h.delivered[2].data.Text(), "c");
  EXPECT_TRUE(log.Has("Download cache: cannot store " + h.CachePathOf(blocked)));
  EXPECT_TRUE(
      log.Has("Download cache: cannot read " + fileUrl + " (is a folder), fetching " + blocked));
  ASSERT_EQ(m.CachedFiles().size(), 1u);
  EXPECT_EQ(m.CachedFiles()[0].name, CacheFileName("http://h/c/fine.png"));

  // The same with direct reads.
  DownloadSettings direct = h.Quiet();
  direct.directFile = true;
  DownloadManagerEx& d = h.Make(direct);
  d.DownloadFile(h.requester, "GetOnlineImages", blocked, true);
  Drain({{blocked, FakeResponse::Ok("d")}});
  ASSERT_EQ(h.delivered.size(), 4u);
  EXPECT_EQ(h.delivered[3].data.Text(), "d");
  EXPECT_TRUE(
      log.Has("Download cache: cannot read " + h.CachePathOf(blocked) + ", fetching " + blocked));
}

}  // namespace
}  // namespace sparescope::net::testing
