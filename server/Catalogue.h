#pragma once
// The catalogue of each company: publishing model folders into the data root, the catalogue
// answer for a login, and removing models. Model files live below
// <data root>/company/<company>/<model folder>/ and are served as they are.

#include "server/PathGuard.h"
#include "server/Storage.h"
#include "server/WhereUsedIndex.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::server {

struct PublishOptions {
  std::filesystem::path modelDir;  // a model folder: data/info.xml, data/000.gz, ...
  std::string company;
  // Catalogue folders to place the model in, "/"-separated ("Pumps/Gear pumps"); created
  // when missing. Empty: the model is a "flat" entry directly in the catalogue.
  std::string folder;
  // Overrides of what the model folder cannot say; each keeps its default when unset.
  std::optional<std::string> description;  // default: info.xml, else the folder name
  std::optional<std::string> image;        // a file in the model folder; default: a preview found
  std::optional<std::string> orderScript;
  std::optional<std::string> orderMail;
  std::optional<std::string> version;
};

struct PublishResult {
  bool ok = false;
  std::string message;  // what went wrong, or what was published
  std::int64_t nodeId = 0;
};

enum class RemoveResult { Removed, NotFound, Failed };

class Catalogue {
 public:
  // The data root must exist; its "company" folder is created. The where-used index is
  // opened beside the database (where_used.db) and, when it is new, filled from the models
  // already published.
  Catalogue(Storage& storage, const std::filesystem::path& dataRoot);
  ~Catalogue();

  // Copies the model folder (symlinks are skipped) to company/<company>/<folder name>/,
  // replacing an earlier copy, and adds or updates its catalogue node. The preview image is
  // published as "<folder name>.<ext>" so that the image name, which also names the model in
  // removal requests, is unique in the company. Nothing is changed when the options are bad.
  PublishResult Publish(const PublishOptions& options);

  // The catalogue answer for a valid login: a JSON array with one object per node, parents
  // before children, with every key of a catalogue entry as text.
  std::string EntriesJson(const StoredAccount& account, const std::string& server);

  // Removes the company's model whose image is image: its node and its folder.
  RemoveResult RemoveModel(const StoredAccount& account, const std::string& image);

  // Where the order number occurs in the account's company's models; empty without an index.
  std::vector<WhereUsedEntry> WhereUsed(const StoredAccount& account, const std::string& number);

  // The guard over <data root>/company, for serving and searching files.
  const PathGuard& Files() const { return files; }

  // "company/<company>/<folder>": the entry's path as the application uses it.
  static std::string ModelPath(std::string_view company, std::string_view folder);
  // A script file name usable in "/Apps/<name>": letters, digits, ".", "_", "-", not starting
  // with "." and not one of the fixed scripts.
  static bool IsOrderScriptName(std::string_view name);
  // The model's name from info.xml: its "Description" property, else the root's
  // "DisplayName" (both unescaped once more, as the application reads them); "" when neither.
  static std::string ReadModelName(const std::filesystem::path& infoXml);

 private:
  static PathGuard MakeGuard(const std::filesystem::path& dataRoot);

  void IndexPublishedModels();

  Storage& storage;
  std::filesystem::path companyRoot;
  PathGuard files;
  std::unique_ptr<WhereUsedIndex> whereUsed;  // null when its file cannot be opened
};

}  // namespace sparescope::server
