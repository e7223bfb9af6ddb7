#include "search/StructureSearch.h"

#include "core/GLB.h"
#include "platform/log/Log.h"
#include "platform/text/TextCase.h"

#include <expat.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

namespace sparescope::search {

namespace fs = std::filesystem;
using platform::Log;

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using Parser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree>;

File Open(const fs::path& fileName) {
  return File(std::fopen(fileName.c_str(), "rb"));
}

// What the reader's handlers share.
struct MatchState {
  XML_Parser parser = nullptr;
  const char* element = nullptr;  // "Property" or "UDP"
  const SearchQuery* query = nullptr;
  std::string value;  // the search text in lower case
  bool matched = false;
  bool doctype = false;
  std::string line;  // the log line of the match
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
  if (!displayName || !*displayName || !value || !*value) {
    return;
  }
  // The names and values are unescaped once more, as the viewer shows them.
  const std::string shownName = core::GLB::UnescapeXml(displayName);
  if (shownName != state.query->field) {
    return;
  }
  const std::string shownValue = core::GLB::UnescapeXml(value);
  if (StructureSearch::CompareAttribute(platform::LowerText(shownValue), state.value)) {
    state.matched = true;
    state.line = std::string(name) + "/" + shownName + "/" + shownValue;
    XML_StopParser(state.parser, XML_FALSE);
  }
}

void XMLCALL StartDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto& state = *static_cast<MatchState*>(data);
  state.doctype = true;
  XML_StopParser(state.parser, XML_FALSE);
}

// Makes the reader for state; null (logged) when none can be made.
Parser MakeParser(const fs::path& fileName, MatchState& state) {
  Parser parser(XML_ParserCreate(nullptr));
  if (!parser) {
    Log::Error("Search: no XML reader for " + fileName.string());
    return parser;
  }
  state.parser = parser.get();
  XML_SetUserData(parser.get(), &state);
  XML_SetStartElementHandler(parser.get(), StartElement);
  XML_SetStartDoctypeDeclHandler(parser.get(), StartDoctype);
  return parser;
}

// What one block fed to the reader means; std::nullopt: read on.
std::optional<FileResult> Outcome(XML_Status status, bool last, XML_Parser parser,
                                  const fs::path& fileName, const MatchState& state) {
  if (state.matched) {
    Log::Info(state.line);
    return FileResult::Match;
  }
  if (state.doctype) {
    Log::Warning("Search: skipped " + fileName.string() +
                 ": document type declarations are not read");
    return FileResult::Malformed;
  }
  if (status != XML_STATUS_OK) {
    Log::Warning("Search: skipped " + fileName.string() + ": " +
                 XML_ErrorString(XML_GetErrorCode(parser)) + " at line " +
                 std::to_string(XML_GetCurrentLineNumber(parser)));
    return FileResult::Malformed;
  }
  if (last) {
    return FileResult::NoMatch;
  }
  return std::nullopt;
}

// Reads the file from where it stands to the first match, block by block.
FileResult Parse(std::FILE* file, const fs::path& fileName, MatchState& state) {
  Parser parser = MakeParser(fileName, state);
  if (!parser) {
    return FileResult::Malformed;
  }
  while (true) {
    void* buffer = XML_GetBuffer(parser.get(), static_cast<int>(StructureSearch::BLOCK_BYTES));
    if (!buffer) {
      Log::Warning("Search: skipped " + fileName.string() + ": out of memory");
      return FileResult::Malformed;
    }
    const std::size_t read = std::fread(buffer, 1, StructureSearch::BLOCK_BYTES, file);
    const bool last = read < StructureSearch::BLOCK_BYTES;
    if (last && std::ferror(file)) {
      Log::Warning("Search: skipped " + fileName.string() + ": read error");
      return FileResult::Malformed;
    }
    const XML_Status status = XML_ParseBuffer(parser.get(), static_cast<int>(read), last);
    if (const auto result = Outcome(status, last, parser.get(), fileName, state)) {
      return *result;
    }
  }
}

