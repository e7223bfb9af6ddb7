/*
 * Keeps the companies, accounts, catalogue nodes and orders in one SQLite connection that the
 * threads share under one mutex. Open prepares the file, the connection and the tables before a
 * caller gets the object. The query methods then take the mutex, prepare a statement, bind its
 * values in placeholder order and copy the rows out by column index, so nothing returned points
 * into the database. Execute takes no lock itself, which lets AddOrder run its transaction
 * commands while holding the mutex.
 */
#include "server/Storage.h"

#include "platform/log/Log.h"
#include "platform/settings/SqliteStatement.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <string_view>
#include <system_error>

namespace sparescope::server {

using platform::Log;
using platform::SqliteStatement;

namespace {

// Runs at each Open, so it must stay repeatable. IF NOT EXISTS leaves a table that is already
// there as it is: a column added here doesn't reach an existing file. The two indexes skip empty
// strings, so many nodes of a company may have no image or folder, while a non-empty one is unique
// within the company. parent_id has no foreign key because 0, the root, is no row. Orders hold
// company and user as plain text, independent of the accounts table.
const char* const SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS companies (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE
);
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  user TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  is_admin INTEGER NOT NULL DEFAULT 0,
  UNIQUE (company_id, user)
);
CREATE TABLE IF NOT EXISTS nodes (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  parent_id INTEGER NOT NULL DEFAULT 0,
  node_type TEXT NOT NULL,
  description TEXT NOT NULL,
  image TEXT NOT NULL DEFAULT '',
  folder TEXT NOT NULL DEFAULT '',
  order_script TEXT NOT NULL DEFAULT '',
  order_mail TEXT NOT NULL DEFAULT '',
  can_purchase TEXT NOT NULL DEFAULT '0',
  requires_mail_addresses TEXT NOT NULL DEFAULT '1',
  version TEXT NOT NULL DEFAULT '1',
  toolkit TEXT NOT NULL DEFAULT '0',
  project_name TEXT NOT NULL DEFAULT '',
  category TEXT NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX IF NOT EXISTS nodes_image ON nodes(company_id, image) WHERE image <> '';
CREATE UNIQUE INDEX IF NOT EXISTS nodes_folder ON nodes(company_id, folder) WHERE folder <> '';
CREATE TABLE IF NOT EXISTS orders (
  id INTEGER PRIMARY KEY,
  created TEXT NOT NULL DEFAULT (datetime('now')),
  action TEXT NOT NULL,
  caller TEXT NOT NULL,
  requires_mail_addresses TEXT NOT NULL,
  model_name TEXT NOT NULL,
  company TEXT NOT NULL,
  user TEXT NOT NULL,
  subject TEXT NOT NULL,
  message TEXT NOT NULL,
  mail_to TEXT NOT NULL,
  mail_cc TEXT NOT NULL,
  mail_file TEXT NOT NULL DEFAULT '',
  delivered INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS order_items (
  order_id INTEGER NOT NULL REFERENCES orders(id),
  line INTEGER NOT NULL,
  number TEXT NOT NULL,
  description TEXT NOT NULL,
  quantity TEXT NOT NULL,
  position TEXT NOT NULL,
  PRIMARY KEY (order_id, line)
);
)sql";

// The name the statements' failures are logged under.
constexpr std::string_view LOG_NAME = "Database";

// The order here is the order ReadNode reads in: id is column 0, category column 14. A column
// added in the middle shifts the indexes after it.
const char* const NODE_COLUMNS =
    "id, company_id, parent_id, node_type, description, image, folder, order_script, "
    "order_mail, can_purchase, requires_mail_addresses, version, toolkit, project_name, category";

// Needs a statement whose SELECT list is NODE_COLUMNS and which stands on a row, that is, after a
// Step that returned true.
CatalogueNode ReadNode(const SqliteStatement& s) {
  CatalogueNode n;
  n.id = s.ColumnInt(0);
  n.companyId = s.ColumnInt(1);
  n.parentId = s.ColumnInt(2);
  n.nodeType = s.ColumnText(3);
  n.description = s.ColumnText(4);
  n.image = s.ColumnText(5);
  n.folder = s.ColumnText(6);
  n.orderScript = s.ColumnText(7);
  n.orderMail = s.ColumnText(8);
  n.canPurchase = s.ColumnText(9);
  n.requiresMailAddresses = s.ColumnText(10);
  n.version = s.ColumnText(11);
  n.toolkit = s.ColumnText(12);
  n.projectName = s.ColumnText(13);
  n.category = s.ColumnText(14);
  return n;
}

// Binds fourteen values in the order that both the INSERT of AddNode and the UPDATE of UpdateNode
// list their columns. The id is left out: AddNode lets SQLite choose it, and UpdateNode binds it
// afterwards as the fifteenth value.
void BindNodeFields(SqliteStatement& s, const CatalogueNode& n) {
  s.Bind(n.companyId)
      .Bind(n.parentId)
      .Bind(n.nodeType)
      .Bind(n.description)
      .Bind(n.image)
      .Bind(n.folder)
      .Bind(n.orderScript)
      .Bind(n.orderMail)
      .Bind(n.canPurchase)
      .Bind(n.requiresMailAddresses)
      .Bind(n.version)
      .Bind(n.toolkit)
      .Bind(n.projectName)
      .Bind(n.category);
}

}  // namespace

// Errors from making the folder or the file beforehand are not reported on the spot; if the file
// can't be used, sqlite3_open_v2 fails and that is logged.
std::unique_ptr<Storage> Storage::Open(const std::filesystem::path& file) {
  std::error_code ec;
  if (file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path(), ec);
  }
  // Made owner-only before SQLite writes a byte; its journal files take the same mode.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Closed before SQLite opens the file: on POSIX systems, closing any descriptor of a file drops
  // the locks the process holds on it, SQLite's included.
  if (fd >= 0) {
    ::close(fd);
  }
  sqlite3* db = nullptr;
  int rc =
      sqlite3_open_v2(file.string().c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // SQLite usually hands out a handle even when opening fails; it carries the message and must
  // still be closed. It is null only when memory ran out, and closing null does nothing.
  if (rc != SQLITE_OK) {
    Log::Error("Database: cannot open " + file.string() + ": " +
               (db ? sqlite3_errmsg(db) : "out of memory"));
    sqlite3_close(db);
    return nullptr;
  }
  // The mode given to open counts only for a file it creates, so a file that existed with wider
  // permissions is narrowed here. A failure is ignored.
  std::filesystem::permissions(
      file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
      std::filesystem::perm_options::replace, ec);
  // A statement that finds the database locked by another connection retries for up to 5000 ms
  // before it fails as busy.
  sqlite3_busy_timeout(db, 5000);
  // From here the Storage owns the handle, so the failure return below closes it too.
  std::unique_ptr<Storage> storage(new Storage(db));
  // WAL mode is stored in the file, but foreign_keys belongs to the connection and has to be
  // switched on at each open; without it the REFERENCES clauses are not enforced. No lock is
  // needed, as no other thread has the object yet.
  if (!storage->Execute("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;") ||
      !storage->Execute(SCHEMA)) {
    Log::Error("Database: cannot create the tables in " + file.string());
    return nullptr;
  }
  return storage;
}

// Takes over the open handle; the destructor closes it.
Storage::Storage(sqlite3* database) : db(database) {}

// No other method may still be running: sqlite3_close refuses a connection that has unfinished
// statements.
Storage::~Storage() {
  sqlite3_close(db);
}

// Runs one or more statements separated by semicolons and stops at the first that fails. The
// caller holds the mutex, except in Open. Locking it here would deadlock AddOrder, since
// std::mutex can't be locked twice by one thread. The error text is allocated by SQLite and so
// goes back through sqlite3_free.
bool Storage::Execute(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    Log::Error(std::string("Database: ") + (error ? error : "unknown error"));
    sqlite3_free(error);
    return false;
  }
  return true;
}

