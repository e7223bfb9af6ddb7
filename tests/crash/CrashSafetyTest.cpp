// The application killed with SIGKILL while it writes menu.xml, while it downloads a model
// for offline use and while it saves settings: a child process runs the product's code and is
// killed at named pause points (SPARESCOPE_PAUSE_AT) and after graded delays; the next start
// must find menu.xml whole (old or new), no partly stored model listed as local, no leftover
// of a download, and every saved setting.

#include "ChildProcess.h"
#include "CrashEntries.h"

#include "catalogue/DataModule.h"
#include "catalogue/MenuUI.h"
#include "net/DownloadManagerEx.h"
#include "platform/fs/Fs.h"
#include "platform/image/Image.h"
#include "platform/log/Log.h"
#include "platform/settings/Settings.h"
#include "server/ServerFixture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sparescope::crash {
namespace {

namespace fs = std::filesystem;
using catalogue::DataModule;
using catalogue::MenuUI;
using catalogue::Text;
using namespace std::chrono_literals;

const fs::path CHILD = CRASH_CHILD_PROGRAM;

// A child over the current SPARESCOPE_HOME, its output beside the home.
std::unique_ptr<ChildProcess> Spawn(const std::vector<std::string>& args,
                                    const std::string& pauseAt = "") {
  const fs::path home = platform::Fs::DataFolder();
  static int serial = 0;
  const std::string name = "child-" + std::to_string(++serial);
  auto child = std::make_unique<ChildProcess>(
      CHILD, args,
      std::map<std::string, std::string>{{"SPARESCOPE_HOME", home.string()},
                                         {"SPARESCOPE_PAUSE_AT", pauseAt}},
      home / (name + ".out"), home / (name + ".err"));
  EXPECT_TRUE(child->Started());
  return child;
}

fs::path Offline() {
  return net::DownloadManagerEx::DefaultOfflinePath();
}

std::string MenuText(const std::vector<catalogue::ModelEntry>& entries) {
  return DataModule::OfflineXMLText(entries);
}

TEST(CrashSafety, MenuXmlIsTheOldOrTheNewWholeFile) {
  testing::TempHome home;
  platform::Log::SetStderr(false);
  const fs::path menu = Offline() / "menu.xml";
  const std::string oldText = MenuText(OldMenu());
  const std::string newText = MenuText(NewMenu());
  ASSERT_NE(oldText.size(), newText.size());

  DataModule::ResetForTests();
  DataModule::allOfflineItems = OldMenu();
  ASSERT_TRUE(DataModule::WriteOfflineXML(menu));

  // Stopped with half of the new file written.
  {
    auto child = Spawn({"menu-xml-new"}, "fs-write:menu.xml");
    ASSERT_TRUE(child->WaitForText("Paused at fs-write:menu.xml", 20s));
    EXPECT_TRUE(child->Kill());
    EXPECT_TRUE(ReadWhole(menu) == oldText)
        << "menu.xml holds " << ReadWhole(menu).size() << " bytes, not the old " << oldText.size();
    DataModule::ResetForTests();
    EXPECT_TRUE(DataModule::ParseOfflineXML(oldText.substr(3)));
    EXPECT_EQ(DataModule::allOfflineItems.size(), OldMenu().size());
  }
  // A writer that never stops, killed after graded delays: most kills land inside a write.
  int midWrite = 0;
  for (int k = 0; k < 20; ++k) {
    auto child = Spawn({"menu-xml-loop"});
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + 9 * k));
    EXPECT_TRUE(child->Kill()) << "the writer ended by itself: " << ReadWhole(menu).size();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(Offline(), error)) {
      midWrite += entry.path().filename() != "menu.xml" ? 1 : 0;
    }
    const std::string text = ReadWhole(menu);
    EXPECT_TRUE(text == oldText || text == newText)
        << "kill " << k << ": menu.xml holds " << text.size() << " bytes, neither the old "
        << oldText.size() << " nor the new " << newText.size();
  }
  EXPECT_GT(midWrite, 0) << "no kill came while a file was being written";
  DataModule::ResetForTests();
  platform::Log::SetStderr(true);
}

