/*
 * Keeps three things in step for each published model: a folder below the company root, a node in
 * storage and the entries of the where-used index. Publish checks its options first, builds a
 * staged copy, then swaps it in and writes the node, and lastly updates the index. RemoveModel
 * goes the other way, from the node through the index to the folder. EntriesJson reads just the
 * stored nodes, so a model shows up there once its node is written. The index is optional: when it
 * could not be opened, publishing, listing and removing still work and WhereUsed finds nothing.
 */
#include "server/Catalogue.h"

#include "platform/log/Log.h"
#include "server/MailWriter.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <vector>

namespace sparescope::server {

namespace fs = std::filesystem;
using platform::Log;

namespace {

// Runs one pass per entity, in table order. As the ampersand goes first, an entity it uncovers is
// still replaced by a later pass: &amp;lt; becomes &lt; and then <.
std::string UnescapeXml(std::string text) {
  static const std::pair<std::string_view, std::string_view> REPLACEMENTS[] = {
      {"&amp;", "&"}, {"&quot;", "\""}, {"&gt;", ">"}, {"&lt;", "<"}};
  for (const auto& [from, to] : REPLACEMENTS) {
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
      text.replace(pos, from.size(), to);
      // Steps past the inserted text, so an ampersand just produced is not matched again in the
      // same pass: &amp;amp; ends as &amp;.
      pos += to.size();
    }
  }
  return text;
}

// Changes A to Z alone and leaves other bytes as they are, so UTF-8 text survives and the result
// does not depend on the locale.
std::string LowerAscii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return s;
}

bool IsImageFile(const fs::path& p) {
  std::string ext = LowerAscii(p.extension().string());
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

// The preview shipped with the model folder: "<name>.png" or ".jpg", "preview.png" or ".jpg",
// else the first image file at the top of the folder in name order.
std::optional<fs::path> FindPreview(const fs::path& modelDir, const std::string& name) {
  std::error_code ec;
  for (const std::string& candidate :
       {name + ".png", name + ".jpg", std::string("preview.png"), std::string("preview.jpg")}) {
    if (fs::is_regular_file(modelDir / candidate, ec)) {
      return modelDir / candidate;
    }
  }
  std::vector<fs::path> images;
  // An unreadable folder sets ec and ends the loop, which then counts as having no images.
  for (fs::directory_iterator it(modelDir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && !it->is_symlink(ec) && IsImageFile(it->path())) {
      images.push_back(it->path());
    }
  }
  // Directory iteration has no defined order; sorting makes the same folder give the same preview
  // each time.
  std::sort(images.begin(), images.end());
  if (images.empty()) {
    return std::nullopt;
  }
  return images.front();
}

bool HasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and would
    // count as control characters.
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

}  // namespace

// Runs in the constructor's initializer list, so the company folder is created before the guard
// over it is built.
PathGuard Catalogue::MakeGuard(const fs::path& dataRoot) {
  std::error_code ec;
  fs::create_directories(dataRoot / "company", ec);
  return PathGuard(dataRoot / "company");
}

Catalogue::Catalogue(Storage& store, const fs::path& dataRoot)
    : storage(store), companyRoot(dataRoot / "company"), files(MakeGuard(dataRoot)) {
  bool created = false;
  whereUsed = WhereUsedIndex::Open(dataRoot / "where_used.db", &created);
  // An index file that already existed is taken as it is; Publish and RemoveModel keep it current
  // from then on.
  if (whereUsed && created) {
    IndexPublishedModels();
  }
}

Catalogue::~Catalogue() = default;

