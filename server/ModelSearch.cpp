#include "server/ModelSearch.h"

#include "platform/log/Log.h"

#include <pugixml.hpp>

#include <algorithm>
#include <system_error>

namespace sparescope::server {

namespace fs = std::filesystem;
using platform::Log;

namespace {

bool ElementMatches(const pugi::xml_node& node, const char* name, std::string_view field,
                    const std::string& value) {
  if (std::string_view(node.name()) != name) {
    return false;
  }
  std::string_view displayName = node.attribute("DisplayName").value();
  std::string_view attributeValue = node.attribute("Value").value();
  if (displayName.empty() || attributeValue.empty() || displayName != field) {
    return false;
  }
  return ModelSearch::Lower(attributeValue).find(value) != std::string::npos;
}

// Depth-first in document order, without recursion so deep documents cannot exhaust the stack.
bool DocumentMatches(const pugi::xml_document& doc, const char* name, std::string_view field,
                     const std::string& value) {
  pugi::xml_node node = doc.first_child();
  while (node) {
    if (node.type() == pugi::node_element && ElementMatches(node, name, field, value)) {
      return true;
    }
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) {
      node = node.parent();
    }
    if (node) {
      node = node.next_sibling();
    }
  }
  return false;
}

std::string_view Trim(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) {
    s.remove_prefix(1);
  }
  while (!s.empty() && s.back() == c) {
    s.remove_suffix(1);
  }
  return s;
}

}  // namespace

std::string ModelSearch::Lower(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      auto next = static_cast<unsigned char>(out[i + 1]);
      if (next >= 0x80 && next <= 0x9E && next != 0x97) {
        out[i + 1] = static_cast<char>(next + 0x20);
      }
      ++i;
    }
  }
  return out;
}

bool ModelSearch::FileMatches(const fs::path& infoXml, std::string_view field,
                              std::string_view value, bool udp, std::uintmax_t maxBytes) {
  std::error_code ec;
  std::uintmax_t size = fs::file_size(infoXml, ec);
  if (ec || size > maxBytes) {
    Log::Warning("Search: skipped " + infoXml.string());
    return false;
  }
  pugi::xml_document doc;
  if (!doc.load_file(infoXml.c_str())) {
    Log::Warning("Search: not well-formed XML: " + infoXml.string());
    return false;
  }
  return DocumentMatches(doc, udp ? "UDP" : "Property", field, Lower(value));
}

std::vector<std::string> ModelSearch::Search(const PathGuard& companies, std::string_view modelPath,
                                             std::string_view field, std::string_view value,
                                             bool udp) {
  std::vector<std::string> hits;
  std::string_view model = Trim(modelPath, '/');
  constexpr std::string_view PREFIX = "company/";
  if (model.substr(0, PREFIX.size()) != PREFIX) {
    return hits;
  }
  auto data = companies.Resolve(std::string(model.substr(PREFIX.size())) + "/data");
  std::error_code ec;
  if (!data || !fs::is_directory(*data, ec)) {
    return hits;
  }
  std::vector<std::string> folders{""};
  for (fs::recursive_directory_iterator
           it(*data, fs::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      folders.push_back(fs::relative(it->path(), *data, ec).generic_string());
    }
  }
  std::sort(folders.begin() + 1, folders.end());
  for (const std::string& folder : folders) {
    fs::path file = folder.empty() ? *data / "info.xml" : *data / folder / "info.xml";
    fs::path resolved = fs::weakly_canonical(file, ec);
    if (ec || !companies.Contains(resolved) || !fs::is_regular_file(resolved, ec)) {
      continue;
    }
    if (FileMatches(resolved, field, value, udp)) {
      hits.push_back(std::string(model) + "/data/" + (folder.empty() ? "" : folder + "/") +
                     "info.xml");
    }
  }
  return hits;
}

}  // namespace sparescope::server
