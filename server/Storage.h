#pragma once
// The server's database: companies, accounts, the catalogue tree of each company and the
// orders, in SQLite (a file of the data root, the default) or PostgreSQL (SqlDatabase.h), with
// the same statements and the same numbered migrations, applied at the start, one
// transaction each. Every statement binds its values; no text from outside is ever part of
// the SQL. All methods are safe to call from several threads, and several processes, at once.

#include "server/SqlDatabase.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sparescope::server {

struct StoredAccount {
  std::int64_t id = 0;
  std::int64_t companyId = 0;
  std::string company;
  std::string user;
  std::string passwordHash;
  bool isAdmin = false;
};

// One node of a company's catalogue tree. parentId 0 is the company's (implicit) root.
// nodeType is "struct" for a folder, "flat" for a model outside the tree, any other word
// (normally "model") for a model in the tree. folder is the model's folder below
// company/<company>/ ("" for folders).
struct CatalogueNode {
  std::int64_t id = 0;
  std::int64_t companyId = 0;
  std::int64_t parentId = 0;
  std::string nodeType = "model";
  std::string description;
  std::string image;
  std::string folder;
  std::string orderScript;
  std::string orderMail;
  std::string canPurchase = "0";
  std::string requiresMailAddresses = "1";
  std::string version = "1";
  std::string toolkit = "0";
  std::string projectName;
  std::string category;
};

struct OrderItem {
  std::string number;
  std::string description;
  std::string quantity;
  std::string position;
};

struct StoredOrder {
  std::int64_t id = 0;
  std::string created;  // UTC, "YYYY-MM-DD HH:MM:SS"
  std::string action;
  std::string caller;
  std::string requiresMailAddresses;
  std::string modelName;
  std::string company;
  std::string user;
  std::string subject;
  std::string message;
  std::string to;
  std::string cc;
  std::vector<OrderItem> items;
  std::string mailFile;  // below the data root; "" until written
  bool delivered = false;
};

class Storage {
 public:
  // Opens or creates the database file (owner-only permissions) and its tables; nullptr with
  // a log line when that fails.
  static std::unique_ptr<Storage> Open(const std::filesystem::path& file);
  // The database at a location: a postgresql:// URI (with up to `connections` connections),
  // or else a SQLite file; an empty location is the data root's catalogue.db.
  static std::unique_ptr<Storage> OpenLocation(const std::string& location,
                                               const std::filesystem::path& dataRoot,
                                               int connections);
  // Brings the database up to the newest schema version; false with a log line.
  static bool Migrate(SqlDatabase& database);
  // The schema version the migrations bring a database to.
  static int SchemaVersion();
  ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // The company's id, created when missing; 0 on a database failure.
  std::int64_t EnsureCompany(const std::string& name);
  std::optional<std::int64_t> FindCompany(const std::string& name);

  // Adds the account or replaces its hash and flag. False on a database failure.
  bool SetAccount(const std::string& company, const std::string& user,
                  const std::string& passwordHash, bool isAdmin);
  std::optional<StoredAccount> FindAccount(const std::string& company, const std::string& user);

  // The company's nodes, parents before children (creation order).
  std::vector<CatalogueNode> Nodes(std::int64_t companyId);
  std::optional<CatalogueNode> FindNode(std::int64_t id);
  // The model node of the company with this image or folder ("" never matches).
  std::optional<CatalogueNode> FindModelByImage(std::int64_t companyId, const std::string& image);
  std::optional<CatalogueNode> FindModelByFolder(std::int64_t companyId, const std::string& folder);
  std::optional<CatalogueNode> FindModelByDescription(std::int64_t companyId,
                                                      const std::string& description);
  // The folder node named description directly below parentId.
  std::optional<CatalogueNode> FindFolder(std::int64_t companyId, std::int64_t parentId,
                                          const std::string& description);
  // The new node's id; 0 on failure.
  std::int64_t AddNode(const CatalogueNode& node);
  bool UpdateNode(const CatalogueNode& node);
  bool RemoveNode(std::int64_t id);
  // True when some catalogue entry names this order script.
  bool IsOrderScript(const std::string& name);

  // Stores the order with its items in one transaction; its id, 0 on failure.
  std::int64_t AddOrder(const StoredOrder& order);
  bool SetOrderMail(std::int64_t id, const std::string& mailFile, bool delivered);
  std::vector<StoredOrder> Orders();
  // The stored orders whose mail was never written, created before the time (UTC,
  // "YYYY-MM-DD HH:MM:SS").
  std::vector<StoredOrder> OrdersWithoutMail(const std::string& before);

  SqlDatabase& Database() { return *db; }

 private:
  explicit Storage(std::unique_ptr<SqlDatabase> database);
  // One statement on a session of its own.
  std::optional<SqlResult> Run(std::string_view sql, const std::vector<SqlValue>& values);
  std::vector<StoredOrder> SelectOrders(std::string_view sql,
                                        const std::vector<SqlValue>& values = {});

  std::unique_ptr<SqlDatabase> db;
};

}  // namespace sparescope::server
