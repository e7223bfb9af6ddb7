#pragma once
// Where each order number of a company's published models occurs: in which model, in which of
// its sub-models, as which element. Kept in its own SQLite file beside the catalogue database,
// updated when a model is published or removed (also by another process, such as --publish),
// so a lookup is one indexed query and never reads a model's files. Every statement binds its
// values. All methods are safe to call from several threads at once.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace sparescope::server {

// One occurrence of an order number.
struct WhereUsedEntry {
  std::string path;         // the model as the application names it: "company/<c>/<folder>"
  std::string folder;       // the sub-model's folder below the model's data folder, "" for the
                            // model itself, else like "000006/" or "000006/000002/"
  std::string element;      // the element's description
  std::string description;  // the (sub-)model's description
  int index = 0;            // the element's 0-based place in its description
};

class WhereUsedIndex {
 public:
  // Opens or creates the index file (owner-only); nullptr with a log line when that fails.
  // created is set when the file held no index yet (so the caller can fill it).
  static std::unique_ptr<WhereUsedIndex> Open(const std::filesystem::path& file, bool* created);
  ~WhereUsedIndex();
  WhereUsedIndex(const WhereUsedIndex&) = delete;
  WhereUsedIndex& operator=(const WhereUsedIndex&) = delete;

  // The entries of one published model folder (modelDir holds data/info.xml and the
  // sub-model folders), read from its structure descriptions; path is the model's path. A
  // description that is not well-formed is skipped with a log line.
  static std::vector<WhereUsedEntry> ReadModel(const std::filesystem::path& modelDir,
                                               const std::string& path);

  // Replaces the model's rows with those read from modelDir. False on a database failure.
  bool IndexModel(const std::string& company, const std::string& folder,
                  const std::filesystem::path& modelDir);
  bool RemoveModel(const std::string& company, const std::string& folder);
  // Every occurrence of number (compared exactly) in the company's models, by model path,
  // then sub-model folder, then place.
  std::vector<WhereUsedEntry> Find(const std::string& company, const std::string& number);

 private:
  explicit WhereUsedIndex(sqlite3* db);

  sqlite3* db;
  std::mutex mutex;
};

}  // namespace sparescope::server
