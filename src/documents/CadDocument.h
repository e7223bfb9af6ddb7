#pragma once
// A document (as a rule a PDF drawing) and the order number it belongs to.

#include <string>

namespace sparescope::documents {

struct CadDocument {
  // File name relative to the documents folder.
  std::string drawingFile;
  std::string orderNumber;

  bool operator==(const CadDocument&) const = default;
};

}  // namespace sparescope::documents