// The insert does nothing when the name exists, and then sqlite3_last_insert_rowid would not give
// this company's id. The SELECT therefore fetches it in both cases.
std::int64_t Storage::EnsureCompany(const std::string& name) {
  std::lock_guard lock(mutex);
  SqliteStatement insert(db, "INSERT OR IGNORE INTO companies(name) VALUES (?)", LOG_NAME);
  insert.Bind(name);
  if (!insert.Run()) {
    return 0;
  }
  SqliteStatement select(db, "SELECT id FROM companies WHERE name = ?", LOG_NAME);
  select.Bind(name);
  return select.Step() ? select.ColumnInt(0) : 0;
}

// Only looks, where EnsureCompany would create the row.
std::optional<std::int64_t> Storage::FindCompany(const std::string& name) {
  std::lock_guard lock(mutex);
  SqliteStatement s(db, "SELECT id FROM companies WHERE name = ?", LOG_NAME);
  s.Bind(name);
  if (s.Step()) {
    return s.ColumnInt(0);
  }
  return std::nullopt;
}

// EnsureCompany locks the mutex itself, so it must be called before the lock below is taken; the
// other order would deadlock. The two steps are not one transaction: if the account write fails, a
// newly made company stays.
bool Storage::SetAccount(const std::string& company, const std::string& user,
                         const std::string& passwordHash, bool isAdmin) {
  std::int64_t companyId = EnsureCompany(company);
  if (companyId == 0) {
    return false;
  }
  std::lock_guard lock(mutex);
  // The conflict target is the table's UNIQUE (company_id, user). Updating in place keeps the
  // account's id, which a delete and new insert would not.
  SqliteStatement s(
      db,
      "INSERT INTO accounts(company_id, user, password_hash, is_admin) VALUES (?, ?, ?, ?) "
      "ON CONFLICT(company_id, user) DO UPDATE SET password_hash = excluded.password_hash, "
      "is_admin = excluded.is_admin",
      LOG_NAME);
  s.Bind(companyId).Bind(user).Bind(passwordHash).Bind(std::int64_t{isAdmin ? 1 : 0});
  return s.Run();
}

