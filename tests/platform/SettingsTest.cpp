/*
 * Exercises a persistent key/value store from two sides: through its own calls, and through the
 * bytes, rows, file modes and log lines it leaves behind. Most tests write with one store object,
 * let it go out of scope and open another on the same path, so what the second returns must have
 * come from disk. The crash and concurrency tests do the same across forked processes, with pipes
 * setting the order. The damage tests alter the database or key file between the two openings and
 * compare captured log lines word for word, so rewording a message in the store means changing it
 * here too.
 */
#include "platform/settings/Settings.h"

#include "platform/log/Log.h"
#include "support/TempHome.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

namespace sparescope::platform {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string and no error, so a caller that needs the file
// to exist has to check that itself.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole content, so five bytes written over a 32-byte key leave a five-byte file. The
// stream closes on return, which puts the bytes in place before a store opens the file.
void WriteBytes(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every regular file below folder whose bytes contain needle.
std::vector<fs::path> FilesContaining(const fs::path& folder, std::string_view needle) {
  std::vector<fs::path> found;
  // Journals and the key file lie in the same folder and are scanned too. The needle must sit in
  // one unbroken run of bytes; SQLite spreads a long value over several pages, so needles should
  // stay short.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && ReadBytes(entry.path()).find(needle) != std::string::npos) {
      found.push_back(entry.path());
    }
  }
  return found;
}

// Runs one SQL statement on a database file directly, past the store.
void RawExec(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  // sqlite3_open creates a missing file, which the cases that build a foreign database from
  // nothing depend on.
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // Copied before sqlite3_free releases the buffer; the pointer stays null when the statement
  // succeeds.
  const std::string message = error != nullptr ? error : "";
  sqlite3_free(error);
  // Closed before the result is asserted: a failing ASSERT returns at once and would leave this
  // connection open on the file. That return leaves only this helper, and the calling test goes
  // on.
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// kind and value bytes of one row, read directly.
std::pair<int, std::string> RawRow(const fs::path& file, const std::string& key, int* valueType) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT kind, value FROM settings WHERE key = ?1", -1, &stmt, nullptr);
  sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  // Kind -1 with an empty value means that no row was found; valueType then keeps whatever the
  // caller put there.
  std::pair<int, std::string> row{-1, ""};
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    row.first = sqlite3_column_int(stmt, 0);
    *valueType = sqlite3_column_type(stmt, 1);
    // The column type is read before this call because sqlite3_column_blob may convert the value,
    // after which the type is undefined. The byte count is read after it and passed on explicitly,
    // so zero bytes inside a ciphertext do not cut it short.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, 1));
    row.second.assign(data, static_cast<size_t>(sqlite3_column_bytes(stmt, 1)));
  }
  // The row's bytes are already copied, as finalizing invalidates the blob pointer. It must also
  // come before the close, which SQLite refuses while a statement is outstanding.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return row;
}

// Files in folder named "<file name>.corrupt-..." (the moved database, not its journals).
std::vector<fs::path> MovedAside(const fs::path& file) {
  std::vector<fs::path> moved;
  const std::string prefix = file.filename().string() + ".corrupt-";
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    const std::string name = entry.path().filename().string();
    // Journals moved along with the database would share its prefix, so without the suffix checks
    // one damaged database could count as up to three.
    if (name.rfind(prefix, 0) == 0 && !name.ends_with("-wal") && !name.ends_with("-shm")) {
      moved.push_back(entry.path());
    }
  }
  return moved;
}

// GoogleTest builds a new fixture for each test, so each starts with its own folder. The folder
// must stay declared first, because the two paths are initialized from it. No store is opened
// here; the tests decide when that happens.
class SettingsTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  fs::path file = dir.Path() / "settings.db";
  // Never passed to the store, which puts its key under this name beside the database by itself.
  fs::path keyFile = dir.Path() / "settings.key";
};

