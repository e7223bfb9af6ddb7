/*
 * Feeds XML text to a document list as if it had been downloaded, then checks what is read,
 * filtered and mapped. LoadDocXML fills cadDocuments with the whole list and availDocuments with
 * the documents currently offered. GetDocuments narrows the offered list to one order number and
 * GetAllDocuments restores it, so the steps inside a test depend on their order. MapDocuments then
 * turns the order numbers into hasDocuments flags on a root and its children.
 */
#include "core/GLB.h"
#include "demo/DemoMachines.h"
#include "net/WebData.h"
#include "platform/log/Log.h"
#include "viewer/DocumentsDescription.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sparescope::net::WebData;
using sparescope::platform::LogCapture;
using namespace sparescope::viewer;

// The characters go in as raw bytes with no conversion, so a byte-order mark or cut-off markup
// reaches the parser exactly as written.
WebData Download(const std::string& text) {
  WebData wd;
  wd.SetBytes({text.begin(), text.end()});
  return wd;
}

// Five of these entries are expected to survive. An entry without a file or without a number is
// left out, and so is the Drawing element, although it carries both attributes.
const char* const NESTED =
    "<Documents>"
    "<Document DrawingFile=\"a.pdf.pdf\" OrderNumber=\"A-1\"/>"
    "<Group><Sub><Document DrawingFile=\"deep.pdf\" OrderNumber=\"B-2\"/></Sub>"
    "<Document DrawingFile=\"a2.pdf\" OrderNumber=\"A-1\"/></Group>"
    "<Document DrawingFile=\"\" OrderNumber=\"A-1\"/>"
    "<Document DrawingFile=\"no-number.pdf\"/>"
    "<Document OrderNumber=\"A-1\"/>"
    "<Drawing DrawingFile=\"other.pdf\" OrderNumber=\"A-1\"/>"
    "<Document DrawingFile=\"x.pdf.pdf.pdf\" OrderNumber=\"a-1\"/>"
    "<Document DrawingFile=\"&lt;Q&amp;amp;A&gt;.pdf\" OrderNumber=\"C&amp;3\"/>"
    "</Documents>";

TEST(DocumentsDescriptionTest, ListsDocumentsAtAnyDepthInDocumentOrder) {
  DocumentsDescription docs;
  ASSERT_TRUE(docs.LoadDocXML(Download(NESTED)));
  // A doubled ending loses one ".pdf": "a.pdf.pdf" becomes "a.pdf" and "x.pdf.pdf.pdf" becomes
  // "x.pdf.pdf", while "deep.pdf" stays whole. Entities are decoded once, so "&amp;amp;" ends as
  // "&amp;" and not as a bare ampersand.
  const std::vector<CadDocument> all = {
      {"a.pdf", "A-1"},     {"deep.pdf", "B-2"},      {"a2.pdf", "A-1"},
      {"x.pdf.pdf", "a-1"}, {"<Q&amp;A>.pdf", "C&3"},
  };
  EXPECT_EQ(docs.cadDocuments, all);
  EXPECT_EQ(docs.availDocuments, all);

  // Exact, case-sensitive order numbers; duplicates in document order.
  docs.GetDocuments("A-1");
  EXPECT_EQ(docs.availDocuments, (std::vector<CadDocument>{{"a.pdf", "A-1"}, {"a2.pdf", "A-1"}}));
  EXPECT_TRUE(docs.DocumentsButtonEnabled(true, true));
  EXPECT_EQ(docs.DocumentsOf("a-1"), (std::vector<CadDocument>{{"x.pdf.pdf", "a-1"}}));
  EXPECT_TRUE(docs.DocumentsOf("A-").empty());
  // Two documents carry A-1; the first in document order is returned.
  EXPECT_EQ(docs.AttachmentAvail("A-1"), (CadDocument{"a.pdf", "A-1"}));
  EXPECT_FALSE(docs.AttachmentAvail("Z").has_value());
  EXPECT_TRUE(docs.FindDocument("C&3"));
  EXPECT_FALSE(docs.FindDocument("c&3"));
  EXPECT_FALSE(docs.FindDocument(""));

  docs.GetDocuments("");
  EXPECT_TRUE(docs.availDocuments.empty());
  EXPECT_FALSE(docs.DocumentsButtonEnabled(true, true));
  docs.GetAllDocuments();
  EXPECT_EQ(docs.availDocuments, all);
}