void Catalogue::IndexPublishedModels() {
  std::error_code ec;
  for (fs::directory_iterator it(companyRoot, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& company = *it;
    const std::string name = company.path().filename().string();
    // A separate error code keeps a failed type check on one entry apart from the state of the
    // iteration.
    std::error_code typeEc;
    if (!company.is_directory(typeEc) || !PathGuard::IsSafeSegment(name)) {
      continue;
    }
    // A folder on disk without a company in storage has no nodes to go by, so it is skipped.
    const auto id = storage.FindCompany(name);
    if (!id) {
      continue;
    }
    for (const CatalogueNode& node : storage.Nodes(*id)) {
      // Nodes of type "struct" are catalogue folders and have no files to index.
      if (node.nodeType != "struct" && PathGuard::IsSafeSegment(node.folder)) {
        whereUsed->IndexModel(name, node.folder, company.path() / node.folder);
      }
    }
  }
}

// The company is taken from the account, so the search stays within that company's models.
std::vector<WhereUsedEntry> Catalogue::WhereUsed(const StoredAccount& account,
                                                 const std::string& number) {
  if (!whereUsed || number.empty()) {
    return {};
  }
  return whereUsed->Find(account.company, number);
}

std::string Catalogue::ModelPath(std::string_view company, std::string_view folder) {
  return "company/" + std::string(company) + "/" + std::string(folder);
}

bool Catalogue::IsOrderScriptName(std::string_view name) {
  // The empty test has to come first, since front() needs at least one character.
  if (name.empty() || name.size() > 100 || name.front() == '.') {
    return false;
  }
  for (std::string_view fixed : {"qvlme.php", "check_credentials.php", "search_xml.php",
                                 "remove_model.php", "where_used.php"}) {
    if (name == fixed) {
      return false;
    }
  }
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

// Returns "" also when the file is missing or does not parse. The first "Description" with a
// non-empty value wins. pugixml has already decoded the entities once while parsing, so
// UnescapeXml is the second decoding. A missing attribute reads as an empty string, hence no
// checks for it.
std::string Catalogue::ReadModelName(const fs::path& infoXml) {
  pugi::xml_document doc;
  if (!doc.load_file(infoXml.c_str())) {
    return "";
  }
  pugi::xml_node root = doc.document_element();
  for (pugi::xml_node p : root.children("Property")) {
    if (std::string_view(p.attribute("DisplayName").value()) == "Description") {
      std::string value = UnescapeXml(p.attribute("Value").value());
      if (!value.empty()) {
        return value;
      }
    }
  }
  return UnescapeXml(root.attribute("DisplayName").value());
}

PublishResult Catalogue::Publish(const PublishOptions& options) {
  PublishResult result;
  std::error_code ec;
  fs::path source = fs::weakly_canonical(fs::absolute(options.modelDir, ec), ec);
  // A path ending in a slash has an empty last part; its parent then gives the folder name, so
  // "models/Pump7/" publishes as Pump7.
  if (source.filename().empty()) {
    source = source.parent_path();
  }
  std::string folderName = source.filename().string();
  if (!PathGuard::IsSafeSegment(options.company)) {
    result.message = "Not a usable company name: \"" + options.company + "\"";
    return result;
  }
  // ec still holds the outcome of making the path canonical, so a path that failed there is
  // refused here.
  if (ec || !fs::is_directory(source / "data", ec)) {
    result.message = "Not a model folder (no data folder): " + options.modelDir.string();
    return result;
  }
  // Refusing a leading dot also keeps model folders from taking the name of a staging folder,
  // which starts with ".publish-".
  if (!PathGuard::IsSafeSegment(folderName) || folderName.front() == '.') {
    result.message = "Not a usable model folder name: \"" + folderName + "\"";
    return result;
  }
  std::vector<std::string> folders;
  for (size_t start = 0; start < options.folder.size();) {
    // find gives npos for the last part and min turns that into the end of the text. "Pumps/Gear
    // pumps" yields "Pumps" (0 to 5) and "Gear pumps" (6 to 16); start is then 17 and the loop
    // ends. "Pumps//Gear" has an empty part and is refused, while a single trailing slash is
    // accepted.
    size_t end = std::min(options.folder.find('/', start), options.folder.size());
    std::string part = options.folder.substr(start, end - start);
    if (part.empty() || HasControl(part)) {
      result.message = "Not a usable catalogue folder: \"" + options.folder + "\"";
      return result;
    }
    folders.push_back(part);
    start = end + 1;
  }
  // An option that is set but empty passes on purpose: it clears the stored value further down,
  // whereas an unset one leaves it alone.
  if (options.orderScript && !options.orderScript->empty() &&
      !IsOrderScriptName(*options.orderScript)) {
    result.message = "Not a usable order script name: \"" + *options.orderScript + "\"";
    return result;
  }
  // The literal "[sender]" is accepted in place of an address and stored as it stands.
  if (options.orderMail && !options.orderMail->empty() && *options.orderMail != "[sender]" &&
      !MailWriter::IsValidAddress(*options.orderMail)) {
    result.message = "Not a mail address: \"" + *options.orderMail + "\"";
    return result;
  }

  std::optional<fs::path> preview;
  if (options.image) {
    // The guard is rooted at the model folder, so the chosen image has to lie inside it.
    auto inside = PathGuard(source).Resolve(*options.image);
    if (!inside || !fs::is_regular_file(*inside, ec) || !IsImageFile(*inside)) {
      result.message = "No such image in the model folder: \"" + *options.image + "\"";
      return result;
    }
    preview = inside;
  } else {
    preview = FindPreview(source, folderName);
  }

  // A description that was given is used even when empty; info.xml is read only when the option is
  // unset.
  std::string description = options.description.value_or("");
  if (!options.description) {
    description = ReadModelName(source / "data" / "info.xml");
    if (description.empty()) {
      Log::Warning("Publish: no name in " + (source / "data" / "info.xml").string() +
                   ", using the folder name");
      description = folderName;
    }
  }

  // The checks of the options end here, and this is the first call that can write anything. An id
  // of 0 means failure.
  std::int64_t companyId = storage.EnsureCompany(options.company);
  auto target = files.Resolve(options.company + "/" + folderName);
  // Staging lies beside the target in the same company folder, so the later rename moves the model
  // without copying it again.
  auto staging = files.Resolve(options.company + "/.publish-" + folderName);
  if (companyId == 0 || !target || !staging) {
    result.message = "Cannot prepare the company folder for " + options.company;
    return result;
  }
  // Clears what an interrupted run may have left; the copy below does not overwrite, so an old
  // file in its way would make it fail.
  fs::remove_all(*staging, ec);
  fs::create_directories(staging->parent_path(), ec);
  fs::copy(source, *staging, fs::copy_options::recursive | fs::copy_options::skip_symlinks, ec);
  std::string image;
  if (!ec && preview) {
    // A preview "preview.PNG" of the folder Pump7 is published as "Pump7.png". Without a preview,
    // image stays empty.
    image = folderName + LowerAscii(preview->extension().string());
    if (!fs::exists(*staging / image, ec)) {
      fs::copy_file(*preview, *staging / image, ec);
    }
  }
  // Covers both copies, because the preview step is skipped once the folder copy has failed.
  if (ec) {
    result.message = "Cannot copy " + source.string() + ": " + ec.message();
    fs::remove_all(*staging, ec);
    return result;
  }

  // Walks down from the root, id 0, finding or adding one folder per part, so parentId ends as the
  // id of the innermost one. This comes before the swap, so that a failure here leaves the earlier
  // copy of the model in place.
  std::int64_t parentId = 0;
  for (const std::string& name : folders) {
    auto existing = storage.FindFolder(companyId, parentId, name);
    if (existing) {
      parentId = existing->id;
      continue;
    }
    CatalogueNode folderNode;
    folderNode.companyId = companyId;
    folderNode.parentId = parentId;
    folderNode.nodeType = "struct";
    folderNode.description = name;
    parentId = storage.AddNode(folderNode);
    if (parentId == 0) {
      result.message = "Cannot add the catalogue folder " + name;
      fs::remove_all(*staging, ec);
      return result;
    }
  }

  // A rename cannot replace a folder that has content, so the old copy has to go first.
  fs::remove_all(*target, ec);
  fs::rename(*staging, *target, ec);
  if (ec) {
    result.message = "Cannot move the model into " + target->string() + ": " + ec.message();
    return result;
  }

  // Publishing a folder name again updates its node: the id stays, and so do fields not set below,
  // such as toolkit and category. The place in the catalogue does follow the new options, so
  // leaving out the folder makes the entry flat.
  auto existing = storage.FindModelByFolder(companyId, folderName);
  CatalogueNode node = existing.value_or(CatalogueNode{});
  node.companyId = companyId;
  node.parentId = parentId;
  node.nodeType = folders.empty() ? "flat" : "model";
  node.description = description;
  node.image = image;
  node.folder = folderName;
  if (options.orderScript) {
    node.orderScript = *options.orderScript;
  }
  if (options.orderMail) {
    node.orderMail = *options.orderMail;
  }
  if (options.version) {
    node.version = *options.version;
  }
  if (existing) {
    result.ok = storage.UpdateNode(node);
    result.nodeId = node.id;
  } else {
    result.nodeId = storage.AddNode(node);
    result.ok = result.nodeId != 0;
  }
  // A failed index update is only logged, as the model and its node are already in place.
  if (result.ok && whereUsed && !whereUsed->IndexModel(options.company, folderName, *target)) {
    Log::Warning("Publish: the where-used index misses " + ModelPath(options.company, folderName));
  }
  result.message = result.ok ? "Published " + ModelPath(options.company, folderName) + " as \"" +
                                   description + "\""
                             : "Cannot store the catalogue entry";
  return result;
}

std::string Catalogue::EntriesJson(const StoredAccount& account, const std::string& server) {
  // Parents before children, whatever order the nodes were made in: a model moved into a
  // folder made later would otherwise come before its parent, and the application drops such
  // entries. Nodes whose parent is gone come last.
  std::vector<CatalogueNode> nodes = storage.Nodes(account.companyId);
  std::map<std::int64_t, std::vector<size_t>> children;
  std::set<std::int64_t> ids;
  for (size_t i = 0; i < nodes.size(); ++i) {
    ids.insert(nodes[i].id);
  }
  std::vector<size_t> order;
  std::vector<size_t> stack;
  // Counts down so that the stack, which hands out the last item first, yields siblings in storage
  // order: roots 0 and 2 are pushed as 2, 0 and visited as 0, 2. The child lists are filled
  // backwards for the same reason.
  for (size_t i = nodes.size(); i-- > 0;) {
    if (nodes[i].parentId != 0 && ids.count(nodes[i].parentId) &&
        nodes[i].parentId != nodes[i].id) {
      // A node that names itself or an unknown id as parent goes into neither list and is picked
      // up by the last loop.
      children[nodes[i].parentId].push_back(i);
    } else if (nodes[i].parentId == 0) {
      stack.push_back(i);
    }
  }
  std::vector<bool> done(nodes.size(), false);
  while (!stack.empty()) {
    size_t i = stack.back();
    stack.pop_back();
    if (done[i]) {
      continue;
    }
    done[i] = true;
    order.push_back(i);
    for (size_t child : children[nodes[i].id]) {
      stack.push_back(child);
    }
  }
  // Also catches nodes whose parents form a ring, since no root leads to them.
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!done[i]) {
      order.push_back(i);
    }
  }
  // The ordered variant writes the keys in the order they are set below.
  nlohmann::ordered_json answer = nlohmann::ordered_json::array();
  for (size_t index : order) {
    const CatalogueNode& node = nodes[index];
    bool flat = node.nodeType == "flat";
    bool folder = node.nodeType == "struct";
    nlohmann::ordered_json entry;
    entry["description"] = node.description;
    entry["image"] = node.image;
    entry["path"] = folder ? "" : ModelPath(account.company, node.folder);
    entry["order_script"] = node.orderScript;
    entry["order_mail"] = node.orderMail;
    entry["canPurchase"] = node.canPurchase;
    entry["requiresMailAddresses"] = node.requiresMailAddresses;
    entry["version"] = node.version;
    entry["admin"] = account.isAdmin ? "1" : "0";
    entry["server"] = server;
    entry["company"] = account.company;
    entry["toolkit"] = node.toolkit;
    entry["projectName"] = node.projectName;
    entry["category"] = node.category;
    entry["company_id"] = std::to_string(account.companyId);
    // Flat entries stand outside the tree, so they carry -1 for both ids, not the stored ones.
    entry["node_id"] = flat ? "-1" : std::to_string(node.id);
    entry["parent_id"] = flat ? "-1" : std::to_string(node.parentId);
    entry["node_type"] = node.nodeType;
    answer.push_back(std::move(entry));
  }
  // With the replace handler, invalid UTF-8 in a stored text turns into the replacement character;
  // the default handler would throw and the whole answer would be lost.
  return answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

RemoveResult Catalogue::RemoveModel(const StoredAccount& account, const std::string& image) {
  auto node = storage.FindModelByImage(account.companyId, image);
  if (!node) {
    return RemoveResult::NotFound;
  }
  // RemoveNode stands last so that it runs only once both names have passed; they go into the path
  // below unresolved.
  if (!PathGuard::IsSafeSegment(account.company) || !PathGuard::IsSafeSegment(node->folder) ||
      !storage.RemoveNode(node->id)) {
    return RemoveResult::Failed;
  }
  // Not resolved on purpose: a model folder that is a symlink loses the link, never the
  // folder it points to.
  if (whereUsed) {
    whereUsed->RemoveModel(account.company, node->folder);
  }
  fs::path folder = files.Root() / account.company / node->folder;
  std::error_code ec;
  // A folder that is already gone is no error, so the result is still Removed. If deleting fails,
  // the result is Failed although the node and its index entries were dealt with before.
  fs::remove_all(folder, ec);
  if (ec) {
    Log::Error("Remove: cannot delete " + folder.string() + ": " + ec.message());
    return RemoveResult::Failed;
  }
  return RemoveResult::Removed;
}

}  // namespace sparescope::server
