/*
 * Supplies sample structure descriptions, each with a query and the result a search must give,
 * plus helpers that build such XML and write it to disk. The builders nest: a property or
 * user-defined property becomes the content of a model or of its single occurrence. Text is
 * inserted as it stands, so callers pass it already escaped, and that is how the cases place
 * entities and line breaks exactly.
 */
#pragma once
// Structure descriptions and what a search for a field and a text finds in them: the cases the
// device's search and the server's search script must both answer as given.

#include "search/StructureSearch.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sparescope::search::testing {

namespace fs = std::filesystem;

// Creates the missing folders first. Binary mode keeps bytes such as \r\n unchanged, and the
// temporary stream is closed at the end of the statement, so the file is complete on return.
inline void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A description whose model has the property and whose one occurrence has the elements.
inline std::string Description(const std::string& modelProperties,
                               const std::string& occurrence = "") {
  // Both parts may be empty, and the result is then still well-formed. The occurrence is a part
  // below the model, which lets a case show that a match in a part counts for the whole
  // description.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Model DisplayName=\"M\">\n" +
         modelProperties + "\n<Occurrence DisplayName=\"P\" DataType=\"Part\" IsBuyPart=\"Yes\">" +
         occurrence + "</Occurrence>\n</Model>\n";
}

// Neither argument is escaped here; a quote or a bare ampersand in one would damage the XML.
inline std::string Property(const std::string& name, const std::string& value) {
  return "<Property DisplayName=\"" + name + "\" Value=\"" + value + "\"/>";
}

// Differs from a standard property only by its elements, which is what the query's third value
// selects between.
inline std::string Udp(const std::string& name, const std::string& value) {
  return "<UDPs><UDP DisplayName=\"" + name + "\" Value=\"" + value + "\"/></UDPs>";
}

// The query holds the field's display name, the text to look for, and whether user-defined
// properties are searched instead of standard ones.
struct DescriptionCase {
  const char* what;
  std::string xml;
  SearchQuery query;
  FileResult expected;
};

// Builds a new list on each call. A field name must match exactly, while the text may stand
// anywhere in the value and ignores case beyond ASCII too. Lowering has to map U+0130 to a plain
// i: a form with an added combining dot would keep "inlet" from being found.
inline std::vector<DescriptionCase> DescriptionCases() {
  // The XML parser undoes one level of escaping and the search the second: "Pump &amp;amp; motor"
  // is first read as "Pump &amp; motor" and then compared as "Pump & motor", which is why "amp"
  // finds nothing. A \r\n in an attribute becomes a single space. Reading stops at the first
  // match, so damage after it does not matter, but damage reached before any match gives Malformed
  // rather than NoMatch. In the last case the byte D6 is Ö in the declared encoding and must be
  // converted before it can match "öl".
  return {
      {"upper-case text, lower-case value",
       Description(Property("Description", "Water pump")),
       {"Description", "PUMP", false},
       FileResult::Match},
      {"the display name is case-sensitive",
       Description(Property("description", "Water pump")),
       {"Description", "pump", false},
       FileResult::NoMatch},
      {"a value of a part counts for the sub-model",
       Description("", Property("Order Number", "GP-100-7")),
       {"Order Number", "gp-100", false},
       FileResult::Match},
      {"another field does not match",
       Description(Property("Description", "GP-100-7")),
       {"Order Number", "gp-100", false},
       FileResult::NoMatch},
      {"a user-defined property is no standard one",
       Description("", Udp("Material", "Brass")),
       {"Material", "brass", false},
       FileResult::NoMatch},
      {"a user-defined property search",
       Description("", Udp("Material", "Brass")),
       {"Material", "brass", true},
       FileResult::Match},
      {"a standard property is no user-defined one",
       Description(Property("Material", "Brass")),
       {"Material", "brass", true},
       FileResult::NoMatch},
      {"umlauts in the value",
       Description("", Udp("German name", "Ölschauglas")),
       {"German name", "ÖLSCHAU", true},
       FileResult::Match},
      {"umlauts in the text",
       Description("", Udp("German name", "ÜBERDRUCKVENTIL")),
       {"German name", "überdruck", true},
       FileResult::Match},
      {"Cyrillic and Greek",
       Description(Property("Description", "НАСОС ΑΝΤΛΙΑ")),
       {"Description", "насос αντλια", false},
       FileResult::Match},
      {"U+0130 lowers to i",
       Description(Property("Description", "PUMP İNLET")),
       {"Description", "inlet", false},
       FileResult::Match},
      {"an empty value never matches",
       Description(Property("Description", "")),
       {"Description", "x", false},
       FileResult::NoMatch},
      {"an empty display name never matches",
       Description(Property("", "pump")),
       {"", "pump", false},
       FileResult::NoMatch},
      // The files carry names and values escaped twice; they compare as the viewer shows them.
      {"an escaped ampersand",
       Description(Property("Description", "Pump &amp;amp; motor")),
       {"Description", "pump & motor", false},
       FileResult::Match},
      {"the entity's letters are no text",
       Description(Property("Description", "A &amp;amp; B")),
       {"Description", "amp", false},
       FileResult::NoMatch},
      {"an escaped property name",
       Description("", Udp("Size &amp;lt; 10", "yes")),
       {"Size < 10", "yes", true},
       FileResult::Match},
      {"a character reference",
       Description(Property("Description", "&#80;ump")),
       {"Description", "pump", false},
       FileResult::Match},
      {"a line break in the attribute is a space",
       Description(Property("Description", "gear\r\npump")),
       {"Description", "gear pump", false},
       FileResult::Match},
      {"a tab in the attribute is a space",
       Description(Property("Description", "gear\tpump")),
       {"Description", "gear pump", false},
       FileResult::Match},
      {"text not there",
       Description(Property("Description", "Water pump")),
       {"Description", "turbine", false},
       FileResult::NoMatch},
      {"a match before the damage counts",
       "<Model DisplayName=\"M\">" + Property("Description", "pump") + "<Broken",
       {"Description", "pump", false},
       FileResult::Match},
      {"damage before a match",
       "<Model DisplayName=\"M\"><Broken " + Property("Description", "pump"),
       {"Description", "pump", false},
       FileResult::Malformed},
      {"not XML at all", "pump pump pump", {"Description", "pump", false}, FileResult::Malformed},
      {"a document type is not read",
       "<!DOCTYPE M [<!ENTITY p \"pump\">]><Model DisplayName=\"M\">" +
           Property("Description", "&p;") + "</Model>",
       {"Description", "pump", false},
       FileResult::Malformed},
      {"another encoding",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><M>" +
           Property("Description", std::string("\xD6l")) + "</M>",
       {"Description", "öl", false},
       FileResult::Match},
  };
}

}  // namespace sparescope::search::testing
