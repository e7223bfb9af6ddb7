#include "demo/PdfWriter.h"

#include "PdfReader.h"

#include <gtest/gtest.h>

#include <regex>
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
  std::regex entry(R"((\d{10}) 00000 n )");
  int object = 0;
  for (auto it = std::sregex_iterator(text.begin() + static_cast<long>(xref), text.end(), entry);
       it != std::sregex_iterator(); ++it) {
    ++object;
    const size_t offset = std::stoul((*it)[1]);
    EXPECT_EQ(
        text.compare(offset, std::to_string(object).size() + 6, std::to_string(object) + " 0 obj"),
        0)
        << "object " << object;
  }
  EXPECT_EQ(object, 5 + 2 * 3);

  const auto content = testing::ReadPdf(bytes);
  ASSERT_TRUE(content.opened) << content.error;
  EXPECT_TRUE(content.warnings.empty()) << content.warnings.front();
  ASSERT_EQ(content.pages.size(), 3u);
  EXPECT_NE(content.pages[1].find("Sheet 2 (of 3) – Maße Größe"), std::string::npos)
      << content.pages[1];
}

}  // namespace
}  // namespace sparescope::tools
