/*
 * Streams info.xml files through Expat and reports which of them hold a given property value.
 * Search turns a model path into a folder through the path guard, gathers the folders below it and
 * hands each info.xml it finds to FileMatches. FileMatches feeds the parser block by block, while
 * the two handlers leave their findings in a MatchState that lives for one file. Nothing is kept
 * between calls.
 */
#include "server/ModelSearch.h"

#include "core/GLB.h"
#include "platform/log/Log.h"
#include "platform/text/TextCase.h"

#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

namespace sparescope::server {

namespace fs = std::filesystem;
using platform::Log;

namespace {

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// Carries the search terms into the handlers and their findings out. The field is only a view, so
// the caller's text must outlive the parse; value must already be in lower case.
struct MatchState {
  XML_Parser parser = nullptr;
  const char* element = nullptr;
  std::string_view field;
  std::string value;
  bool matched = false;
  bool doctype = false;
};

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& state = *static_cast<MatchState*>(data);
  if (std::strcmp(name, state.element) != 0) {
    return;
  }
  const char* displayName = nullptr;
  const char* value = nullptr;
  for (const XML_Char** a = attributes; a[0]; a += 2) {
    if (std::strcmp(a[0], "DisplayName") == 0) {
      displayName = a[1];
    } else if (std::strcmp(a[0], "Value") == 0) {
      value = a[1];
    }
  }
  // An empty attribute counts as a missing one. Expat has already resolved the entities once, so
  // UnescapeXml works on what that first pass left.
  if (!displayName || !*displayName || !value || !*value ||
      core::GLB::UnescapeXml(displayName) != state.field) {
    return;
  }
  // An empty search value is found at position 0, so any non-empty Value under the right display
  // name then matches.
  if (platform::LowerText(core::GLB::UnescapeXml(value)).find(state.value) != std::string::npos) {
    state.matched = true;
    XML_StopParser(state.parser, XML_FALSE);
  }
}

void XMLCALL StartDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto& state = *static_cast<MatchState*>(data);
  state.doctype = true;
  XML_StopParser(state.parser, XML_FALSE);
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

bool ModelSearch::FileMatches(const fs::path& infoXml, std::string_view field,
                              std::string_view value, bool udp) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(infoXml.c_str(), "rb"));
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree> parser(XML_ParserCreate(nullptr));
  if (!file || !parser) {
    Log::Warning("Search: skipped " + infoXml.string());
    return false;
  }
  MatchState state;
  state.parser = parser.get();
  state.element = udp ? "UDP" : "Property";
  state.field = field;
  state.value = platform::LowerText(value);
  XML_SetUserData(parser.get(), &state);
  XML_SetStartElementHandler(parser.get(), StartElement);
  XML_SetStartDoctypeDeclHandler(parser.get(), StartDoctype);
  while (true) {
    void* buffer = XML_GetBuffer(parser.get(), static_cast<int>(BLOCK_BYTES));
    if (!buffer) {
      Log::Warning("Search: skipped " + infoXml.string());
      return false;
    }
    const std::size_t read = std::fread(buffer, 1, BLOCK_BYTES, file.get());
    // A short read marks the end. A file of exactly 128 KiB gives reads of 65536, 65536 and 0, and
    // the empty last block still lets Expat check that the document is complete.
    const bool last = read < BLOCK_BYTES;
    const XML_Status status = XML_ParseBuffer(parser.get(), static_cast<int>(read), last);
    // Must come before the status check: a handler that stops the parser makes XML_ParseBuffer
    // return an error, even for a match.
    if (state.matched) {
      return true;
    }
    if (state.doctype || status != XML_STATUS_OK || (last && std::ferror(file.get()))) {
      Log::Warning("Search: not well-formed XML: " + infoXml.string());
      return false;
    }
    if (last) {
      return false;
    }
  }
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
  // The guard's root is already the "company" folder, so "company/acme/pump" is looked up as
  // "acme/pump/data".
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
    // is_directory follows symlinks, so linked folders have to be excluded separately.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      folders.push_back(fs::relative(it->path(), *data, ec).generic_string());
    }
  }
  // Sorting starts at the second entry to keep "", the model's own folder, in front.
  std::sort(folders.begin() + 1, folders.end());
  for (const std::string& folder : folders) {
    fs::path file = folder.empty() ? *data / "info.xml" : *data / folder / "info.xml";
    // Each file is resolved again because info.xml may itself be a symlink that leads out of the
    // root.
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
