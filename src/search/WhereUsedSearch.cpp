/*
 * Finds the places where an order number is used, either by building a server request and reading
 * its JSON answer or by walking the model folders on the device. RequestUrl and ParseAnswer are
 * the two ends of the online way; sending the request is left to the caller. SearchOffline hands
 * the info.xml of a model, then those of its nested folders, to SearchDescription, which appends
 * the hits to one shared list. No state is kept between calls.
 */
#include "search/WhereUsedSearch.h"

#include "core/DescriptionProperties.h"
#include "core/GLB.h"
#include "platform/log/Log.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <system_error>
#include <tuple>
#include <utility>

namespace sparescope::search {

namespace fs = std::filesystem;
using core::GLB;
using platform::Log;

namespace {

void SearchDescription(const fs::path& infoXml, const std::string& path, const std::string& folder,
                       const std::string& number, std::vector<WhereUsedPlace>& found) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_file(infoXml.c_str());
  const pugi::xml_node model = doc.child("Model");
  if (!parsed || !model) {
    Log::Warning("Where-used: skipped " + infoXml.string());
    return;
  }
  std::string modelDescription = core::DescriptionAndNumber(model).first;
  // A model without a description of its own is named by its DisplayName instead.
  if (modelDescription.empty()) {
    modelDescription = core::GLB::UnescapeXml(model.attribute("DisplayName").value());
  }
  // Counts every Occurrence, not just the hits: if only the third one carries the number, its
  // index is 2.
  int index = 0;
  for (const pugi::xml_node& occurrence : model.children("Occurrence")) {
    auto [description, own] = core::DescriptionAndNumber(occurrence);
    if (own == number) {
      found.push_back({path, folder, std::move(description), modelDescription, index});
    }
    ++index;
  }
}

}  // namespace

std::string WhereUsedSearch::RequestUrl(const std::string& server, const std::string& company,
                                        const std::string& user, const std::string& password,
                                        const std::string& number) {
  return server + "/Apps/where_used.php?company=" + GLB::EscapeURL(company) +
         "&user=" + GLB::EscapeURL(user) + "&password=" + GLB::EscapeURL(password) +
         "&number=" + GLB::EscapeURL(number);
}

std::optional<std::vector<WhereUsedPlace>> WhereUsedSearch::ParseAnswer(std::string_view answer) {
  // With exceptions switched off, malformed text gives a discarded value instead of throwing.
  const nlohmann::json list = nlohmann::json::parse(answer, nullptr, false);
  if (list.is_discarded() || !list.is_array()) {
    Log::Warning("Where-used: the server's answer is no JSON array");
    return std::nullopt;
  }
  std::vector<WhereUsedPlace> places;
  for (const nlohmann::json& entry : list) {
    // One entry that is no object rejects the whole answer, including places already read.
    if (!entry.is_object()) {
      Log::Warning("Where-used: the server's answer is no list of places");
      return std::nullopt;
    }
    // A missing key or a value of another type reads as empty text; only an empty path drops the
    // entry.
    auto text = [&entry](const char* key) {
      const auto it = entry.find(key);
      return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    WhereUsedPlace place{text("path"), text("folder"), text("element"), text("description"), 0};
    if (const auto it = entry.find("index"); it != entry.end() && it->is_number_integer()) {
      place.index = it->get<int>();
    }
    if (place.path.empty()) {
      continue;
    }
    places.push_back(std::move(place));
  }
  return places;
}

std::vector<WhereUsedPlace> WhereUsedSearch::SearchOffline(const fs::path& root,
                                                           const std::string& company,
                                                           const std::string& number) {
  std::vector<WhereUsedPlace> found;
  // The company must be a single folder name because it is joined into the path below, where "."
  // or ".." would lead to another folder.
  if (number.empty() || company.empty() || company == "." || company == ".." ||
      company.find_first_of("/\\") != std::string::npos) {
    return found;
  }
  const fs::path companyFolder = root / "company" / company;
  std::vector<std::string> models;
  std::error_code ec;
  for (fs::directory_iterator it(companyFolder, ec), end; !ec && it != end; it.increment(ec)) {
    // The type checks get their own error code: an entry that cannot be examined is passed over,
    // while an error in ec ends the loop.
    std::error_code typeEc;
    if (it->is_directory(typeEc) && fs::is_directory(it->path() / "data", typeEc)) {
      models.push_back(it->path().filename().string());
    }
  }
  // Directory iteration has no defined order, so the names are sorted to make the result
  // repeatable.
  std::sort(models.begin(), models.end());
  for (const std::string& model : models) {
    const std::string path = "company/" + company + "/" + model;
    const fs::path data = companyFolder / model / "data";
    SearchDescription(data / "info.xml", path, "", number, found);
    std::vector<std::string> subFolders;
    for (fs::recursive_directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code typeEc;
      if (it->is_directory(typeEc) && !it->is_symlink(typeEc) &&
          fs::is_regular_file(it->path() / "info.xml", typeEc)) {
        // Taken relative to data with forward slashes, so data/000006/info.xml gives "000006/".
        subFolders.push_back(fs::relative(it->path(), data, typeEc).generic_string() + "/");
      }
    }
    ec.clear();
    std::sort(subFolders.begin(), subFolders.end());
    for (const std::string& folder : subFolders) {
      SearchDescription(data / folder / "info.xml", path, folder, number, found);
    }
  }
  return found;
}

}  // namespace sparescope::search