TEST(CrashSafety, SavedSettingsSurviveAKill) {
  testing::TempHome home;
  platform::LogCapture log;
  platform::Log::SetStderr(false);
  const fs::path database = platform::Fs::DataFolder() / "settings.db";
  std::int32_t last = 0;
  auto check = [&](std::int32_t savedAtLeast, std::int32_t savedAtMost) {
    platform::Settings settings(database);
    const std::int32_t counter = settings.GetInt("Counter");
    EXPECT_GE(counter, savedAtLeast);
    EXPECT_LE(counter, savedAtMost);
    // One transaction: the values saved with the counter are there with it.
    EXPECT_EQ(settings.GetString("Text"), counter > 0 ? SettingText(counter) : "");
    EXPECT_EQ(settings.GetString("Password"),
              counter > 0 ? "secret-" + std::to_string(counter) : "");
    last = counter;
  };
  for (int k = 0; k < 15; ++k) {
    auto child = Spawn({"settings-loop"});
    // The first kills come while the store and its key file are being made.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + 12 * k));
    EXPECT_TRUE(child->Kill());
    // What the child reported saved before it was killed; the save it was in may have
    // committed without being reported.
    const std::string out = child->OutputText();
    std::int32_t reported = last;
    if (const size_t at = out.rfind("saved "); at != std::string::npos) {
      reported = std::stoi(out.substr(at + 6));
    }
    check(reported, reported + 1);
  }
  // Killed once the next save is reported: that value, at least, is there.
  {
    auto child = Spawn({"settings-loop"});
    const std::string next = "saved " + std::to_string(last + 1) + "\n";
    ASSERT_TRUE(child->WaitForOutput(next, 20s)) << child->ErrorText();
    EXPECT_TRUE(child->Kill());
    check(last + 1, std::numeric_limits<std::int32_t>::max());
  }
  // Killed inside the transaction of the next value: nothing of it is stored.
  auto child = Spawn({"settings-loop"}, "settings-commit");
  ASSERT_TRUE(child->WaitForText("Paused at settings-commit", 20s));
  EXPECT_TRUE(child->Kill());
  const std::int32_t before = last;
  check(before, before);
  EXPECT_FALSE(log.HasPart("damaged"));
  platform::Log::SetStderr(true);
}

class CrashDownload : public server::testing::ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    platform::Log::SetStderr(false);
    AddAccount("Acme", "clerk", "pw", false);
    Publish("Acme", "pump", "Gear pump", "Pumps");
  }
  void TearDown() override {
    DataModule::ResetForTests();
    platform::Settings::ResetInstance();
    platform::Log::SetStderr(true);
    ServerFixture::TearDown();
  }

  std::vector<std::string> DownloadArgs() const {
    return {"download", "http://127.0.0.1:" + std::to_string(port),
            "Acme",     "clerk",
            "pw",       "Cloud",
            "Pumps",    "Gear pump"};
  }

  // A download run to its end.
  void DownloadAll() {
    auto child = Spawn(DownloadArgs());
    ASSERT_EQ(child->Wait(60s), 0) << child->ErrorText();
  }

  // The next start, run to its end.
  void StartAgain() {
    auto child = Spawn({"start"});
    ASSERT_EQ(child->Wait(60s), 0) << child->ErrorText();
  }

  // What the last start left: menu.xml readable; every listed model whole, with its preview;
  // nothing in the offline folder but menu.xml and what it lists. Returns how many models are
  // listed.
  size_t ExpectWholeModelsOnly(const std::string& when) {
    SCOPED_TRACE(when);
    DataModule::ResetForTests();
    const fs::path offline = Offline();
    DataModule::offlinePath = offline.string();
    std::set<fs::path> allowed = {"menu.xml"};
    if (fs::exists(offline / "menu.xml")) {
      EXPECT_TRUE(DataModule::ReadOfflineXML(offline / "menu.xml").ok);
    }
    const fs::path source = Root() / "company" / "Acme" / "pump";
    for (const catalogue::ModelEntry& entry : DataModule::allOfflineItems) {
      const fs::path folder = offline / Text(entry.path);
      EXPECT_FALSE(fs::exists(folder / MenuUI::INCOMPLETE_MARKER));
      for (const char* file :
           {"data/info.xml", "data/000.gz", "data/Motor/info.xml", "data/Motor/000.gz",
            "documents/documents.xml", "documents/housing.pdf"}) {
        EXPECT_TRUE(fs::exists(folder / file)) << Text(entry.path) << "/" << file;
        EXPECT_EQ(ReadWhole(folder / file), ReadWhole(source / file)) << file;
      }
      EXPECT_TRUE(platform::ReadImage(offline / Text(entry.image))) << Text(entry.image);
      allowed.insert(*fs::path(Text(entry.path)).begin());
      allowed.insert(*fs::path(Text(entry.image)).begin());
    }
    std::error_code error;
    for (const auto& item : fs::directory_iterator(offline, error)) {
      EXPECT_TRUE(allowed.count(item.path().filename()) == 1)
          << "left in the offline folder: " << item.path().filename();
    }
    return DataModule::allOfflineItems.size();
  }
};