// The whole file, already read, to the first match.
FileResult ParseBytes(std::string_view bytes, const fs::path& fileName, MatchState& state) {
  Parser parser = MakeParser(fileName, state);
  if (!parser) {
    return FileResult::Malformed;
  }
  const XML_Status status =
      XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
  return *Outcome(status, true, parser.get(), fileName, state);
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Whether the quick scan gives the reader's answer for this search text: the text holds no
// character the file could write as an entity, and is not empty.
bool Scannable(std::string_view value) {
  return !value.empty() && value.find_first_of("&<>\"'") == std::string_view::npos;
}

enum class Scan { CannotHold, MayHold, NeedsReader };

// Looks for the search text in any letter case, block by block, without reading XML.
// CannotHold is certain: no attribute of the file can contain the text. The reader decides
// where the file is written in a way the scan cannot follow: another encoding than UTF-8,
// character references, a document type (its entities), or a carriage return where the text
// has white space (the reader turns CR LF in an attribute into one space).
class Scanner {
 public:
  explicit Scanner(const std::string& value)
      : value(value),
        asciiValue(std::all_of(value.begin(), value.end(), [](char c) { return (c & 0x80) == 0; })),
        valueHasSpace(value.find(' ') != std::string::npos),
        valueHasI(value.find('i') != std::string::npos),
        // A lowered character is never longer than the original, so a match that starts in
        // the previous block lies within this many of its last bytes.
        keep(2 * value.size() + 8) {
    for (int c = 0; c < 256; ++c) {
      fold[static_cast<std::size_t>(c)] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A'))
                                          : c == '\t' || c == '\n' || c == '\r'
                                              ? ' '
                                              : static_cast<char>(c);
    }
  }

  Scan Feed(std::string_view block) {
    std::string_view text = block;
    if (!window.empty()) {
      window.append(block);
      text = window;
    }
    if (first) {
      first = false;
      if (OtherEncoding(text)) {
        return Scan::NeedsReader;
      }
    }
    if (Contains(text, "&#") || Contains(text, "<!DOCTYPE") ||
        (valueHasSpace && text.find('\r') != std::string_view::npos) ||
        // Of the letters beyond ASCII only U+0130 lowers to an ASCII letter.
        (asciiValue && valueHasI && Contains(text, "\xC4\xB0"))) {
      return Scan::NeedsReader;
    }
    if (asciiValue) {
      folded.resize(text.size());
      for (std::size_t i = 0; i < text.size(); ++i) {
        folded[i] = fold[static_cast<unsigned char>(text[i])];
      }
    } else {
      folded = platform::LowerText(text);
      std::replace_if(
          folded.begin(), folded.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; },
          ' ');
    }
    if (Contains(folded, value)) {
      return Scan::MayHold;
    }
    const std::string_view tail = text.substr(text.size() > keep ? text.size() - keep : 0);
    window.assign(tail);
    return Scan::CannotHold;
  }

 private:
  static bool OtherEncoding(std::string_view text) {
    if (!text.empty() && (text[0] == '\0' || static_cast<unsigned char>(text[0]) == 0xFE ||
                          static_cast<unsigned char>(text[0]) == 0xFF)) {
      return true;
    }
    if (!text.starts_with("<?xml")) {
      return false;
    }
    const std::string_view declaration = text.substr(0, text.find("?>"));
    const std::size_t encoding = declaration.find("encoding");
    if (encoding == std::string_view::npos) {
      return false;
    }
    const std::string name = platform::LowerText(declaration.substr(encoding + 8, 12));
    return !Contains(name, "utf-8") && !Contains(name, "us-ascii");
  }

  const std::string& value;
  const bool asciiValue;
  const bool valueHasSpace;
  const bool valueHasI;
  const std::size_t keep;
  std::array<char, 256> fold{};
  bool first = true;
  std::string window;
  std::string folded;
};

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == '/') {
    s.remove_prefix(1);
  }
  while (!s.empty() && s.back() == '/') {
    s.remove_suffix(1);
  }
  return s;
}