// Joins by company name, so the caller needs no id. Both names are compared byte for byte, upper
// and lower case being different.
std::optional<StoredAccount> Storage::FindAccount(const std::string& company,
                                                  const std::string& user) {
  std::lock_guard lock(mutex);
  SqliteStatement s(db,
                    "SELECT a.id, a.company_id, c.name, a.user, a.password_hash, a.is_admin "
                    "FROM accounts a JOIN companies c ON c.id = a.company_id "
                    "WHERE c.name = ? AND a.user = ?",
                    LOG_NAME);
  s.Bind(company).Bind(user);
  if (!s.Step()) {
    return std::nullopt;
  }
  StoredAccount a;
  a.id = s.ColumnInt(0);
  a.companyId = s.ColumnInt(1);
  a.company = s.ColumnText(2);
  a.user = s.ColumnText(3);
  a.passwordHash = s.ColumnText(4);
  a.isAdmin = s.ColumnInt(5) != 0;
  return a;
}

// A company without nodes gives an empty vector.
std::vector<CatalogueNode> Storage::Nodes(std::int64_t companyId) {
  std::lock_guard lock(mutex);
  SqliteStatement s(
      db, std::string("SELECT ") + NODE_COLUMNS + " FROM nodes WHERE company_id = ? ORDER BY id",
      LOG_NAME);
  s.Bind(companyId);
  std::vector<CatalogueNode> nodes;
  while (s.Step()) {
    nodes.push_back(ReadNode(s));
  }
  return nodes;
}

// The id alone selects the row, whatever the company; the result's companyId tells whose node it
// is.
std::optional<CatalogueNode> Storage::FindNode(std::int64_t id) {
  std::lock_guard lock(mutex);
  SqliteStatement s(db, std::string("SELECT ") + NODE_COLUMNS + " FROM nodes WHERE id = ?",
                    LOG_NAME);
  s.Bind(id);
  if (s.Step()) {
    return ReadNode(s);
  }
  return std::nullopt;
}

std::optional<CatalogueNode> Storage::FindModelByImage(std::int64_t companyId,
                                                       const std::string& image) {
  // Nodes without an image store '', so an empty search would otherwise return some unrelated
  // model.
  if (image.empty()) {
    return std::nullopt;
  }
  std::lock_guard lock(mutex);
  // No ORDER BY is needed: the index nodes_image allows at most one row for a company and a
  // non-empty image.
  SqliteStatement s(db,
                    std::string("SELECT ") + NODE_COLUMNS +
                        " FROM nodes WHERE company_id = ? AND image = ? AND node_type <> 'struct'",
                    LOG_NAME);
  s.Bind(companyId).Bind(image);
  if (s.Step()) {
    return ReadNode(s);
  }
  return std::nullopt;
}

