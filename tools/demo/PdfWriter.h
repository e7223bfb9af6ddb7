#pragma once
// A small PDF writer for generated drawings: pages with lines, rectangles, circles (four
// Bézier curves each) and text in the standard Helvetica fonts with WinAnsi encoding, so
// Western European text (umlauts, ß, Ø, dashes) prints as it should. Page content is
// Flate-compressed; the file carries no dates or ids, so the same calls give the same bytes.
// Coordinates are PDF points from the lower left corner of the page.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::tools {

class PdfWriter {
 public:
  explicit PdfWriter(std::string title);

  // Starts a new page; drawing calls go to the latest page.
  void BeginPage(float width, float height);
  size_t PageCount() const { return pages.size(); }

  void SetLineWidth(float width);
  // Stroke and fill colour, each channel 0..1.
  void SetStroke(float r, float g, float b);
  void SetFill(float r, float g, float b);
  void Line(float x1, float y1, float x2, float y2);
  void Rect(float x, float y, float width, float height, bool fill = false);
  void Circle(float cx, float cy, float radius);
  // Text with its baseline starting at (x, y); UTF-8 in, WinAnsi out (characters that
  // WinAnsi lacks print as "?").
  void Text(float x, float y, float size, std::string_view utf8, bool bold = false);
  // The width of a text in points, from the Helvetica metrics.
  static float TextWidth(std::string_view utf8, float size, bool bold = false);

  // The complete file: header, objects, cross-reference table and trailer.
  std::vector<std::uint8_t> Finish() const;

  // UTF-8 to WinAnsi (Windows-1252) bytes; a malformed or unmapped character becomes "?".
  static std::string ToWinAnsi(std::string_view utf8);

 private:
  struct Page {
    float width = 0;
    float height = 0;
    std::string content;
  };
  Page& Current();

  std::string title;
  std::vector<Page> pages;
};

}  // namespace sparescope::tools
