/*
 * Checks the PDF writer in two ways: its conversion of UTF-8 text to WinAnsi, and the bytes of a
 * finished three-page document. The document is first parsed by hand to verify its cross-reference
 * table, then read back through ReadPdf for its page count, text and warnings.
 */
#include "demo/PdfWriter.h"

#include "PdfReader.h"

#include <gtest/gtest.h>

#include <string>

namespace sparescope::tools {
namespace {

TEST(PdfWriter, ConvertsUtf8ToWinAnsi) {
  struct Case {
    const char* utf8;
    const char* winAnsi;
  } cases[] = {
      {"Plain ASCII (1-2)", "Plain ASCII (1-2)"},
      {"Maße für Öl",
       "Ma\xDF"
       "e f\xFC"
       "r \xD6l"},
      {"Ø 40 – 50 € “x”", "\xD8 40 \x96 50 \x80 \x93x\x94"},
      {"日本", "??"},                   // not in WinAnsi
      {"bad \xFF byte", "bad ? byte"},  // not UTF-8
      {"cut \xC3", "cut ?"},            // sequence cut short
      {"tab\there", "tab?here"},        // control characters do not print
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PdfWriter::ToWinAnsi(c.utf8), c.winAnsi) << c.utf8;
  }
}

TEST(PdfWriter, WritesPagesThatMuPdfReadsWithoutRepair) {
  // Parentheses and backslashes have a meaning in PDF strings, so the title tests their escaping.
  PdfWriter pdf("Test (drawing) \\ Maße");
  for (int page = 1; page <= 3; ++page) {
    pdf.BeginPage(842, 595);
    pdf.SetLineWidth(0.5f);
    pdf.Rect(20, 20, 802, 555);
    pdf.Circle(200, 300, 80);
    pdf.Line(0, 0, 842, 595);
    pdf.Text(40, 40, 12, "Sheet " + std::to_string(page) + " (of 3) – Maße Größe", page == 2);
  }
  EXPECT_EQ(pdf.PageCount(), 3u);
  const std::vector<std::uint8_t> bytes = pdf.Finish();
  const std::string text(bytes.begin(), bytes.end());

  // Every cross-reference entry points at the start of its object.
  const size_t xref = std::stoul(text.substr(text.rfind("startxref\n") + 10));
  ASSERT_EQ(text.compare(xref, 5, "xref\n"), 0);
  // "0 <count>", then entries of exactly 20 bytes: the free head, then one per object.
  const size_t header = text.find('\n', xref + 5);
  // The count starts after "xref\n" and "0 ", 7 characters in. With "0 12\n" the newline is at
  // xref + 9, which leaves 2 digits.
  const int count = std::stoi(text.substr(xref + 7, header - xref - 7));
  EXPECT_EQ(text.compare(header + 1, 20, "0000000000 65535 f \n"), 0);
  int object = 0;
  for (int i = 1; i < count; ++i) {
    const std::string entry = text.substr(header + 1 + 20 * static_cast<size_t>(i), 20);
    ASSERT_EQ(entry.substr(10), " 00000 n \n") << entry;
    ++object;
    const size_t offset = std::stoul(entry.substr(0, 10));
    // " 0 obj" has 6 characters, so object 11 compares 8: "11 0 obj".
    EXPECT_EQ(
        text.compare(offset, std::to_string(object).size() + 6, std::to_string(object) + " 0 obj"),
        0)
        << "object " << object;
  }
  // Two objects for each of the three pages and five others make 11.
  EXPECT_EQ(object, 5 + 2 * 3);

  const auto content = testing::ReadPdf(bytes);
  ASSERT_TRUE(content.opened) << content.error;
  // front() is evaluated only when the check fails, so it never runs on an empty list.
  EXPECT_TRUE(content.warnings.empty()) << content.warnings.front();
  ASSERT_EQ(content.pages.size(), 3u);
  EXPECT_NE(content.pages[1].find("Sheet 2 (of 3) – Maße Größe"), std::string::npos)
      << content.pages[1];
}

}  // namespace
}  // namespace sparescope::tools
