#pragma once
// Where an order number occurs in the company's catalogue: other machines and their
// sub-models. Online the catalogue server answers it from its index ("/Apps/where_used.php");
// offline the models on the device are read, by the same rules, so both give the same places
// in the same order.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::search {

struct WhereUsedPlace {
  std::string path;         // the model, "company/<c>/<folder>"
  std::string folder;       // its sub-model below the data folder ("000006/"), "" for itself
  std::string element;      // the element's description
  std::string description;  // the (sub-)model's description
  int index = 0;            // the element's 0-based place in that description
};

class WhereUsedSearch {
 public:
  // The request for server (no trailing "/"), with every value escaped.
  static std::string RequestUrl(const std::string& server, const std::string& company,
                                const std::string& user, const std::string& password,
                                const std::string& number);
  // The server's answer as places; std::nullopt (logged) for an answer that is no JSON array
  // of such objects. Entries without a path are skipped.
  static std::optional<std::vector<WhereUsedPlace>> ParseAnswer(std::string_view answer);
  // The places in the models stored below root/company/<company>/ (each with a data folder),
  // by model path, then sub-model folder, then place. A description that is not well-formed
  // is skipped with a log line; a company name with a path separator finds nothing.
  static std::vector<WhereUsedPlace> SearchOffline(const std::filesystem::path& root,
                                                   const std::string& company,
                                                   const std::string& number);
};

}  // namespace sparescope::search
