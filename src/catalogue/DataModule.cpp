/*
 * Reads the offline listing and the server's answers into shared static lists, builds the menu
 * tree from those lists and writes the offline listing back. ReadOfflineXML clears the offline
 * lists, lets ParseOfflineXML fill them and adds the previews; ParseJSON replaces the online list.
 * BuildMenuTree shows whatever the lists hold at that moment, so both reads have to come before
 * it. WriteOfflineXML saves allOfflineItems, the unfiltered list, so entries hidden by the project
 * filter survive a rewrite. The administrator setting stored by ParseCredentials is what ParseJSON
 * falls back on when an answer holds no entries.
 */
#include "catalogue/DataModule.h"

#include "catalogue/OfflinePaths.h"
#include "core/SettingsKeys.h"
#include "platform/fs/Fs.h"
#include "platform/image/Image.h"
#include "platform/log/Log.h"
#include "platform/settings/Settings.h"
#include "platform/ui/UiTexture.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace sparescope::catalogue {

namespace fs = std::filesystem;
using core::GLB;
using platform::Log;

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// The sizes are compared first because std::equal gets no end for b and would read past a shorter
// one.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Bytes above 127 are negative where char is signed, and tolower is undefined for
           // those, hence the cast.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

int FindByPath(const std::vector<ModelEntry>& entries, const std::string& path) {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (EqualsIgnoreCase(Text(entries[i].path), path)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The attribute's value unescaped once more after the reader's own decoding.
std::optional<std::string> Attribute(const pugi::xml_node& node, const char* name) {
  pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) {
    return std::nullopt;
  }
  return GLB::UnescapeXml(attribute.value());
}

// Accepts a whole decimal integer only: "-1" gives -1, while "12a" fails because the reading stops
// before the end, and a number beyond 32 bits fails through ec. BuildMenuTree skips an entry for
// which this gives none.
std::optional<std::int32_t> ParseId(const std::optional<std::string>& text) {
  if (!text || text->empty()) {
    return std::nullopt;
  }
  std::int32_t value = 0;
  const char* end = text->data() + text->size();
  auto [ptr, ec] = std::from_chars(text->data(), end, value);
  if (ec != std::errc() || ptr != end) {
    return std::nullopt;
  }
  return value;
}

// The quotes are added last, after escaping and trimming, so they stay the attribute's delimiters.
std::string ValueForm(const std::optional<std::string>& value) {
  return "\"" + Trim(GLB::EscapeXml(Text(value))) + "\"";
}

// A null texture means the file could not be read as an image; ReadOfflineXML turns that into a
// failure.
Texture LoadPreview(const fs::path& file) {
  auto image = platform::ReadImage(file);
  if (!image) {
    return nullptr;
  }
  return platform::UiTexture::FromRgba(image->width, image->height, std::move(image->pixels));
}

}  // namespace

// The stored IsAdminAccount setting is not touched, so ParseJSON on an empty answer can still read
// what an earlier test wrote.
void DataModule::ResetForTests() {
  offlinePath.clear();
  onlinePath.clear();
  offlineXML.clear();
  allOfflineItems.clear();
  offlineItems.clear();
  onlineItems.clear();
  isOnline = false;
  isOffline = false;
  isAdmin = false;
  menuTree.reset();
  loginData = core::LoginData{};
  credentials.reset();
}

Outcome DataModule::ReadOfflineXML(const fs::path& fileName) {
  offlineXML.clear();
  allOfflineItems.clear();
  offlineItems.clear();
  auto bytes = platform::Fs::ReadFile(fileName);
  if (!bytes) {
    return Outcome::Fail("Could not read " + fileName.string());
  }
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (text.substr(0, BOM.size()) == BOM) {
    text.remove_prefix(BOM.size());
  }
  offlineXML = std::string(text);
  if (!ParseOfflineXML(offlineXML)) {
    return Outcome::Fail("Could not read the offline catalogue " + fileName.string());
  }
  // Only the shown entries get a texture. Their copies in allOfflineItems were made during parsing
  // and stay without one.
  for (ModelEntry& entry : offlineItems) {
    if (Text(entry.image).empty()) {
      continue;  // listed without a preview
    }
    auto file = ConfinedPath(offlinePath, Text(entry.image), "preview image");
    if (!file) {
      continue;
    }
    // Checked apart from decoding, so the message tells a missing file from an unreadable one.
    if (!fs::exists(*file)) {
      return Outcome::Fail("Could not find file \"" + file->string() + "\"");
    }
    entry.tex = LoadPreview(*file);
    if (!entry.tex) {
      return Outcome::Fail("Could not read the image " + file->string());
    }
  }
  return {};
}

