/*
 * Turns the XML text of a documents description into a flat list of file and order number pairs,
 * and answers lookups on it by linear scan. The download overload passes text and byte-order mark
 * flag to the text overload, which checks the size, parses, walks the tree and finally offers the
 * whole list. Lookups read the full list, while the offered list is a separate copy that
 * GetDocuments() narrows and GetAllDocuments() restores.
 */
#include "viewer/DocumentsDescription.h"

#include "core/GLB.h"
#include "platform/log/Log.h"
#include "viewer/XmlText.h"

#include <pugixml.hpp>

namespace sparescope::viewer {

namespace {

// Every ".pdf.pdf" replaced by ".pdf", scanning left to right.
std::string SingleExtension(std::string_view name) {
  static constexpr std::string_view doubled = ".pdf.pdf";
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t found = name.find(doubled, start);
    if (found == std::string_view::npos) {
      out.append(name.substr(start));
      return out;
    }
    out.append(name.substr(start, found - start));
    out.append(".pdf");
    // The search resumes after the replaced text, so the new ".pdf" is not matched again:
    // "a.pdf.pdf.pdf" gives "a.pdf.pdf".
    start = found + doubled.size();
  }
}

}  // namespace

bool DocumentsDescription::LoadDocXML(const net::WebData& wd) {
  return LoadDocXML(wd.Text(), core::GLB::ContainsBOM(wd.Bytes()));
}

bool DocumentsDescription::LoadDocXML(std::string_view text, bool hasBOM) {
  // Cleared before any check, so after a failed load the lookups find nothing.
  cadDocuments.clear();
  if (hasBOM) {
    text = DropFirstCharacter(text);
  }
  if (text.size() > MAX_DESCRIPTION_BYTES) {
    platform::Log::Warning("documents.xml: " + std::to_string(text.size()) +
                           " bytes, more than the " + std::to_string(MAX_DESCRIPTION_BYTES) +
                           " allowed");
    return false;
  }
  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
  if (!parsed) {
    platform::Log::Warning(
        "documents.xml is not well-formed: " + std::string(parsed.description()) + " at offset " +
        std::to_string(parsed.offset));
    return false;
  }
  const pugi::xml_node root = document.document_element();
  // Pre-order walk below the root without recursion: nesting depth is the file's choice.
  pugi::xml_node node = root.first_child();
  // Ends when the climb returns to the root, or at once when the root has no children.
  while (node && node != root) {
    if (node.type() == pugi::node_element && std::string_view(node.name()) == "Document") {
      const std::string_view file = node.attribute("DrawingFile").value();
      // A missing attribute reads as an empty string in pugixml, so the test below drops missing
      // and empty values alike. The views point into the parsed document, hence the copies made
      // for the list.
      const std::string_view number = node.attribute("OrderNumber").value();
      if (!file.empty() && !number.empty()) {
        cadDocuments.push_back(CadDocument{SingleExtension(file), std::string(number)});
      }
    }
    // Children come before siblings, which keeps document order, and they are visited even below a
    // "Document" element.
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    // Climbs from a finished branch to the nearest ancestor with a sibling left; stopping at the
    // root keeps the walk inside it.
    while (node != root && !node.next_sibling()) {
      node = node.parent();
    }
    if (node != root) {
      node = node.next_sibling();
    }
  }
  GetAllDocuments();
  return true;
}

void DocumentsDescription::GetAllDocuments() {
  availDocuments = cadDocuments;
}

void DocumentsDescription::GetDocuments(std::string_view orderNumber) {
  availDocuments = DocumentsOf(orderNumber);
}

std::vector<CadDocument> DocumentsDescription::DocumentsOf(std::string_view orderNumber) const {
  std::vector<CadDocument> found;
  if (orderNumber.empty()) {
    return found;
  }
  for (const CadDocument& d : cadDocuments) {
    if (d.orderNumber == orderNumber) {
      found.push_back(d);
    }
  }
  return found;
}

bool DocumentsDescription::FindDocument(std::string_view orderNumber) const {
  return AttachmentAvail(orderNumber).has_value();
}

std::optional<CadDocument> DocumentsDescription::AttachmentAvail(
    std::string_view orderNumber) const {
  // Loading lists no entry with an empty order number, so an element without one finds nothing in
  // a loaded list.
  for (const CadDocument& d : cadDocuments) {
    if (d.orderNumber == orderNumber) {
      return d;
    }
  }
  return std::nullopt;
}

void DocumentsDescription::MapDocuments(CadRoot& root, std::vector<CadChild>& children) const {
  if (cadDocuments.empty()) {
    return;
  }
  root.hasDocuments = FindDocument(root.orderNumber);
  for (CadChild& child : children) {
    child.hasDocuments = FindDocument(child.orderNumber);
  }
}

std::string DocumentsDescription::DocumentUrl(std::string_view docPath,
                                              const CadDocument& document) {
  return core::GLB::CombinePath(docPath, document.drawingFile);
}

}  // namespace sparescope::viewer
