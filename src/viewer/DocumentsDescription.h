#pragma once
// The documents description of the top model (documents.xml): every document with the order
// number it belongs to, and the documents currently offered (all of them, or those of one
// order number). Documents are found by exact, case-sensitive order number comparison.
//
// Safe for untrusted input: texts above MAX_DESCRIPTION_BYTES are refused, the XML reader
// expands no external or custom entities, and the document is walked without recursion.

#include "net/WebData.h"
#include "viewer/CadChild.h"
#include "viewer/CadDocument.h"
#include "viewer/CadRoot.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::viewer {

class DocumentsDescription {
 public:
  // Every document of the description, in document order.
  std::vector<CadDocument> cadDocuments;
  // The documents offered now.
  std::vector<CadDocument> availDocuments;

  // Reads the description from a download: the text, without its first character when the
  // bytes begin with a byte-order mark. Empties cadDocuments first. Every "Document" below the
  // root, at any depth, with a non-empty "DrawingFile" and "OrderNumber" is listed, ".pdf.pdf"
  // in the file name becoming ".pdf"; then GetAllDocuments(). Text that cannot be read is
  // logged as a warning and gives false; availDocuments then stays as it was.
  bool LoadDocXML(const net::WebData& wd);
  bool LoadDocXML(std::string_view text, bool hasBOM);

  // availDocuments = all documents.
  void GetAllDocuments();
  // availDocuments = the documents of orderNumber, in order; none for an empty number.
  void GetDocuments(std::string_view orderNumber);
  // The documents of orderNumber, in order, leaving availDocuments alone.
  std::vector<CadDocument> DocumentsOf(std::string_view orderNumber) const;
  // Some document belongs to orderNumber.
  bool FindDocument(std::string_view orderNumber) const;
  // The first document of orderNumber, or none.
  std::optional<CadDocument> AttachmentAvail(std::string_view orderNumber) const;
  // Sets hasDocuments of the root and of every element from its order number; does nothing
  // while there are no documents.
  void MapDocuments(CadRoot& root, std::vector<CadChild>& children) const;

  // The toolbar's documents button is enabled exactly when documents are offered, input is
  // allowed and documents may be shown.
  bool DocumentsButtonEnabled(bool inputAllowed, bool pdfAllowed) const {
    return !availDocuments.empty() && inputAllowed && pdfAllowed;
  }
  // The URL of a document's file in the documents folder.
  static std::string DocumentUrl(std::string_view docPath, const CadDocument& document);
};

}  // namespace sparescope::viewer
