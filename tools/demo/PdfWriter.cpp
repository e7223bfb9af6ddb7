/*
 * Collects drawing calls as PDF operators in a text buffer per page and turns them into a complete
 * file at the end. BeginPage() has to come before any drawing, because the calls append to the
 * latest page. Text and the title are converted to single WinAnsi bytes and escaped before they
 * enter the file. Finish() compresses the pages, numbers the objects in the order it writes them
 * and notes their byte offsets for the cross-reference table; it changes nothing in the writer.
 */
#include "demo/PdfWriter.h"

#include "platform/log/Assert.h"

#include <zlib.h>

#include <cstdio>

namespace sparescope::tools {

namespace {

// Helvetica advance widths (1/1000 em) of the characters 32 to 126.
constexpr short HELVETICA[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333,  278, 278, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667,
    611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667,  611, 722, 667, 944, 667,
    667, 611, 278, 278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278,  556, 556, 222, 222, 500,
    222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500,  500, 334, 260, 334, 584};

std::string Number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
  std::string s = text;
  // Trailing zeros only make the stream longer.
  while (!s.empty() && s.back() == '0') {
    s.pop_back();
  }
  if (!s.empty() && s.back() == '.') {
    s.pop_back();
  }
  return s == "-0" ? "0" : s;
}

// The Windows-1252 byte of a code point in 0x80..0x9F's special range, or 0.
unsigned char SpecialWinAnsi(char32_t c) {
  struct Map {
    char32_t code;
    unsigned char byte;
  };
  static const Map MAP[] = {{0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84},
                            {0x2026, 0x85}, {0x2020, 0x86}, {0x2021, 0x87}, {0x02C6, 0x88},
                            {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
                            {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93},
                            {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97},
                            {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
                            {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};
  // No entry maps to byte 0, so 0 can stand for a character that is not in the table.
  for (const Map& m : MAP) {
    if (m.code == c) {
      return m.byte;
    }
  }
  return 0;
}

std::vector<std::uint8_t> Deflate(const std::string& data) {
  // compressBound() gives the largest size the result can have, so the buffer cannot be too small
  // even for data that does not compress. compress2() then overwrites size with the real length,
  // and the vector is cut to it.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<std::uint8_t> out(size);
  const int status = compress2(out.data(), &size, reinterpret_cast<const Bytef*>(data.data()),
                               static_cast<uLong>(data.size()), 9);
  SPARESCOPE_ASSERT(status == Z_OK, "PdfWriter::Finish(): compression failed");
  out.resize(size);
  return out;
}

}  // namespace

PdfWriter::PdfWriter(std::string documentTitle) : title(std::move(documentTitle)) {}

// A PDF page starts with the default graphics state, so line width and colours set on an earlier
// page do not carry over and must be set again.
void PdfWriter::BeginPage(float width, float height) {
  pages.push_back(Page{width, height, ""});
}

// The reference holds only until the next BeginPage(), whose push_back may move the pages.
PdfWriter::Page& PdfWriter::Current() {
  SPARESCOPE_ASSERT(!pages.empty(), "PdfWriter: drawing before BeginPage()");
  return pages.back();
}

void PdfWriter::SetLineWidth(float width) {
  Current().content += Number(width) + " w\n";
}

void PdfWriter::SetStroke(float r, float g, float b) {
  Current().content += Number(r) + " " + Number(g) + " " + Number(b) + " RG\n";
}

void PdfWriter::SetFill(float r, float g, float b) {
  Current().content += Number(r) + " " + Number(g) + " " + Number(b) + " rg\n";
}

void PdfWriter::Line(float x1, float y1, float x2, float y2) {
  Current().content +=
      Number(x1) + " " + Number(y1) + " m " + Number(x2) + " " + Number(y2) + " l S\n";
}

// The fill variant paints the inside with the SetFill() colour and draws no outline; the other
// strokes the outline with the SetStroke() colour and the current line width.
void PdfWriter::Rect(float x, float y, float width, float height, bool fill) {
  Current().content += Number(x) + " " + Number(y) + " " + Number(width) + " " + Number(height) +
                       (fill ? " re f\n" : " re S\n");
}

void PdfWriter::Circle(float cx, float cy, float r) {
  // The control distance of a quarter circle as one cubic Bézier curve.
  const float k = 0.5522847f * r;
  std::string& c = Current().content;
  // The path starts at the rightmost point and runs counter-clockwise over the top, the left and
  // the bottom back to it. Each curve begins where the one before ended, so the order of the four
  // is fixed, and the single S at the end strokes them as one path.
  c += Number(cx + r) + " " + Number(cy) + " m\n";
  c += Number(cx + r) + " " + Number(cy + k) + " " + Number(cx + k) + " " + Number(cy + r) + " " +
       Number(cx) + " " + Number(cy + r) + " c\n";
  c += Number(cx - k) + " " + Number(cy + r) + " " + Number(cx - r) + " " + Number(cy + k) + " " +
       Number(cx - r) + " " + Number(cy) + " c\n";
  c += Number(cx - r) + " " + Number(cy - k) + " " + Number(cx - k) + " " + Number(cy - r) + " " +
       Number(cx) + " " + Number(cy - r) + " c\n";
  c += Number(cx + k) + " " + Number(cy - r) + " " + Number(cx + r) + " " + Number(cy - k) + " " +
       Number(cx + r) + " " + Number(cy) + " c S\n";
}

void PdfWriter::Text(float x, float y, float size, std::string_view utf8, bool bold) {
  std::string escaped;
  // Parentheses delimit a PDF string and the backslash escapes, so these three need a backslash in
  // front: "M8 (x2)" is written as "M8 \(x2\)". An unescaped unbalanced parenthesis would break
  // the rest of the page's content.
  for (char c : ToWinAnsi(utf8)) {
    if (c == '(' || c == ')' || c == '\\') {
      escaped += '\\';
    }
    escaped += c;
  }
  Current().content += std::string("BT /") + (bold ? "F2 " : "F1 ") + Number(size) + " Tf " +
                       Number(x) + " " + Number(y) + " Td (" + escaped + ") Tj ET\n";
}

float PdfWriter::TextWidth(std::string_view utf8, float size, bool bold) {
  float units = 0.0f;
  // Bytes are read as unsigned so that those from 0x80 up do not become negative. Outside the
  // table a byte counts as 556 units, the width of a digit. "AB" at size 10 is 667 + 667 units, so
  // 13.34 points, or about 14.14 in bold.
  for (unsigned char c : ToWinAnsi(utf8)) {
    units += (c >= 32 && c <= 126) ? HELVETICA[c - 32] : 556.0f;
  }
  // Helvetica-Bold runs about six percent wider; close enough for fitting text into boxes.
  return units * size / 1000.0f * (bold ? 1.06f : 1.0f);
}

std::string PdfWriter::ToWinAnsi(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte's high bits tell the sequence length. A stray continuation byte gives 0 and is
    // replaced by one question mark, as is a lead byte whose sequence would run past the end.
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    if (length == 0 || i + static_cast<size_t>(length) > utf8.size()) {
      out += '?';
      ++i;
      continue;
    }
    // The mask drops the length bits of the lead byte, and each following byte adds six bits. For
    // "ä", bytes C3 A4, the lead leaves 3, and 3 * 64 + 0x24 is 0xE4.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      code = (code << 6) | (next & 0x3F);
    }
    if (!valid) {
      out += '?';
      // Only the lead byte is skipped, so the byte that broke the sequence is examined again and a
      // valid character there is kept.
      ++i;
      continue;
    }
    i += static_cast<size_t>(length);
    // Printable ASCII and 0xA0 to 0xFF have the same value in Windows-1252. Control characters,
    // line breaks included, fall through to the question mark.
    if (code >= 0x20 && code < 0x7F) {
      out += static_cast<char>(code);
    } else if (code >= 0xA0 && code <= 0xFF) {
      out += static_cast<char>(code);
    } else if (unsigned char special = SpecialWinAnsi(code)) {
      out += static_cast<char>(special);
    } else {
      out += '?';
    }
  }
  return out;
}

std::vector<std::uint8_t> PdfWriter::Finish() const {
  std::string file = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  // The offset is noted before the object is written, and the object's number is the count so far,
  // so numbers start at 1 and offsets[n - 1] belongs to object n.
  auto object = [&](const std::string& body) {
    offsets.push_back(file.size());
    file += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  std::string kids;
  for (size_t i = 0; i < pages.size(); ++i) {
    // Objects 1 to 5 are the catalogue, page tree, two fonts and document information, so page i
    // is object 6 + 2i and its content 7 + 2i; the second page is 8 with content 9. These numbers
    // are written out by hand, so an object added or moved below shifts the references here, in
    // the pages and in the trailer.
    kids += (i ? " " : "") + std::to_string(6 + 2 * i) + " 0 R";
  }
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  std::string escapedTitle;
  for (char c : ToWinAnsi(title)) {
    if (c == '(' || c == ')' || c == '\\') {
      escapedTitle += '\\';
    }
    escapedTitle += c;
  }
  object("<< /Title (" + escapedTitle + ") /Producer (sparescope-model) >>");
  for (size_t i = 0; i < pages.size(); ++i) {
    const Page& page = pages[i];
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(page.width) + " " +
           Number(page.height) + "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents " +
           std::to_string(7 + 2 * i) + " 0 R >>");
    const std::vector<std::uint8_t> packed = Deflate(page.content);
    // Length counts the compressed bytes alone, without the line breaks around them. The string is
    // built from a range because the data may contain zero bytes.
    object("<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" +
           std::string(packed.begin(), packed.end()) + "\nendstream");
  }
  const size_t xref = file.size();
  // The table has one entry more than there are objects, for the reserved object 0 that heads the
  // free list.
  file += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[24];
    // Each entry must be exactly 20 bytes, because readers find an object's entry by multiplying.
    // The space before the line break is part of that length.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    file += entry;
  }
  file += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
          " /Root 1 0 R /Info 5 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return std::vector<std::uint8_t>(file.begin(), file.end());
}

}  // namespace sparescope::tools