// The button needs both flags and a non-empty offered list. The list is checked last, by filtering
// for a number that no document has.
TEST(DocumentsDescriptionTest, DocumentsButton) {
  DocumentsDescription docs;
  ASSERT_TRUE(docs.LoadDocXML(Download(NESTED)));
  EXPECT_TRUE(docs.DocumentsButtonEnabled(true, true));
  EXPECT_FALSE(docs.DocumentsButtonEnabled(false, true));
  EXPECT_FALSE(docs.DocumentsButtonEnabled(true, false));
  docs.GetDocuments("none");
  EXPECT_FALSE(docs.DocumentsButtonEnabled(true, true));
  EXPECT_EQ(DocumentsDescription::DocumentUrl("http://h/c/m/documents", docs.cadDocuments[1]),
            "http://h/c/m/documents/deep.pdf");
}

TEST(DocumentsDescriptionTest, DamagedTextKeepsTheOfferedDocuments) {
  DocumentsDescription docs;
  ASSERT_TRUE(docs.LoadDocXML(Download(NESTED)));
  docs.GetDocuments("B-2");
  // A copy, because the loop compares the offered list with its state before the failed loads. A
  // failed load empties cadDocuments but leaves availDocuments alone.
  const auto offered = docs.availDocuments;
  for (const std::string text : {"<Documents><Document", "<html><body>Not Found", ""}) {
    LogCapture log;
    EXPECT_FALSE(docs.LoadDocXML(Download(text))) << text;
    EXPECT_TRUE(log.HasPrefix("documents.xml is not well-formed: ")) << text;
    EXPECT_TRUE(docs.cadDocuments.empty()) << text;
    EXPECT_EQ(docs.availDocuments, offered) << text;
  }
}

TEST(DocumentsDescriptionTest, ByteOrderMarkComesFromTheBytes) {
  DocumentsDescription docs;
  const std::string text = std::string("\xEF\xBB\xBF") + NESTED;
  ASSERT_TRUE(docs.LoadDocXML(Download(text)));
  EXPECT_EQ(docs.cadDocuments.size(), 5u);
  // Without a byte-order mark no character is dropped.
  EXPECT_FALSE(docs.LoadDocXML(Download(std::string("<") + NESTED)));
  // The same object loads good text again after a failed load.
  EXPECT_TRUE(docs.LoadDocXML(Download(NESTED)));
}

TEST(DocumentsDescriptionTest, MapsTheDemoConveyorsDrawingsByOrderNumber) {
  const auto conveyor = sparescope::tools::BeltConveyor();
  DocumentsDescription docs;
  ASSERT_TRUE(docs.LoadDocXML(Download(conveyor.DocumentsXml())));
  ASSERT_EQ(docs.cadDocuments.size(), conveyor.drawings.size());
  for (size_t i = 0; i < conveyor.drawings.size(); ++i) {
    EXPECT_EQ(docs.cadDocuments[i].drawingFile, conveyor.DrawingFile(conveyor.drawings[i]));
  }

  CadRoot root;
  root.orderNumber = conveyor.orderNumber;
  std::vector<CadChild> children(conveyor.elements.size());
  // The expectation is worked out from the demo data by order number, independently of
  // MapDocuments.
  std::vector<bool> expected(children.size(), false);
  for (size_t i = 0; i < children.size(); ++i) {
    children[i].orderNumber = conveyor.elements[i].orderNumber;
  }
  for (const auto& d : conveyor.drawings) {
    // A drawing with a negative element index belongs to no element, so it sets no expectation for
    // the children.
    if (d.element >= 0) {
      // Every element with the drawn element's number has the drawing too.
      for (size_t i = 0; i < children.size(); ++i) {
        if (children[i].orderNumber ==
            conveyor.elements[static_cast<size_t>(d.element)].orderNumber) {
          expected[i] = true;
        }
      }
    }
  }
  docs.MapDocuments(root, children);
  EXPECT_TRUE(root.hasDocuments);
  for (size_t i = 0; i < children.size(); ++i) {
    EXPECT_EQ(children[i].hasDocuments, expected[i]) << i;
  }
  // Guards against an empty check: if no element had a drawing, the loop above would pass with
  // every flag false.
  EXPECT_NE(std::count(expected.begin(), expected.end(), true), 0);

  // Without documents the flags are left alone.
  DocumentsDescription none;
  // This load succeeds with zero documents. The root flag set by the earlier mapping must still be
  // true afterwards.
  ASSERT_TRUE(none.LoadDocXML(Download("<Documents/>")));
  none.MapDocuments(root, children);
  EXPECT_TRUE(root.hasDocuments);
}

}  // namespace