// Appends to both lists without clearing them, which ReadOfflineXML does beforehand; a second call
// on the same text would list each entry twice. Entries read before a faulty one stay in the lists
// when this returns false.
bool DataModule::ParseOfflineXML(const std::string& txt) {
  if (txt.empty()) {
    return false;
  }
  pugi::xml_document doc;
  pugi::xml_parse_result result =
      doc.load_buffer(txt.data(), txt.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result) {
    Log::Warning(std::string("menu.xml: ") + result.description() + " at byte " +
                 std::to_string(result.offset));
    return false;
  }
  pugi::xml_node top = doc.document_element();
  if (!top) {
    Log::Warning("menu.xml: no document element");
    return false;
  }
  // Element names are not checked: each child element of the document element counts as an entry,
  // while comments and text between them are passed over.
  for (pugi::xml_node item = top.first_child(); item; item = item.next_sibling()) {
    if (item.type() != pugi::node_element) {
      continue;
    }
    ModelEntry entry;
    entry.description = Attribute(item, "Name");
    entry.image = Attribute(item, "Image");
    entry.path = Attribute(item, "URL");
    // An attribute that is present but empty passes: Image="" is how a model without a preview is
    // listed, and ReadOfflineXML then loads no image for it.
    if (!entry.description || !entry.image || !entry.path) {
      Log::Warning("menu.xml: an entry without Name, Image or URL");
      return false;
    }
    // Assigns only when the attribute exists, so a missing one leaves the field as ModelEntry
    // initialises it.
    auto optional = [&](const char* name, std::optional<std::string>& field) {
      if (auto value = Attribute(item, name)) {
        field = std::move(value);
      }
    };
    optional("order_script", entry.order_script);
    optional("order_mail", entry.order_mail);
    optional("purchase", entry.canPurchase);
    optional("requiresMailAddresses", entry.requiresMailAddresses);
    optional("Version", entry.version);
    optional("server", entry.server);
    optional("company", entry.company);
    optional("Toolkit", entry.toolkit);
    optional("Projectname", entry.projectName);
    entry.isOnline = false;
    // The copy goes in before the move below, which would otherwise leave an emptied entry for the
    // full list.
    allOfflineItems.push_back(entry);
    if (Text(entry.projectName) == GLB::filter) {
      offlineItems.push_back(std::move(entry));
    }
  }
  return true;
}

bool DataModule::ParseJSON(std::string_view json, bool online) {
  onlineItems.clear();
  // With exceptions switched off, malformed text gives a discarded value; that is no array, so it
  // takes the same branch as an answer of the wrong shape.
  nlohmann::json answer = nlohmann::json::parse(json, nullptr, false);
  if (!answer.is_array()) {
    Log::Warning("The catalogue answer is not a JSON array");
  } else {
    for (const nlohmann::json& object : answer) {
      if (!object.is_object()) {
        Log::Warning("Skipped a catalogue entry that is not a JSON object");
        continue;
      }
      ModelEntry entry;
      entry.FromJSON(object, online);
      onlineItems.push_back(std::move(entry));
    }
  }
  // Reached for a malformed answer, an empty array and an array without objects alike. The
  // administrator flag then comes from the setting ParseCredentials stored at the last confirmed
  // login.
  if (onlineItems.empty()) {
    isAdmin = core::ReadInt(core::keys::IsAdminAccount) == 1;
    Log::Info("No data - read isAdmin from profile");
    return false;
  }
  // One entry marked "1" is enough to make the whole session an administrator's; entries without
  // the field do not count.
  isAdmin = std::any_of(onlineItems.begin(), onlineItems.end(),
                        [](const ModelEntry& entry) { return entry.admin == "1"; });
  return true;
}

// The old credentials are dropped before the answer is looked at, so a refused login cannot leave
// the previous account in place. The stored administrator setting changes only on success.
bool DataModule::ParseCredentials(std::string_view json) {
  credentials.reset();
  nlohmann::json answer = nlohmann::json::parse(json, nullptr, false);
  if (!answer.is_array() || answer.size() != 1 || !answer[0].is_object()) {
    return false;
  }
  Credentials found;
  found.FromJSON(answer[0]);
  credentials = found;
  core::WriteInt(core::keys::IsAdminAccount, found.isAdmin ? 1 : 0);
  platform::Settings::Instance().Save();
  return true;
}

int DataModule::FindAllOffline(const std::string& path) {
  return FindByPath(allOfflineItems, path);
}

int DataModule::FindOnline(const std::string& path) {
  return FindByPath(onlineItems, path);
}

// Needs BuildMenuTree to have made the tree; without one the entry is only logged and the lists
// are not changed.
void DataModule::AddLocalEntry(const ModelEntry& entry) {
  if (!menuTree) {
    Log::Warning("AddLocalEntry: no menu tree");
    return;
  }
  menuTree->CreateNode(menuTree->local, Text(entry.description), -1, MenuNodeType::data, entry.tex,
                       "<offline>", false, entry);
}