TEST_F(SettingsTest, ValuesRoundTripThroughSaveAndReopen) {
  const std::string longText(1 << 20, 'x');
  // The explicit length keeps all three bytes; built from the literal alone, the string would end
  // at the zero byte and hold just "a".
  const std::string withNul("a\0b", 3);
  // The last pair holds quotes and SQL text in both key and value, which would break or change a
  // statement if pasted into it.
  const std::vector<std::pair<std::string, std::string>> strings = {
      {"Empty", ""},
      {"Umlauts", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},
      {"Long", longText},
      {"Nul", withNul},
      {"it's \"quoted\"; DROP TABLE settings;--", "'); DELETE FROM settings;--"},
  };
  const std::vector<std::pair<std::string, std::int32_t>> ints = {
      {"Min", INT32_MIN}, {"Max", INT32_MAX}, {"Zero", 0}, {"MinusOne", -1}};
  {
    Settings settings(file);
    for (const auto& [key, value] : strings) {
      settings.SetString(key, value);
    }
    for (const auto& [key, value] : ints) {
      settings.SetInt(key, value);
    }
    // Seen before the save, in this process.
    EXPECT_EQ(settings.GetString("Long"), longText);
    EXPECT_EQ(settings.GetInt("Min", 7), INT32_MIN);
    ASSERT_TRUE(settings.Save());
  }
  Settings reopened(file);
  for (const auto& [key, value] : strings) {
    EXPECT_TRUE(reopened.HasKey(key)) << key;
    // The default differs from every stored value, so a lost "Empty" row shows up as "default" and
    // cannot pass for an empty string. The number 12345 below does the same for "Zero".
    EXPECT_EQ(reopened.GetString(key, "default"), value) << key;
  }
  for (const auto& [key, value] : ints) {
    EXPECT_EQ(reopened.GetInt(key, 12345), value) << key;
  }
}

TEST_F(SettingsTest, MissingAndOtherTypeGiveTheDefault) {
  {
    Settings settings(file);
    settings.SetInt("Number", 5);
    // Text that looks like a number: GetInt must still give its default, as values are not
    // converted between types.
    settings.SetString("Text", "5");
    ASSERT_TRUE(settings.Save());
  }
  Settings settings(file);
  EXPECT_EQ(settings.GetString("Missing", "fallback"), "fallback");
  EXPECT_EQ(settings.GetString("Missing"), "");
  EXPECT_EQ(settings.GetInt("Missing", -9), -9);
  EXPECT_EQ(settings.GetInt("Missing"), 0);
  EXPECT_FALSE(settings.HasKey("Missing"));
  EXPECT_EQ(settings.GetString("Number", "fallback"), "fallback");
  EXPECT_EQ(settings.GetInt("Text", -9), -9);
  EXPECT_TRUE(settings.HasKey("Number"));
  EXPECT_TRUE(settings.HasKey("Text"));

  // Writing the other type replaces the value and its type.
  settings.SetString("Number", "now text");
  EXPECT_EQ(settings.GetInt("Number", -9), -9);
  EXPECT_EQ(settings.GetString("Number"), "now text");
}

TEST_F(SettingsTest, WritesWithoutSaveAreLostOnReopen) {
  {
    Settings settings(file);
    settings.SetString("Kept", "saved");
    settings.SetInt("Overwritten", 1);
    ASSERT_TRUE(settings.Save());
    // From here on nothing is saved: an overwritten text, an overwritten number, a new key and a
    // delete are pending when the scope ends, and closing the store must not write them.
    settings.SetString("Kept", "changed later");
    settings.SetInt("Overwritten", 2);
    settings.SetString("New", "never saved");
    settings.DeleteKey("Kept");
  }
  Settings reopened(file);
  EXPECT_EQ(reopened.GetString("Kept"), "saved");
  EXPECT_EQ(reopened.GetInt("Overwritten"), 1);
  EXPECT_FALSE(reopened.HasKey("New"));
}

