/*
 * Reads the structure descriptions of published models and keeps one database row for each
 * numbered element, so that a number can be looked up without touching the model files. Open
 * prepares the file and table; IndexModel reads a model folder and swaps its rows in one
 * transaction; Find turns rows back into entries. The one connection is shared, and the mutex
 * keeps the transaction of one thread from mixing with statements of another.
 */
#include "server/WhereUsedIndex.h"

#include "core/DescriptionProperties.h"
#include "core/GLB.h"
#include "platform/log/Log.h"

#include <sqlite3.h>
#include <pugixml.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace sparescope::server {

namespace fs = std::filesystem;
using platform::Log;

namespace {

// Run at each opening, hence IF NOT EXISTS. The first index serves Find, the second the deletion
// of a model's rows. No key forbids duplicates; IndexModel avoids them by deleting first.
constexpr const char* SCHEMA = R"(
CREATE TABLE IF NOT EXISTS where_used (
  company TEXT NOT NULL,
  model TEXT NOT NULL,
  folder TEXT NOT NULL,
  idx INTEGER NOT NULL,
  number TEXT NOT NULL,
  element TEXT NOT NULL,
  description TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS where_used_number ON where_used (company, number);
CREATE INDEX IF NOT EXISTS where_used_model ON where_used (company, model);
)";

// A prepared statement that binds its values in order.
class Statement {
 public:
  // A failed prepare is logged and leaves stmt null. Check Ok() before binding; Step alone copes
  // with null, by returning SQLITE_ERROR.
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
      Log::Error(std::string("Where-used index: ") + sqlite3_errmsg(db));
      stmt = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool Ok() const { return stmt != nullptr; }
  Statement& Bind(const std::string& text) {
    // SQLite counts parameters from 1, hence the increment before use. SQLITE_TRANSIENT makes it
    // copy the text, so the caller's string may go away before Step.
    sqlite3_bind_text(stmt, ++bound, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int value) {
    sqlite3_bind_int(stmt, ++bound, value);
    return *this;
  }
  int Step() { return stmt ? sqlite3_step(stmt) : SQLITE_ERROR; }
  // Needed before a statement is bound again: SQLite refuses new values on a stepped statement,
  // and bound must return to 0 so that the next value is parameter 1.
  void Reset() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    bound = 0;
  }
  std::string Text(int column) const {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    return text ? reinterpret_cast<const char*>(text) : "";
  }
  int Int(int column) const { return sqlite3_column_int(stmt, column); }

 private:
  sqlite3_stmt* stmt = nullptr;
  int bound = 0;
};

bool Execute(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    Log::Error(std::string("Where-used index: ") + (error ? error : "unknown error"));
    // The message was allocated by SQLite and must be released with its own function.
    sqlite3_free(error);
    return false;
  }
  return true;
}

// Adds the entries of one description; its numbers go to numbers, in the same order.
void ReadDescription(const fs::path& infoXml, const std::string& path, const std::string& folder,
                     std::vector<WhereUsedEntry>& entries, std::vector<std::string>& numbers) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_file(infoXml.c_str());
  const pugi::xml_node model = doc.child("Model");
  if (!parsed || !model) {
    Log::Warning("Where-used index: skipped " + infoXml.string() + " (" +
                 (parsed ? "no model" : parsed.description()) + ")");
    return;
  }
  std::string modelDescription = core::DescriptionAndNumber(model).first;
  if (modelDescription.empty()) {
    modelDescription = core::GLB::UnescapeXml(model.attribute("DisplayName").value());
  }
  int index = 0;
  for (const pugi::xml_node& occurrence : model.children("Occurrence")) {
    auto [description, number] = core::DescriptionAndNumber(occurrence);
    if (!number.empty()) {
      // Both lists grow together, so entries[i] always belongs to numbers[i]; IndexModel relies on
      // that.
      entries.push_back({path, folder, std::move(description), modelDescription, index});
      numbers.push_back(std::move(number));
    }
    // Elements without a number are counted too, so the index stays the place in the description:
    // if the second of three has no number, the entries get 0 and 2.
    ++index;
  }
}

// The model's entries with their numbers, the model's own description first, then its
// sub-models in path order.
std::pair<std::vector<WhereUsedEntry>, std::vector<std::string>> ReadWithNumbers(
    const fs::path& modelDir, const std::string& path) {
  std::vector<WhereUsedEntry> entries;
  std::vector<std::string> numbers;
  const fs::path data = modelDir / "data";
  ReadDescription(data / "info.xml", path, "", entries, numbers);
  std::vector<std::string> subFolders;
  std::error_code ec;
  // Symlinks are not followed: a published folder has none, and a link could lead anywhere.
  for (fs::recursive_directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code, because a failed check of one entry must not end the walk, whose loop
    // condition tests ec.
    std::error_code typeEc;
    if (it->is_directory(typeEc) && !it->is_symlink(typeEc) &&
        fs::is_regular_file(it->path() / "info.xml", typeEc)) {
      subFolders.push_back(fs::relative(it->path(), data, typeEc).generic_string() + "/");
    }
  }
  // Directory order is unspecified; sorting puts "000006/" before "000006/000002/" and that before
  // "000007/".
  std::sort(subFolders.begin(), subFolders.end());
  for (const std::string& folder : subFolders) {
    ReadDescription(data / folder / "info.xml", path, folder, entries, numbers);
  }
  return {std::move(entries), std::move(numbers)};
}

}  // namespace