TEST_F(CrashDownload, AModelKilledWhileDownloadingIsNeverListedAsLocal) {
  // Every step of a download: half of the marker and of the preview, half of menu.xml
  // listing it, each stored file (of six), half of a model file, the marker's removal.
  const char* points[] = {"fs-write:.download-incomplete",
                          "fs-write:pump.png",
                          "download-listed",
                          "fs-write:menu.xml",
                          "download-stored:1",
                          "fs-write:000.gz:2",
                          "download-stored:4",
                          "download-stored:6",
                          "download-finishing"};
  for (const char* point : points) {
    testing::TempHome run;
    {
      auto child = Spawn(DownloadArgs(), point);
      ASSERT_TRUE(child->WaitForText(std::string("Paused at ") + point, 30s))
          << point << ": " << child->ErrorText();
      EXPECT_TRUE(child->Kill());
    }
    StartAgain();
    const size_t listed = ExpectWholeModelsOnly(point);
    if (std::string(point) != "download-finishing") {
      EXPECT_EQ(listed, 0u) << point;
    }
  }
  // Graded kills over the time a whole download takes.
  std::chrono::steady_clock::duration whole;
  {
    testing::TempHome run;
    const auto begin = std::chrono::steady_clock::now();
    DownloadAll();
    whole = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(ExpectWholeModelsOnly("complete"), 1u);
  }
  for (int k = 1; k <= 24; ++k) {
    testing::TempHome run;
    {
      auto child = Spawn(DownloadArgs());
      std::this_thread::sleep_for(whole * k / 24);
      child->Kill();
    }
    StartAgain();
    ExpectWholeModelsOnly("killed at " + std::to_string(k) + "/24 of a download");
  }
}

TEST_F(CrashDownload, KillsWhileRemovingALocalModelLeaveItWholeOrGone) {
  // The start-up removing an unfinished download, and the delete of a finished one.
  {
    testing::TempHome run;
    {
      auto child = Spawn(DownloadArgs(), "download-stored:3");
      ASSERT_TRUE(child->WaitForText("Paused at download-stored:3", 30s)) << child->ErrorText();
      child->Kill();
    }
    {
      auto child = Spawn({"start"}, "incomplete-download-removal");
      ASSERT_TRUE(child->WaitForText("Paused at incomplete-download-removal", 30s));
      child->Kill();
    }
    StartAgain();
    EXPECT_EQ(ExpectWholeModelsOnly("killed removing an unfinished download"), 0u);
  }
  {
    testing::TempHome run;
    DownloadAll();
    {
      auto child = Spawn({"delete", "Gear pump"}, "local-model-removal");
      ASSERT_TRUE(child->WaitForText("Paused at local-model-removal", 30s));
      child->Kill();
    }
    StartAgain();
    EXPECT_EQ(ExpectWholeModelsOnly("killed deleting a local model"), 0u);
  }
}

}  // namespace
}  // namespace sparescope::crash