void DataModule::BuildMenuTree(const Texture& folderTexture) {
  menuTree = std::make_unique<MenuTree>(folderTexture);
  MenuTree& tree = *menuTree;
  for (const ModelEntry& entry : offlineItems) {
    AddLocalEntry(entry);
  }
  // Without online entries the tree ends here, with the local part complete and the cloud part
  // empty.
  if (onlineItems.empty()) {
    return;
  }
  auto skip = [](const ModelEntry& entry) {
    Log::Warning("Skipped an online entry without integer node_id and parent_id: " +
                 Text(entry.description));
  };
  for (const ModelEntry& entry : onlineItems) {
    if (entry.node_type == "flat") {
      continue;
    }
    auto nodeId = ParseId(entry.node_id);
    auto parentId = ParseId(entry.parent_id);
    // The largest 32-bit value is refused because both ids are raised by one below, which would
    // overflow.
    if (!nodeId || !parentId || *nodeId == INT32_MAX || *parentId == INT32_MAX) {
      skip(entry);
      continue;
    }
    // Tree ids are the server's ids plus one: node_id 1 becomes 2. A node_id of 0 or less gives an
    // id below 2 and is passed over without a log line.
    const int id = *nodeId + 1;
    if (id < 2) {
      continue;
    }
    const bool folder = entry.node_type == "struct";
    // The parent is searched among the nodes created so far, so an entry can only find a parent
    // that stands earlier in the answer.
    MenuNode* parent = MenuTree::NodeById(tree.cloud, *parentId + 1);
    tree.CreateNode(parent, Text(entry.description), id,
                    folder ? MenuNodeType::structure : MenuNodeType::data,
                    folder ? folderTexture : entry.tex, Text(entry.image), true, entry);
  }
  // Flat entries join a tree that already has nodes only when both their ids are -1; flat ones
  // with other integer ids are left out here.
  if (!tree.cloud->items.empty()) {
    const int n = static_cast<int>(tree.cloud->items.size());
    for (const ModelEntry& entry : onlineItems) {
      if (entry.node_type != "flat") {
        continue;
      }
      auto nodeId = ParseId(entry.node_id);
      auto parentId = ParseId(entry.parent_id);
      if (!nodeId || !parentId) {
        skip(entry);
        continue;
      }
      if (*nodeId == -1 && *parentId == -1) {
        tree.CreateNode(tree.cloud, Text(entry.description), n, MenuNodeType::data, entry.tex,
                        Text(entry.image), true, entry);
      }
    }
  }
  // Runs only if the first pass placed nothing in the cloud, so it never follows the flat pass
  // above. The ids are not read: an answer of three flat entries without ids is listed here as
  // three models.
  if (tree.cloud->items.empty()) {
    for (const ModelEntry& entry : onlineItems) {
      if (entry.node_type == "flat") {
        tree.CreateNode(tree.cloud, Text(entry.description), -1, MenuNodeType::data, entry.tex,
                        Text(entry.image), true, entry);
      }
    }
  }
}

std::string DataModule::OfflineXMLText(const std::vector<ModelEntry>& entries) {
  std::string text(BOM);
  text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  text += "<Overview Default=\"0\">\n";
  for (const ModelEntry& entry : entries) {
    // These attributes are written even when empty. Name, Image and URL have to be there, since
    // ParseOfflineXML rejects the whole file over one entry that lacks any of them.
    text += "\t<Item Name=" + ValueForm(entry.description) + " Image=" + ValueForm(entry.image) +
            " URL=" + ValueForm(entry.path) + " order_script=" + ValueForm(entry.order_script) +
            " order_mail=" + ValueForm(entry.order_mail) +
            " requiresMailAddresses=" + ValueForm(entry.requiresMailAddresses) +
            " company=" + ValueForm(entry.company) + " purchase=" + ValueForm(entry.canPurchase) +
            " Version=" + ValueForm(entry.version);
    // Toolkit and Projectname are written only when they carry something, so reading the file back
    // leaves the fields of other entries at their defaults.
    if (entry.toolkit == "1") {
      text += " Toolkit=\"1\"";
    }
    if (!Text(entry.projectName).empty()) {
      text += " Projectname=" + ValueForm(entry.projectName);
    }
    text += " server=" + ValueForm(entry.server) + "/>\n";
  }
  text += "</Overview>\n";
  return text;
}

bool DataModule::WriteOfflineXML(const fs::path& fileName) {
  const std::string text = OfflineXMLText(allOfflineItems);
  try {
    platform::Fs::WriteAllBytes(
        fileName, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // Updated only after the write succeeded, and without the three bytes of the mark, which is
    // the form ReadOfflineXML keeps. After a failure it still holds the earlier text although
    // allOfflineItems has moved on.
    offlineXML = text.substr(BOM.size());
    return true;
  } catch (const std::exception& e) {
    Log::Error(std::string("Cannot write menu.xml: ") + e.what());
    return false;
  }
}

}  // namespace sparescope::catalogue
