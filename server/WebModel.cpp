/*
 * Turns a model's files on disk into what the web viewer loads. StructureJson reads the info XML
 * into a JSON description of the model, its elements and documents; CachedGlb converts the model
 * file to GLB, turned by ModelRotation, and reuses the result until a source file is newer. Both
 * work on the top model or on a sub-model, as the paths say. Only the conversion takes a lock, one
 * for each data folder.
 */
#include "server/WebModel.h"

#include "core/GLB.h"
#include "formats/GlbExport.h"
#include "platform/fs/Fs.h"
#include "platform/log/Log.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

namespace sparescope::server {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using platform::Log;

namespace {

// A missing attribute reads as an empty string. The parser has already decoded entities once; this
// second pass is for text that was escaped twice.
std::string Unescaped(const pugi::xml_node& node, const char* name) {
  return core::GLB::UnescapeXml(node.attribute(name).value());
}

// A "Property" into the object: Description, Order Number, Dimension and Weight.
void ReadProperty(const pugi::xml_node& property, Json& into) {
  const std::string name = Unescaped(property, "DisplayName");
  const std::string value = Unescaped(property, "Value");
  const std::string units = property.attribute("Units").value();
  // An empty value keeps the default that Properties set.
  if (name.empty() || value.empty()) {
    return;
  }
  if (name == "Description") {
    into["description"] = value;
  } else if (name == "Order Number") {
    into["orderNumber"] = value;
  } else if (name == "Dimension" || name == "Weight") {
    const std::string key = name == "Dimension" ? "dimension" : "weight";
    into[key] = value;
    // Without Units the default unit stays: a Weight of 12 gives weight "12" and weightUnit "g".
    // The key built here must match the ones in Properties.
    if (!units.empty()) {
      into[key + "Unit"] = units;
    }
  }
}

// The first entry of a name wins and later ones are dropped, whereas in ReadProperty the last one
// wins. An empty value is kept here.
void ReadUserDefined(const pugi::xml_node& udps, Json& into) {
  for (const pugi::xml_node& udp : udps.children("UDP")) {
    const std::string name = Unescaped(udp, "DisplayName");
    if (!name.empty() && !into["userDefined"].contains(name)) {
      into["userDefined"][name] = Unescaped(udp, "Value");
    }
  }
}

// Starts each model and element with the full set of keys, so the JSON has them even when the XML
// lacks the property.
Json Properties() {
  return {{"description", ""},
          {"orderNumber", ""},
          {"dimension", ""},
          {"dimensionUnit", "mm"},
          {"weight", ""},
          {"weightUnit", "g"},
          {"userDefined", Json::object()}};
}

// The error names the file without its folder. load_buffer copies the bytes, so the document
// outlives them.
std::optional<pugi::xml_document> ReadXml(const fs::path& file, std::string& error) {
  auto bytes = platform::Fs::ReadFile(file);
  if (!bytes) {
    error = "cannot read " + file.filename().string();
    return std::nullopt;
  }
  pugi::xml_document document;
  // The parser drops a byte-order mark itself.
  pugi::xml_parse_result parsed = document.load_buffer(bytes->data(), bytes->size());
  if (!parsed) {
    error = file.filename().string() + " is not well-formed XML: " + parsed.description();
    return std::nullopt;
  }
  return document;
}

// Pads to six digits: 7 becomes "000007" and 42 first "0000042", then "000042". Ids are distinct
// up to 999999, as only the last six digits are kept.
std::string ElementId(std::size_t id) {
  std::string text = "00000" + std::to_string(id);
  return text.substr(text.size() - 6);
}

// guard protects just the map and is released on return, so a long conversion in one folder
// doesn't hold up another. Entries are never removed, which keeps the returned reference valid.
// The key is the path's text: two spellings of one folder get two mutexes.
std::mutex& FolderLock(const fs::path& folder) {
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  const std::lock_guard lock(guard);
  auto& entry = locks[folder.string()];
  if (!entry) {
    entry = std::make_unique<std::mutex>();
  }
  return *entry;
}

}  // namespace

fs::path WebModelPaths::DataFolder() const {
  return subModel.empty() ? model / "data" : model / "data" / subModel;
}

// Fails only when the info file can't be read or parsed. Elements keep the order of the XML, on
// which their ids depend.
std::optional<std::string> StructureJson(const WebModelPaths& paths, std::string& error) {
  auto info = ReadXml(paths.InfoFile(), error);
  if (!info) {
    return std::nullopt;
  }
  const pugi::xml_node root = info->document_element();
  Json model = Properties();
  model["name"] = Unescaped(root, "DisplayName");
  model["elements"] = Json::array();
  model["folders"] = Json::array();
  model["documents"] = Json::array();
  for (const pugi::xml_node& child : root.children()) {
    const std::string_view name = child.name();
    if (name == "Property") {
      ReadProperty(child, model);
    } else if (name == "UDPs") {
      ReadUserDefined(child, model);
    } else if (name == "FoldersAndNames" && paths.subModel.empty()) {
      // Taken for the top model only; backslashes become slashes.
      std::string folder = child.attribute("Folder").value();
      std::replace(folder.begin(), folder.end(), '\\', '/');
      const std::string display = Unescaped(child, "DisplayName");
      if (!folder.empty() && !display.empty()) {
        model["folders"].push_back({{"folder", folder}, {"name", display}});
      }
    } else if (name == "Occurrence") {
      // Ids count from 1 but fallback names from 0: the first Occurrence is "000001" and, unnamed,
      // "#0" plus its data type. The id also names the sub-model's folder, so leaving out an
      // Occurrence would shift all later ones.
      const std::size_t index = model["elements"].size();
      Json element = Properties();
      element["id"] = ElementId(index + 1);
      element["dataType"] = Unescaped(child, "DataType");
      element["isBuyPart"] = child.attribute("IsBuyPart").value();
      element["guid"] = child.attribute("GUID").value();
      std::string display = Unescaped(child, "DisplayName");
      if (display.empty()) {
        display = "#" + std::to_string(index) + " " + element["dataType"].get<std::string>();
      }
      element["displayName"] = display;
      for (const pugi::xml_node& part : child.children()) {
        if (std::string_view(part.name()) == "Property") {
          ReadProperty(part, element);
        } else if (std::string_view(part.name()) == "UDPs") {
          ReadUserDefined(part, element);
        }
      }
      // Nested ids form a path: element 2 inside sub-model "000003" gives "000003/000002". It is
      // offered only if that folder holds 000.gz; otherwise subModel is empty.
      const std::string sub =
          (paths.subModel.empty() ? "" : paths.subModel + "/") + element["id"].get<std::string>();
      std::error_code ec;
      element["subModel"] =
          fs::is_regular_file(paths.model / "data" / sub / "000.gz", ec) ? sub : "";
      model["elements"].push_back(std::move(element));
    }
  }
  // The documents belong to the top model and are matched by order number in every
  // sub-model; a missing or damaged description lists none.
  std::string documentsError;
  std::error_code ec;
  if (fs::exists(paths.DocumentsFile(), ec)) {
    if (auto documents = ReadXml(paths.DocumentsFile(), documentsError)) {
      for (const pugi::xpath_node& found : documents->select_nodes("//Document")) {
        std::string file = found.node().attribute("DrawingFile").value();
        const std::string order = found.node().attribute("OrderNumber").value();
        // Repeats until one ending is left: "a.pdf.pdf.pdf" becomes "a.pdf.pdf", then "a.pdf".
        // Each pass removes four characters, so the loop ends.
        for (std::size_t at; (at = file.find(".pdf.pdf")) != std::string::npos;) {
          file.replace(at, 8, ".pdf");
        }
        if (!file.empty() && !order.empty()) {
          model["documents"].push_back({{"file", file}, {"orderNumber", order}});
        }
      }
    } else {
      Log::Warning("Web viewer: " + documentsError);
    }
  }
  return model.dump();
}

// Returns the identity when the file is unreadable or has no RotateTo; a missing angle counts as
// 0.
glm::quat ModelRotation(const fs::path& infoXml) {
  std::string error;
  auto info = ReadXml(infoXml, error);
  if (!info) {
    return glm::quat(1, 0, 0, 0);
  }
  const pugi::xml_node rotate = info->document_element().child("RotateTo");
  if (!rotate) {
    return glm::quat(1, 0, 0, 0);
  }
  const float x = rotate.attribute("X").as_float();
  const float y = rotate.attribute("Y").as_float();
  const float z = rotate.attribute("Z").as_float();
  // Angles are in degrees. Y and Z change places and all signs flip: X 90, Y 0, Z 45 gives ex -90,
  // ey -45, ez 0. The product below applies its rightmost factor first, so the turns go about Z,
  // then X, then Y, and their order matters.
  const float ex = -x;
  const float ey = -z;
  const float ez = -y;
  return glm::angleAxis(glm::radians(ey), glm::vec3(0, 1, 0)) *
         glm::angleAxis(glm::radians(ex), glm::vec3(1, 0, 0)) *
         glm::angleAxis(glm::radians(ez), glm::vec3(0, 0, 1));
}

// On success either returns the cache file and leaves glb alone, or, if the cache can't be
// written, returns the model file and puts the bytes in glb.
std::optional<fs::path> CachedGlb(const WebModelPaths& paths, std::string& glb,
                                  std::string& error) {
  const fs::path source = paths.ModelFile();
  const fs::path cache = paths.GlbFile();
  // Held during the conversion, so a second request for the same folder waits and then finds the
  // finished cache.
  const std::lock_guard lock(FolderLock(paths.DataFolder()));
  std::error_code ec;
  fs::file_time_type made = fs::last_write_time(source, ec);
  if (ec) {
    error = "the model has no model file";
    return std::nullopt;
  }
  std::error_code infoEc;
  const fs::file_time_type infoTime = fs::last_write_time(paths.InfoFile(), infoEc);
  // The info file counts as a source because it holds the rotation; a missing one is ignored.
  if (!infoEc && infoTime > made) {
    made = infoTime;
  }
  std::error_code cacheEc;
  // Equal times count as fresh, since the cache is stamped with exactly this time below.
  if (fs::last_write_time(cache, cacheEc) >= made && !cacheEc) {
    return cache;
  }
  auto gzip = platform::Fs::ReadFile(source);
  if (!gzip) {
    error = "cannot read the model file";
    return std::nullopt;
  }
  formats::GlbSummary summary;
  auto bytes = formats::ModelFileToGlb(*gzip, ModelRotation(paths.InfoFile()), summary, error);
  if (!bytes) {
    return std::nullopt;
  }
  Log::Info("Web viewer: made " + cache.string() + " (" + std::to_string(summary.triangles) +
            " triangles, " + std::to_string(bytes->size()) + " bytes)");
  // Written under another name and then renamed, so a reader never sees a half-written cache. The
  // folder lock keeps other threads off this fixed name.
  const fs::path temporary = cache.string() + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()),
              static_cast<std::streamsize>(bytes->size()));
    // Closing flushes the last bytes, so a full disk may show only now; hence the test comes after
    // it.
    out.close();
    if (out) {
      // Stamped with the source's time, not the present: a source replaced during the conversion
      // is then newer than the cache, and the next call converts again.
      fs::last_write_time(temporary, made, ec);
      if (!ec) {
        fs::rename(temporary, cache, ec);
      }
      if (!ec) {
        return cache;
      }
    }
  }
  // Reached when writing, stamping or renaming failed; the request is still answered from memory.
  fs::remove(temporary, ec);
  Log::Warning("Web viewer: cannot keep " + cache.string() + "; sent without a cache");
  glb.assign(bytes->begin(), bytes->end());
  return source;
}

}  // namespace sparescope::server