std::optional<CatalogueNode> Storage::FindModelByFolder(std::int64_t companyId,
                                                        const std::string& folder) {
  // Same reason as in FindModelByImage; here nodes_folder makes the match unique.
  if (folder.empty()) {
    return std::nullopt;
  }
  std::lock_guard lock(mutex);
  SqliteStatement s(db,
                    std::string("SELECT ") + NODE_COLUMNS +
                        " FROM nodes WHERE company_id = ? AND folder = ? AND node_type <> 'struct'",
                    LOG_NAME);
  s.Bind(companyId).Bind(folder);
  if (s.Step()) {
    return ReadNode(s);
  }
  return std::nullopt;
}

// Descriptions may repeat within a company, so ORDER BY id makes the answer stable: the model with
// the lowest id wins.
std::optional<CatalogueNode> Storage::FindModelByDescription(std::int64_t companyId,
                                                             const std::string& description) {
  std::lock_guard lock(mutex);
  SqliteStatement s(db,
                    std::string("SELECT ") + NODE_COLUMNS +
                        " FROM nodes WHERE company_id = ? AND description = ? AND "
                        "node_type <> 'struct' ORDER BY id",
                    LOG_NAME);
  s.Bind(companyId).Bind(description);
  if (s.Step()) {
    return ReadNode(s);
  }
  return std::nullopt;
}

// With parentId 0 it searches the folders at the top of the tree. Of several folders with the same
// name below one parent, the one with the lowest id is returned.
std::optional<CatalogueNode> Storage::FindFolder(std::int64_t companyId, std::int64_t parentId,
                                                 const std::string& description) {
  std::lock_guard lock(mutex);
  SqliteStatement s(db,
                    std::string("SELECT ") + NODE_COLUMNS +
                        " FROM nodes WHERE company_id = ? AND parent_id = ? AND description = ? "
                        "AND node_type = 'struct' ORDER BY id",
                    LOG_NAME);
  s.Bind(companyId).Bind(parentId).Bind(description);
  if (s.Step()) {
    return ReadNode(s);
  }
  return std::nullopt;
}

