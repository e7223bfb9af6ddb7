// Reads arbitrary bytes as the documents description (documents.xml). A read that succeeds
// must list only documents with a file and an order number, offer all of them, and find each
// by its order number, first of its number first; an element of that number must be marked
// as having documents. Anything else stops the run.

#include "FuzzCheck.h"

#include "platform/log/Log.h"
#include "viewer/DocumentsDescription.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

using sparescope::viewer::CadChild;
using sparescope::viewer::CadRoot;
using sparescope::viewer::DocumentsDescription;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  sparescope::fuzz::QuietLog();
  const std::string_view text = sparescope::fuzz::InputText(data, size);
  DocumentsDescription dd;
  if (!dd.LoadDocXML(text, text.starts_with("\xEF\xBB\xBF"))) {
    return 0;
  }
  FUZZ_CHECK(dd.availDocuments == dd.cadDocuments);
  std::vector<CadChild> children;
  for (const auto& document : dd.cadDocuments) {
    FUZZ_CHECK(!document.drawingFile.empty() && !document.orderNumber.empty());
    const auto first = dd.AttachmentAvail(document.orderNumber);
    FUZZ_CHECK(first && first->orderNumber == document.orderNumber);
    const auto ofNumber = dd.DocumentsOf(document.orderNumber);
    FUZZ_CHECK(!ofNumber.empty() && ofNumber.front() == *first);
    for (const auto& other : ofNumber) {
      FUZZ_CHECK(other.orderNumber == document.orderNumber);
    }
    CadChild child;
    child.orderNumber = document.orderNumber;
    children.push_back(child);
  }
  CadRoot root;
  dd.MapDocuments(root, children);
  for (const CadChild& child : children) {
    FUZZ_CHECK(child.hasDocuments);
  }
  if (!dd.cadDocuments.empty()) {
    dd.GetDocuments(dd.cadDocuments.back().orderNumber);
    FUZZ_CHECK(!dd.availDocuments.empty());
  }
  dd.GetDocuments("");
  FUZZ_CHECK(dd.availDocuments.empty());
  return 0;
}