TEST_F(SettingsTest, DeletesTakeEffectThroughSave) {
  {
    Settings settings(file);
    settings.SetString("A", "a");
    settings.SetString("B", "b");
    settings.SetInt("C", 3);
    ASSERT_TRUE(settings.Save());
  }
  {
    Settings settings(file);
    settings.DeleteKey("A");
    // The store now answers as if it were empty while the file still holds all three rows, because
    // this block ends without a save.
    settings.DeleteAll();
    EXPECT_FALSE(settings.HasKey("B"));
    EXPECT_EQ(settings.GetInt("C", -1), -1);
  }
  {
    Settings settings(file);  // nothing saved: all three are still there
    EXPECT_EQ(settings.GetString("A"), "a");
    EXPECT_EQ(settings.GetString("B"), "b");
    settings.DeleteKey("A");
    // Deleting a key that does not exist must not make the following save fail.
    settings.DeleteKey("NeverThere");
    EXPECT_FALSE(settings.HasKey("A"));
    ASSERT_TRUE(settings.Save());
  }
  {
    Settings settings(file);
    EXPECT_FALSE(settings.HasKey("A"));
    EXPECT_EQ(settings.GetString("B"), "b");
    // A write after DeleteAll survives the same save; a write before it does not.
    settings.SetString("Before", "x");
    settings.DeleteAll();
    settings.SetString("After", "y");
    ASSERT_TRUE(settings.Save());
  }
  Settings settings(file);
  EXPECT_FALSE(settings.HasKey("B"));
  EXPECT_FALSE(settings.HasKey("C"));
  EXPECT_FALSE(settings.HasKey("Before"));
  EXPECT_EQ(settings.GetString("After"), "y");
}

TEST_F(SettingsTest, TwoStoresOnOneFileKeepEachOthersSaves) {
  Settings first(file);
  // Opened before the first store saves, so it has not loaded "First". Its own save must therefore
  // write just its changes; rewriting the table from what it holds in memory would erase the other
  // store's row.
  Settings second(file);
  first.SetString("First", "1");
  ASSERT_TRUE(first.Save());
  second.SetString("Second", "2");
  ASSERT_TRUE(second.Save());
  Settings third(file);
  EXPECT_EQ(third.GetString("First"), "1");
  EXPECT_EQ(third.GetString("Second"), "2");
}

// Runs body in a child process; body calls signal(n) after each save it has made. The child
// is killed with SIGKILL as soon as it has signalled count times; returns the last number.
int KillAfterSignals(int count, const std::function<void(const std::function<void(int)>&)>& body) {
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return -1;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // The callback writes the number to the pipe as raw int bytes. The child leaves through _exit,
    // here and in the bodies, so that it does not run the exit handlers and static destructors
    // inherited from the test process.
    body([&](int n) {
      if (::write(fds[1], &n, sizeof n) != static_cast<ssize_t>(sizeof n)) {
        ::_exit(3);
      }
    });
    // A body that returns must not let the child end by itself, or the check below for death by
    // SIGKILL would fail.
    for (;;) {
      ::pause();
    }
  }
  ::close(fds[1]);
  int last = -1;
  int received = 0;
  while (received < count) {
    int n = 0;
    // The parent has closed its own write end, so if the child dies early the pipe has no writer
    // left and read returns 0. That ends the loop; with the write end still open here, it would
    // block for good.
    if (::read(fds[0], &n, sizeof n) != static_cast<ssize_t>(sizeof n)) {
      break;
    }
    last = n;
    ++received;
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(fds[0]);
  EXPECT_EQ(received, count) << "the child stopped before signalling";
  // Tells a killed child from one that left by itself, for example with exit code 2 after a failed
  // save.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  return last;
}

TEST_F(SettingsTest, SavedValuesSurviveAKilledProcessAndUnsavedOnesDoNot) {
  const int last = KillAfterSignals(1, [&](const std::function<void(int)>& signal) {
    Settings settings(file);
    settings.SetString("Saved", "yes");
    settings.SetInt("Number", 42);
    settings.SetString("Password", "s3cret");
    settings.SetString("Doomed", "saved, then deleted without save");
    if (!settings.Save()) {
      ::_exit(2);
    }
    settings.SetString("Saved", "changed, not saved");
    settings.SetString("Counter", "pending");
    settings.DeleteKey("Doomed");
    // Sent after the unsaved changes, so by the time of the kill the overwrite, the new key and
    // the delete have all been made.
    signal(1);
  });
  ASSERT_EQ(last, 1);
  Settings settings(file);
  EXPECT_EQ(settings.GetString("Saved"), "yes");
  EXPECT_EQ(settings.GetInt("Number"), 42);
  EXPECT_EQ(settings.GetString("Password"), "s3cret");
  EXPECT_EQ(settings.GetString("Doomed"), "saved, then deleted without save");
  EXPECT_FALSE(settings.HasKey("Counter"));
}