bool HasParentSegment(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
    if (path.substr(start, end - start) == "..") {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

bool StructureSearch::CompareAttribute(std::string_view current, std::string_view compareTo) {
  return current.find(compareTo) != std::string_view::npos;
}

FileResult StructureSearch::TestFile(const fs::path& fileName, const SearchQuery& query,
                                     bool quickScan) {
  File file = Open(fileName);
  if (!file) {
    Log::Warning("Search: no description " + fileName.string());
    return FileResult::Missing;
  }
  MatchState state;
  state.element = query.udpSearch ? "UDP" : "Property";
  state.query = &query;
  state.value = platform::LowerText(query.value);
  if (!quickScan || !Scannable(state.value)) {
    return Parse(file.get(), fileName, state);
  }
  Scanner scanner(state.value);
  std::vector<char> block(BLOCK_BYTES);
  for (bool firstBlock = true;; firstBlock = false) {
    const std::size_t read = std::fread(block.data(), 1, block.size(), file.get());
    if (std::ferror(file.get())) {
      break;
    }
    const std::string_view bytes(block.data(), read);
    const bool last = read < block.size();
    const Scan scan = scanner.Feed(bytes);
    if (scan == Scan::CannotHold && last) {
      return FileResult::NoMatch;
    }
    if (scan != Scan::CannotHold) {
      if (firstBlock && last) {
        return ParseBytes(bytes, fileName, state);  // a file of one block is read once
      }
      break;
    }
  }
  std::rewind(file.get());
  return Parse(file.get(), fileName, state);
}

bool StructureSearch::SearchInFile(const fs::path& fileName, const SearchQuery& query) {
  return TestFile(fileName, query) == FileResult::Match;
}

std::vector<bool> StructureSearch::SearchOffline(const fs::path& dataFolder,
                                                 const std::vector<std::string>& folders,
                                                 const SearchQuery& query) {
  std::vector<bool> found(folders.size(), false);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::string_view folder = i == 0 ? std::string_view() : Trimmed(folders[i]);
    if (HasParentSegment(folder)) {
      Log::Warning("Search: refused folder " + folders[i]);
      continue;
    }
    const fs::path file =
        folder.empty() ? dataFolder / "info.xml" : dataFolder / fs::path(folder) / "info.xml";
    found[i] = SearchInFile(file, query);
  }
  return found;
}

std::optional<fs::path> StructureSearch::DataFolder(std::string_view root,
                                                    std::string_view modelName) {
  std::string_view name = modelName;
  if (name.starts_with("file://")) {
    name.remove_prefix(7);
  }
  if (HasParentSegment(name)) {
    Log::Warning("Search: refused model " + std::string(modelName));
    return std::nullopt;
  }
  if (name.starts_with('/')) {
    return fs::path(name) / "data";
  }
  return fs::path(core::GLB::CombinePath(root, name)) / "data";
}

std::optional<std::vector<std::string>> StructureSearch::HitPaths(std::string_view answer) {
  if (!answer.starts_with('[')) {
    return std::nullopt;
  }
  // An answer can be as large as the server makes it: its beginning and its size say enough.
  constexpr std::size_t LOGGED = 200;
  Log::Info(answer.size() <= LOGGED ? std::string(answer)
                                    : std::string(answer.substr(0, LOGGED)) + "... (" +
                                          std::to_string(answer.size()) + " bytes)");
  const nlohmann::json list = nlohmann::json::parse(answer, nullptr, false);
  if (list.is_discarded() || !list.is_array()) {
    Log::Warning("Search: the server's answer is no JSON array");
    return std::nullopt;
  }
  std::vector<std::string> paths;
  for (const nlohmann::json& element : list) {
    if (element.is_structured()) {
      // No path; writing it out as text would walk its nesting, which the server chooses.
      Log::Warning("Search: skipped an answer element that is no path");
      continue;
    }
    std::string text = element.is_string()
                           ? element.get<std::string>()
                           : element.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::erase(text, '"');
    constexpr std::string_view DATA = "/data/";
    constexpr std::string_view INFO = "info.xml";
    const std::size_t data = text.find(DATA);
    const std::size_t info = text.rfind(INFO);
    const std::size_t begin = data + DATA.size() - 1;
    if (data != std::string::npos && info != std::string::npos && info > begin) {
      text = text.substr(begin, info - begin);
    }
    paths.push_back(std::move(text));
  }
  return paths;
}

}  // namespace sparescope::search