// Ignores node.id. The new id is read under the same lock as the insert, because another thread's
// insert on this connection would change it. A non-empty image or folder that the company already
// uses breaks a unique index and gives 0.
std::int64_t Storage::AddNode(const CatalogueNode& node) {
  std::lock_guard lock(mutex);
  SqliteStatement s(
      db,
      "INSERT INTO nodes(company_id, parent_id, node_type, description, image, folder, "
      "order_script, order_mail, can_purchase, requires_mail_addresses, version, toolkit, "
      "project_name, category) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      LOG_NAME);
  BindNodeFields(s, node);
  return s.Run() ? sqlite3_last_insert_rowid(db) : 0;
}

// Writes all fields, company and parent included, so the caller must pass a complete node and not
// only the changed fields.
bool Storage::UpdateNode(const CatalogueNode& node) {
  std::lock_guard lock(mutex);
  SqliteStatement s(
      db,
      "UPDATE nodes SET company_id = ?, parent_id = ?, node_type = ?, description = ?, "
      "image = ?, folder = ?, order_script = ?, order_mail = ?, can_purchase = ?, "
      "requires_mail_addresses = ?, version = ?, toolkit = ?, project_name = ?, "
      "category = ? WHERE id = ?",
      LOG_NAME);
  BindNodeFields(s, node);
  s.Bind(node.id);
  // An UPDATE that matches no row still succeeds, so the count is what reveals an unknown id.
  // SQLite counts matched rows, so saving identical values also returns true.
  return s.Run() && sqlite3_changes(db) == 1;
}

// Deletes this row alone. Nodes below it keep their parent_id, which no foreign key ties to a row.
bool Storage::RemoveNode(std::int64_t id) {
  std::lock_guard lock(mutex);
  SqliteStatement s(db, "DELETE FROM nodes WHERE id = ?", LOG_NAME);
  s.Bind(id);
  return s.Run() && sqlite3_changes(db) == 1;
}

// Searches the nodes of all companies; one hit is enough, hence LIMIT 1.
bool Storage::IsOrderScript(const std::string& name) {
  std::lock_guard lock(mutex);
  SqliteStatement s(db, "SELECT 1 FROM nodes WHERE order_script = ? LIMIT 1", LOG_NAME);
  s.Bind(name);
  return s.Step();
}

// Uses the caller's text fields and items only: id and created come from the database, and
// mail_file and delivered start at their defaults until SetOrderMail. IMMEDIATE takes the write
// lock at the start, so waiting for another writer happens here and not halfway through.
std::int64_t Storage::AddOrder(const StoredOrder& order) {
  std::lock_guard lock(mutex);
  if (!Execute("BEGIN IMMEDIATE")) {
    return 0;
  }
  SqliteStatement s(
      db,
      "INSERT INTO orders(action, caller, requires_mail_addresses, model_name, company, "
      "user, subject, message, mail_to, mail_cc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      LOG_NAME);
  s.Bind(order.action)
      .Bind(order.caller)
      .Bind(order.requiresMailAddresses)
      .Bind(order.modelName)
      .Bind(order.company)
      .Bind(order.user)
      .Bind(order.subject)
      .Bind(order.message)
      .Bind(order.to)
      .Bind(order.cc);
  bool ok = s.Run();
  // Read before the items go in, as each of their inserts changes the last row id.
  std::int64_t id = ok ? sqlite3_last_insert_rowid(db) : 0;
  for (size_t i = 0; ok && i < order.items.size(); ++i) {
    const OrderItem& item = order.items[i];
    SqliteStatement line(db,
                         "INSERT INTO order_items(order_id, line, number, description, quantity, "
                         "position) VALUES (?, ?, ?, ?, ?, ?)",
                         LOG_NAME);
    line.Bind(id)
        .Bind(static_cast<std::int64_t>(i))
        .Bind(item.number)
        .Bind(item.description)
        .Bind(item.quantity)
        .Bind(item.position);
    ok = line.Run();
  }
  // Takes back the order row and the items already inserted, so no partial order remains.
  if (!ok) {
    Execute("ROLLBACK");
    return 0;
  }
  // The id counts only once the commit has succeeded.
  return Execute("COMMIT") ? id : 0;
}

// Overwrites both values at each call; an unknown id returns false.
bool Storage::SetOrderMail(std::int64_t id, const std::string& mailFile, bool delivered) {
  std::lock_guard lock(mutex);
  SqliteStatement s(db, "UPDATE orders SET mail_file = ?, delivered = ? WHERE id = ?", LOG_NAME);
  s.Bind(mailFile).Bind(std::int64_t{delivered ? 1 : 0}).Bind(id);
  return s.Run() && sqlite3_changes(db) == 1;
}

// Reads all orders first, then the items of each with a query of its own. The mutex is held across
// both passes, so no other thread can write through this object in between.
std::vector<StoredOrder> Storage::Orders() {
  std::lock_guard lock(mutex);
  std::vector<StoredOrder> orders;
  SqliteStatement s(
      db,
      "SELECT id, created, action, caller, requires_mail_addresses, model_name, company, "
      "user, subject, message, mail_to, mail_cc, mail_file, delivered FROM orders "
      "ORDER BY id",
      LOG_NAME);
  while (s.Step()) {
    StoredOrder o;
    o.id = s.ColumnInt(0);
    o.created = s.ColumnText(1);
    o.action = s.ColumnText(2);
    o.caller = s.ColumnText(3);
    o.requiresMailAddresses = s.ColumnText(4);
    o.modelName = s.ColumnText(5);
    o.company = s.ColumnText(6);
    o.user = s.ColumnText(7);
    o.subject = s.ColumnText(8);
    o.message = s.ColumnText(9);
    o.to = s.ColumnText(10);
    o.cc = s.ColumnText(11);
    o.mailFile = s.ColumnText(12);
    o.delivered = s.ColumnInt(13) != 0;
    orders.push_back(std::move(o));
  }
  for (StoredOrder& o : orders) {
    SqliteStatement items(db,
                          "SELECT number, description, quantity, position FROM order_items "
                          "WHERE order_id = ? ORDER BY line",
                          LOG_NAME);
    items.Bind(o.id);
    while (items.Step()) {
      o.items.push_back(
          {items.ColumnText(0), items.ColumnText(1), items.ColumnText(2), items.ColumnText(3)});
    }
  }
  return orders;
}

}  // namespace sparescope::server