TEST_F(SettingsTest, AKillDuringRepeatedSavesLeavesOneWholeGroup) {
  // The child keeps saving after its 50th signal, so the kill lands at any point of a save.
  const int last = KillAfterSignals(50, [&](const std::function<void(int)>& signal) {
    Settings settings(file);
    for (int i = 1;; ++i) {
      settings.SetInt("Counter", i);
      settings.SetString("Copy", std::to_string(i));
      settings.SetString("Password", "pw" + std::to_string(i));
      if (!settings.Save()) {
        ::_exit(2);
      }
      // Sent only once Save has returned, so number 50 proves that 50 saves are complete.
      signal(i);
    }
  });
  ASSERT_EQ(last, 50);
  Settings settings(file);
  const std::int32_t counter = settings.GetInt("Counter", -1);
  // At least 50, not exactly: the child may finish more saves before the signal reaches it. If the
  // 53rd was the last one committed, the three values must be 53, "53" and "pw53"; a mixture would
  // mean that a save can be split.
  EXPECT_GE(counter, 50);
  EXPECT_EQ(settings.GetString("Copy"), std::to_string(counter));
  EXPECT_EQ(settings.GetString("Password"), "pw" + std::to_string(counter));
}

TEST_F(SettingsTest, PasswordIsEncryptedAtRestAndReadBackAsEntered) {
  const std::string password = "correct horse \xE2\x9C\x93 battery";
  const std::string visible = "visible-marker-value";
  std::string firstBlob;
  {
    Settings settings(file);
    settings.SetString("Password", password);
    settings.SetString("Company", visible);
    ASSERT_TRUE(settings.Save());
    // The write-ahead log still holds the transaction while the store is open.
    EXPECT_TRUE(fs::exists(dir.Path() / "settings.db-wal"));
    EXPECT_FALSE(FilesContaining(dir.Path(), visible).empty()) << "the scan must see plain values";
    EXPECT_TRUE(FilesContaining(dir.Path(), password).empty());
    EXPECT_EQ(settings.GetString("Password"), password);
  }
  // Scanned again after closing, because SQLite then moves the log's content into the database
  // file, so the bytes now lie in another place.
  EXPECT_FALSE(FilesContaining(dir.Path(), visible).empty());
  EXPECT_TRUE(FilesContaining(dir.Path(), password).empty());

  ASSERT_TRUE(fs::exists(keyFile));
  EXPECT_EQ(fs::file_size(keyFile), 32u);
  struct stat info {};
  ASSERT_EQ(::stat(keyFile.c_str(), &info), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner and
  // nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  int type = 0;
  const auto [kind, blob] = RawRow(file, "Password", &type);
  EXPECT_EQ(type, SQLITE_BLOB);
  // Encrypted values carry a kind of their own, which tells them from plain text. This call
  // overwrites type, so the blob check has to come before it.
  EXPECT_NE(kind, RawRow(file, "Company", &type).first);
  EXPECT_GT(blob.size(), password.size());
  firstBlob = blob;

  const std::string key = ReadBytes(keyFile);
  {
    Settings settings(file);
    EXPECT_EQ(settings.GetString("Password"), password);
    // The same password again: the stored bytes must still change, while the key file stays as it
    // was.
    settings.SetString("Password", password);
    ASSERT_TRUE(settings.Save());
  }
  EXPECT_EQ(ReadBytes(keyFile), key) << "the key file is kept once made";
  EXPECT_NE(RawRow(file, "Password", &type).second, firstBlob) << "each write has a fresh nonce";
  Settings settings(file);
  EXPECT_EQ(settings.GetString("Password"), password);
}

// If two processes each made a key and one replaced the other's, a password encrypted with the
// lost key could no longer be read. The folder must end up with two entries, the database and the
// key.
TEST_F(SettingsTest, ProcessesSavingTheirFirstPasswordAtOnceShareOneKey) {
  // Each child waits at the start line, saves its own password (which makes the key file if
  // there is none yet), then checks that a fresh store decrypts whatever password is stored.
  constexpr int CHILDREN = 8;
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < CHILDREN; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(start[1]);
      char go = 0;
      // Blocks until the parent writes, and takes a single byte so that the other children get
      // theirs.
      if (::read(start[0], &go, 1) != 1) {
        ::_exit(4);
      }
      Settings settings(file);
      settings.SetString("Password", "pw" + std::to_string(i));
      if (!settings.Save()) {
        ::_exit(2);
      }
      // Another child may have saved last, so any value starting with "pw" will do; "none" would
      // mean that the stored password could not be read. The exit codes 2, 3 and 4 tell the parent
      // which step failed.
      const std::string stored = Settings(file).GetString("Password", "none");
      ::_exit(stored.rfind("pw", 0) == 0 ? 0 : 3);
    }
    children.push_back(child);
  }
  ::close(start[0]);
  // One byte for each child, sent in one write after all eight have been forked, so that they are
  // released together.
  const std::string go(CHILDREN, 'g');
  ASSERT_EQ(::write(start[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
  ::close(start[1]);
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  LogCapture log;
  EXPECT_EQ(Settings(file).GetString("Password", "none").substr(0, 2), "pw");
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(fs::file_size(keyFile), 32u);
  // No temporary key files are left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

TEST_F(SettingsTest, AnUnusablePasswordGivesTheDefaultWithOneLogLine) {
  struct Case {
    const char* name;
    // Runs after the first store has closed and before the second opens.
    std::function<void(const fs::path& file, const fs::path& keyFile)> damage;
    std::string expected;  // the log line; KEY stands for the key file
  };
  // A wrong key, an altered value and a value that is too short share one message, whereas a
  // missing or unusable key file is named as such. The altered value is cast back to a blob
  // because joining with || yields text, and then its type would be wrong as well.
  const std::vector<Case> cases = {
      {"missing key file", [](const fs::path&, const fs::path& k) { fs::remove(k); },
       "Settings: cannot read \"Password\": key file KEY is missing"},
      {"short key file", [](const fs::path&, const fs::path& k) { WriteBytes(k, "12345"); },
       "Settings: cannot read \"Password\": key file KEY is unusable (it holds 5 bytes, not 32)"},
      {"long key file",
       [](const fs::path&, const fs::path& k) { WriteBytes(k, std::string(40, 'k')); },
       "Settings: cannot read \"Password\": key file KEY is unusable (it holds more than 32 bytes, "
       "not 32)"},
      {"key file is a folder",
       [](const fs::path&, const fs::path& k) {
         // The file has to go first, since a directory cannot be created over it.
         fs::remove(k);
         fs::create_directory(k);
       },
       "Settings: cannot read \"Password\": key file KEY is unusable (Is a directory)"},
      {"another key",
       [](const fs::path&, const fs::path& k) { WriteBytes(k, std::string(32, 'k')); },
       "Settings: cannot read \"Password\": the stored value does not decrypt with key file KEY"},
      {"altered ciphertext",
       [](const fs::path& f, const fs::path&) {
         // The last byte made another one ('x', or 'y' where it was an 'x').
         RawExec(f,
                 "UPDATE settings SET value = CAST(substr(value, 1, length(value) - 1) || "
                 "CASE WHEN hex(substr(value, -1)) = '78' THEN 'y' ELSE 'x' END AS BLOB) "
                 "WHERE key = 'Password'");
       },
       "Settings: cannot read \"Password\": the stored value does not decrypt with key file KEY"},
      {"value too short for a nonce",
       [](const fs::path& f, const fs::path&) {
         // Two bytes, still a blob and still of the encrypted kind, so that only the length is
         // wrong.
         RawExec(f, "UPDATE settings SET value = x'0102' WHERE key = 'Password'");
       },
       "Settings: cannot read \"Password\": the stored value does not decrypt with key file KEY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir caseDir;
    const fs::path caseFile = caseDir.Path() / "settings.db";
    const fs::path caseKey = caseDir.Path() / "settings.key";
    {
      Settings settings(caseFile);
      settings.SetString("Password", "hunter2");
      settings.SetString("User", "alice");
      ASSERT_TRUE(settings.Save());
    }
    c.damage(caseFile, caseKey);
    // Capturing starts after the damage, so the log holds what the second store reports. Two
    // lookups of the password follow, yet one line is expected.
    LogCapture log;
    Settings settings(caseFile);
    EXPECT_EQ(settings.GetString("Password", "demo"), "demo");
    EXPECT_FALSE(settings.HasKey("Password"));
    EXPECT_EQ(settings.GetString("User"), "alice");
    std::string expected = c.expected;
    // The folder differs on each run, so the path is filled in here. Each expected text must
    // contain KEY: without it find returns npos and replace throws.
    expected.replace(expected.find("KEY"), 3, caseKey.string());
    EXPECT_EQ(log.Lines(), std::vector<std::string>{expected});
  }
}

TEST_F(SettingsTest, ANewPasswordMakesANewKeyFileOnlyWhenThereIsNone) {
  {
    Settings settings(file);
    settings.SetString("Password", "first");
    ASSERT_TRUE(settings.Save());
  }
  // Without its key "first" is unreadable, which must not keep a new password from being saved
  // under a new key.
  fs::remove(keyFile);
  {
    Settings settings(file);
    settings.SetString("Password", "second");
    ASSERT_TRUE(settings.Save());
  }
  EXPECT_EQ(Settings(file).GetString("Password"), "second");

  // An unusable key file is never replaced: the password is not saved (and the one stored
  // before goes, so the login asks again), every other value is, and later saves work.
  WriteBytes(keyFile, "12345");
  Settings settings(file);
  settings.SetString("Password", "third");
  settings.SetString("Other", "saved");
  {
    LogCapture log;
    // Save reports success although the password was left out, so the log line is the only sign of
    // it.
    EXPECT_TRUE(settings.Save());
    EXPECT_EQ(log.Lines(), std::vector<std::string>{
                               "Settings: \"Password\" not saved: key file " + keyFile.string() +
                               " is unusable (it holds 5 bytes, not 32); it is asked for again "
                               "at the next start"});
  }
  EXPECT_EQ(ReadBytes(keyFile), "12345");
  EXPECT_EQ(settings.GetString("Password"), "third");  // this run keeps it
  {
    Settings reopened(file);
    EXPECT_EQ(reopened.GetString("Other"), "saved");
    EXPECT_FALSE(reopened.HasKey("Password"));
  }
  settings.SetInt("Later", 7);
  {
    LogCapture log;
    // The refused password must not be reported a second time when an unrelated value is saved.
    EXPECT_TRUE(settings.Save());
    EXPECT_TRUE(log.Lines().empty());
  }
  EXPECT_EQ(Settings(file).GetInt("Later", 0), 7);
}

TEST_F(SettingsTest, ADamagedDatabaseIsMovedAsideAndAFreshStoreIsUsed) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& file)> make;
    std::string reason;  // empty: any text sqlite gives
  };
  // 400 values of 100 characters make at least 40,000 bytes, well above the largest cut of 20,000.
  auto realDatabase = [](const fs::path& f) {
    Settings settings(f);
    for (int i = 0; i < 400; ++i) {
      settings.SetString("Key" + std::to_string(i),
                         std::string(100, static_cast<char>('a' + i % 26)));
    }
    ASSERT_TRUE(settings.Save());
  };
  // Returns a function that builds the full database and then cuts it to keep bytes.
  auto truncated = [realDatabase](std::uintmax_t keep) {
    return [realDatabase, keep](const fs::path& f) {
      realDatabase(f);
      // With a log still beside it, pages cut from the database could be recovered from there, and
      // the case would not test a damaged file.
      ASSERT_FALSE(fs::exists(f.string() + "-wal"));
      // resize_file would lengthen a shorter file with zeros, which is not a truncation.
      ASSERT_GT(fs::file_size(f), keep);
      fs::resize_file(f, keep);
    };
  };
  // The cuts follow SQLite's layout: 60 lies inside the 100-byte header, 200 just behind it, 4096
  // is one page of the default size, and 20000 is four pages and 3616 bytes of a fifth.
  const std::vector<Case> cases = {
      {"garbage bytes",
       [](const fs::path& f) {
         std::string bytes;
         for (int i = 0; i < 5000; ++i) {
           // A fixed pattern, the same on each run: i = 0 gives 13 and i = 1 gives 7932 % 251 =
           // 151.
           bytes += static_cast<char>((i * 7919 + 13) % 251);
         }
         WriteBytes(f, bytes);
       },
       "file is not a database"},
      {"a few bytes of text", [](const fs::path& f) { WriteBytes(f, "key=value\n"); },
       "the file is too short to be a database"},
      {"truncated inside the header", truncated(60), "database disk image is malformed"},
      {"truncated after the header", truncated(200), "database disk image is malformed"},
      {"truncated after the first page", truncated(4096), ""},
      {"truncated in the middle", truncated(20000), ""},
      {"settings table with other columns",
       [](const fs::path& f) { RawExec(f, "CREATE TABLE settings (name TEXT, data TEXT)"); },
       "the settings table has the wrong columns"},
      {"settings is a view",
       [](const fs::path& f) {
         // The view offers the expected column names, so being a view and not a table is its only
         // flaw.
         RawExec(f,
                 "CREATE TABLE t (key TEXT PRIMARY KEY, kind INTEGER, value);"
                 "CREATE VIEW settings AS SELECT * FROM t");
       },
       "it holds no settings table"},
      {"another program's database",
       [](const fs::path& f) { RawExec(f, "CREATE TABLE orders (id INTEGER, item TEXT)"); },
       "it holds no settings table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir caseDir;
    const fs::path caseFile = caseDir.Path() / "settings.db";
    c.make(caseFile);
    const std::string original = ReadBytes(caseFile);
    {
      LogCapture log;
      Settings settings(caseFile);
      // Looked up right after construction, since the move happens on opening and not at the first
      // read or save. The expected log line needs the full name, whose ending is not known
      // beforehand.
      const auto moved = MovedAside(caseFile);
      ASSERT_EQ(moved.size(), 1u);
      EXPECT_TRUE(ReadBytes(moved[0]) == original) << "the moved file keeps its bytes";
      const std::string prefix = "Settings: database " + caseFile.string() + " is damaged (";
      const std::string suffix =
          "); moved aside to " + moved[0].string() + ", starting with empty settings";
      const auto lines = log.Lines();
      ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines[0]);
      if (!c.reason.empty()) {
        EXPECT_EQ(lines[0], prefix + c.reason + suffix);
      } else {
        EXPECT_TRUE(lines[0].starts_with(prefix) && lines[0].ends_with(suffix)) << lines[0];
        // Longer than prefix and suffix together means that there is some text between the
        // brackets.
        EXPECT_GT(lines[0].size(), prefix.size() + suffix.size()) << "the reason is given";
      }
      EXPECT_FALSE(settings.HasKey("Key1"));
      settings.SetString("Fresh", "works");
      ASSERT_TRUE(settings.Save());
    }
    LogCapture log;
    Settings settings(caseFile);
    EXPECT_EQ(settings.GetString("Fresh"), "works");
    EXPECT_TRUE(log.Lines().empty());
    // Still one: the fresh database must be accepted on the next opening and not be moved aside as
    // well.
    EXPECT_EQ(MovedAside(caseFile).size(), 1u);
  }
}

TEST_F(SettingsTest, RowsThatCannotBeReadAreSkippedWithALogLine) {
  {
    Settings settings(file);
    settings.SetString("Good", "value");
    ASSERT_TRUE(settings.Save());
  }
  // Each row breaks one rule: 5000000000 exceeds the 32-bit maximum of 2147483647, 7 is not a
  // known kind, and the password is stored as plain text.
  RawExec(file,
          "INSERT INTO settings VALUES ('Huge', 1, 5000000000);"
          "INSERT INTO settings VALUES ('Odd', 7, 'x');"
          "INSERT INTO settings VALUES ('Password', 0, 'plain');");
  LogCapture log;
  Settings settings(file);
  EXPECT_EQ(settings.GetString("Good"), "value");
  EXPECT_FALSE(settings.HasKey("Huge"));
  EXPECT_FALSE(settings.HasKey("Odd"));
  // A plain text password is refused, not returned, even though it could be read.
  EXPECT_EQ(settings.GetString("Password", "demo"), "demo");
  const auto lines = log.Lines();
  const std::vector<std::string> expected = {
      "Settings: ignoring the stored value of \"Huge\" (the number is out of range)",
      "Settings: ignoring the stored value of \"Odd\" (unknown kind or type)",
      "Settings: ignoring the stored value of \"Password\" (it is not stored encrypted)"};
  // Compared without regard to order, as the order in which rows are read is not part of the
  // check; a multiset still notices a line logged twice.
  EXPECT_EQ(std::multiset<std::string>(lines.begin(), lines.end()),
            std::multiset<std::string>(expected.begin(), expected.end()));
  // Single bad rows do not make the database count as damaged.
  EXPECT_TRUE(MovedAside(file).empty());
}

TEST_F(SettingsTest, WithoutAUsableFolderTheStoreWorksInMemory) {
  // A regular file in place of the parent folder makes opening fail whatever rights the user
  // running the test has.
  WriteBytes(dir.Path() / "plainfile", "not a folder");
  const fs::path unreachable = dir.Path() / "plainfile" / "settings.db";
  LogCapture log;
  Settings settings(unreachable);
  EXPECT_EQ(log.Lines(),
            std::vector<std::string>{"Settings: cannot open database " + unreachable.string() +
                                     " (unable to open database file); settings are "
                                     "kept in memory only"});
  settings.SetString("Text", "in memory");
  settings.SetInt("Number", 3);
  EXPECT_EQ(settings.GetString("Text"), "in memory");
  EXPECT_EQ(settings.GetInt("Number"), 3);
  // Drops the line from opening, so that the next comparison sees only what Save logs.
  log.Clear();
  EXPECT_FALSE(settings.Save());
  EXPECT_EQ(log.Lines(),
            std::vector<std::string>{"Settings: not saved, the database " + unreachable.string() +
                                     " is not open; settings are kept in memory only"});
  EXPECT_EQ(settings.GetString("Text"), "in memory");
}

TEST(SettingsInstance, OpensTheStoreInTheDataFolder) {
  testing::TempHome home;
  // Does not exist yet, so the store has to create the folder as well as the database.
  const fs::path folder = home.Path() / "not yet there";
  ::setenv("SPARESCOPE_HOME", folder.c_str(), 1);
  // Drops an instance that an earlier test may have opened elsewhere, so the next Instance call
  // opens one under the folder just set.
  Settings::ResetInstance();
  EXPECT_EQ(Settings::Instance().DatabaseFile(), folder / "settings.db");
  EXPECT_EQ(&Settings::Instance(), &Settings::Instance());
  Settings::Instance().SetString("Server", "http://example.invalid/");
  Settings::Instance().SetInt("Counter", 1);
  ASSERT_TRUE(Settings::Instance().Save());
  // Not saved, so the reset discards it and the reopened store must answer 1.
  Settings::Instance().SetInt("Counter", 2);
  Settings::ResetInstance();
  EXPECT_TRUE(fs::exists(folder / "settings.db"));
  EXPECT_EQ(Settings::Instance().GetString("Server"), "http://example.invalid/");
  EXPECT_EQ(Settings::Instance().GetInt("Counter"), 1);
  // Leaves no instance tied to this test's folder for a later test to pick up.
  Settings::ResetInstance();
}

}  // namespace
}  // namespace sparescope::platform