std::unique_ptr<WhereUsedIndex> WhereUsedIndex::Open(const fs::path& file, bool* created) {
  std::error_code ec;
  if (file.has_parent_path()) {
    fs::create_directories(file.parent_path(), ec);
  }
  // Must be asked before the next step, which creates the file.
  const bool existed = fs::exists(file, ec);
  // Creates the file as owner-only before SQLite would create it with its default mode; a file
  // that already exists keeps its mode.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.string().c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    Log::Error("Where-used index: cannot open " + file.string() + ": " +
               (db ? sqlite3_errmsg(db) : "out of memory"));
    // SQLite can hand out a connection even when opening fails, and it must still be closed.
    sqlite3_close(db);
    return nullptr;
  }
  // Another process may hold the write lock; statements wait up to 5 seconds for it before they
  // fail.
  sqlite3_busy_timeout(db, 5000);
  // From here the index owns the connection, so the early return below closes it.
  std::unique_ptr<WhereUsedIndex> index(new WhereUsedIndex(db));
  bool hadTable = false;
  {
    // Asked before SCHEMA creates the table, so an existing file without the table also counts as
    // newly created.
    Statement s(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'where_used'");
    hadTable = s.Step() == SQLITE_ROW;
  }
  if (!Execute(db, "PRAGMA journal_mode=WAL;") || !Execute(db, SCHEMA)) {
    Log::Error("Where-used index: cannot create the table in " + file.string());
    return nullptr;
  }
  if (created) {
    *created = !existed || !hadTable;
  }
  return index;
}

WhereUsedIndex::WhereUsedIndex(sqlite3* database) : db(database) {}

WhereUsedIndex::~WhereUsedIndex() {
  sqlite3_close(db);
}

std::vector<WhereUsedEntry> WhereUsedIndex::ReadModel(const fs::path& modelDir,
                                                      const std::string& path) {
  return ReadWithNumbers(modelDir, path).first;
}

// The descriptions are read before the lock is taken, so slow disk access does not hold up
// lookups. A model without numbered elements ends up with no rows.
bool WhereUsedIndex::IndexModel(const std::string& company, const std::string& folder,
                                const fs::path& modelDir) {
  auto [entries, numbers] = ReadWithNumbers(modelDir, "company/" + company + "/" + folder);
  std::lock_guard lock(mutex);
  // Takes the write lock at once, so waiting for another process happens here and not halfway
  // through the changes.
  if (!Execute(db, "BEGIN IMMEDIATE")) {
    return false;
  }
  bool ok = false;
  {
    Statement remove(db, "DELETE FROM where_used WHERE company = ? AND model = ?");
    Statement insert(db,
                     "INSERT INTO where_used (company, model, folder, idx, number, element, "
                     "description) VALUES (?, ?, ?, ?, ?, ?, ?)");
    ok = remove.Ok() && insert.Ok() && remove.Bind(company).Bind(folder).Step() == SQLITE_DONE;
    for (std::size_t i = 0; ok && i < entries.size(); ++i) {
      const WhereUsedEntry& e = entries[i];
      // The order of binding must follow the column list of the INSERT.
      insert.Bind(company).Bind(folder).Bind(e.folder).Bind(e.index).Bind(numbers[i]);
      ok = insert.Bind(e.element).Bind(e.description).Step() == SQLITE_DONE;
      insert.Reset();
    }
  }
  if (!ok) {
    Log::Error("Where-used index: cannot index company/" + company + "/" + folder + ": " +
               sqlite3_errmsg(db));
    // Brings back the model's former rows, so a failed update does not leave it half indexed.
    Execute(db, "ROLLBACK");
    return false;
  }
  return Execute(db, "COMMIT");
}

// Removing a model that has no rows succeeds as well, since the statement still ends with
// SQLITE_DONE.
bool WhereUsedIndex::RemoveModel(const std::string& company, const std::string& folder) {
  std::lock_guard lock(mutex);
  Statement remove(db, "DELETE FROM where_used WHERE company = ? AND model = ?");
  if (!remove.Ok() || remove.Bind(company).Bind(folder).Step() != SQLITE_DONE) {
    Log::Error("Where-used index: cannot remove company/" + company + "/" + folder);
    return false;
  }
  return true;
}

// An empty answer can also mean that the query could not be prepared, which is only logged. An
// empty number finds nothing, because elements without one are not stored.
std::vector<WhereUsedEntry> WhereUsedIndex::Find(const std::string& company,
                                                 const std::string& number) {
  std::vector<WhereUsedEntry> found;
  std::lock_guard lock(mutex);
  Statement s(db,
              "SELECT model, folder, element, description, idx FROM where_used "
              "WHERE company = ? AND number = ? ORDER BY model, folder, idx");
  if (!s.Ok()) {
    return found;
  }
  s.Bind(company).Bind(number);
  while (s.Step() == SQLITE_ROW) {
    found.push_back(
        {"company/" + company + "/" + s.Text(0), s.Text(1), s.Text(2), s.Text(3), s.Int(4)});
  }
  return found;
}

}  // namespace sparescope::server
