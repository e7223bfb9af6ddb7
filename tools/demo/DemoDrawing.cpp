/*
 * Draws technical drawings as PDF bytes, either of one element or of a whole model. MakeDrawing
 * gathers a mesh, title texts and property rows, then lays out a sheet of three views, a sheet
 * with an isometric view and properties, and for whole models the parts list. Each view projects
 * the mesh onto two axes, and ViewEdges reduces its triangles to the lines worth drawing. The
 * sheet count is worked out before drawing starts, because every title block prints it.
 */
#include "demo/DemoDrawing.h"

#include "demo/PdfWriter.h"

#include "BuildConfig.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

namespace sparescope::tools {

namespace {

constexpr float PAGE_WIDTH = 842.0f;  // A4 landscape, points
constexpr float PAGE_HEIGHT = 595.0f;
// A point is 1/72 inch and an inch is 25.4 mm, so one paper millimetre is about 2.835 points.
constexpr float POINTS_PER_MM = 72.0f / 25.4f;
// Tied to the row layout in MakeDrawing: 30 rows of 13 points below a heading at 541 end at 151,
// above the title block, whose top is at 130.
constexpr size_t PARTS_PER_SHEET = 30;

struct Box2 {
  float x, y, w, h;
};

using Key = std::array<long long, 3>;

// Rounds to hundredths of a model unit so that corners differing only by float noise get the same
// key: 1.004 and 1.0 both become 100.
Key Quantise(const glm::vec3& p) {
  return {std::llround(static_cast<double>(p.x) * 100.0),
          std::llround(static_cast<double>(p.y) * 100.0),
          std::llround(static_cast<double>(p.z) * 100.0)};
}

struct PartRow {
  std::string number;
  std::string description;
  std::string german;
  int quantity = 0;
  double weight = 0.0;
};

// Groups the elements by order number, keeping the order of first appearance. The first element
// with a number supplies the texts and the weight, which is that of one piece and is not
// multiplied by the quantity.
std::vector<PartRow> PartsList(const DemoModel& model) {
  std::vector<PartRow> rows;
  std::map<std::string, size_t> byNumber;
  for (size_t i = 0; i < model.elements.size(); ++i) {
    const Element& e = model.elements[i];
    // rows.size() is read before the new row is pushed, so the stored value is exactly the index
    // that row will get.
    auto [it, added] = byNumber.emplace(e.orderNumber, rows.size());
    if (added) {
      PartRow row{e.orderNumber, e.description, "", 0, model.ElementWeight(i)};
      for (const Property& p : e.userDefined) {
        if (p.name == "German name") {
          row.german = p.value;
        }
      }
      rows.push_back(row);
    }
    rows[it->second].quantity += 1;
  }
  return rows;
}

// Scale ratios of technical drawings, as model millimetres per paper millimetre.
float StandardRatio(float needed) {
  // The list must stay ascending, as the first ratio that is large enough wins: 7.4 gives 10.
  // Anything above 100 falls through to 200.
  for (float r : {0.2f, 0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 25.0f, 50.0f, 100.0f}) {
    if (r >= needed) {
      return r;
    }
  }
  return 200.0f;
}

// Ratios below one are enlargements and are written the other way round: 0.2 becomes "5:1", while
// 20 becomes "1:20".
std::string RatioText(float ratio) {
  char text[16];
  if (ratio < 1.0f) {
    std::snprintf(text, sizeof text, "%.0f:1", static_cast<double>(1.0f / ratio));
  } else {
    std::snprintf(text, sizeof text, "1:%.0f", static_cast<double>(ratio));
  }
  return text;
}

// An orthonormal set of axes in model space: right and up span the paper, and towards points from
// the model to the viewer. In each view right × up equals towards; breaking that would mirror the
// drawing.
struct View {
  const char* name;
  glm::vec3 right, up, towards;
};

const View FRONT{"Front view", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const View SIDE{"Side view from right", {0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
const View TOP{"Top view", {1, 0, 0}, {0, 0, -1}, {0, 1, 0}};

View Isometric() {
  const glm::vec3 towards = glm::normalize(glm::vec3(1, 1, 1));
  const glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), towards));
  return {"Isometric view", right, glm::cross(towards, right), towards};
}

// Returns the width and height of the projected mesh and sets centre to the middle of that
// rectangle, both in model units.
glm::vec2 Extent(const MeshData& mesh, const View& v, glm::vec2& centre) {
  glm::vec2 low(1e30f), high(-1e30f);
  for (const auto& p : mesh.positions) {
    const glm::vec2 q(glm::dot(p, v.right), glm::dot(p, v.up));
    low = glm::min(low, q);
    high = glm::max(high, q);
  }
  // Without points, low and high still hold their inverted start values, which would give a huge
  // negative size.
  if (mesh.positions.empty()) {
    low = high = glm::vec2(0.0f);
  }
  centre = (low + high) * 0.5f;
  return high - low;
}

// Places the middle of the projected mesh in the middle of the cell, raised by 6 points to leave
// room for the caption at the bottom. The scale is in points per model millimetre.
void DrawView(PdfWriter& pdf, const MeshData& mesh, const View& v, const Box2& cell, float scale) {
  glm::vec2 centre;
  Extent(mesh, v, centre);
  const glm::vec2 target(cell.x + cell.w * 0.5f, cell.y + cell.h * 0.5f + 6.0f);
  auto map = [&](glm::vec2 p) { return target + (p - centre) * scale; };
  std::vector<Segment> edges = ViewEdges(mesh, v.right, v.up, v.towards);
  // Hidden edges go first in thin grey, so that visible black lines cover them where both
  // coincide.
  for (bool hidden : {true, false}) {
    pdf.SetLineWidth(hidden ? 0.25f : 0.6f);
    const float grey = hidden ? 0.72f : 0.0f;
    pdf.SetStroke(grey, grey, grey);
    std::set<std::array<long, 4>> drawn;
    for (const Segment& s : edges) {
      if (s.hidden != hidden) {
        continue;
      }
      glm::vec2 a = map(s.a), b = map(s.b);
      // An edge seen end-on projects to a point or nearly so and would only leave a dot.
      if (glm::length(b - a) < 0.05f) {
        continue;
      }
      // Sorting the ends gives a line the same key whichever way it runs. The key rounds to 1/20
      // point, so edges lying behind one another in the view are drawn once per pass.
      if (std::tie(b.x, b.y) < std::tie(a.x, a.y)) {
        std::swap(a, b);
      }
      std::array<long, 4> key{std::lround(a.x * 20), std::lround(a.y * 20), std::lround(b.x * 20),
                              std::lround(b.y * 20)};
      if (drawn.insert(key).second) {
        pdf.Line(a.x, a.y, b.x, b.y);
      }
    }
  }
  pdf.SetStroke(0, 0, 0);
  pdf.Text(cell.x + 4.0f, cell.y + 4.0f, 7.0f, v.name, true);
}

// Overall size lines below and left of the front view.
void DrawSizes(PdfWriter& pdf, const MeshData& mesh, const Box2& cell, float scale) {
  glm::vec2 centre;
  const glm::vec2 size = Extent(mesh, FRONT, centre);
  // Must match the target in DrawView, including the 6 points, or the size lines would not line up
  // with the view.
  const glm::vec2 target(cell.x + cell.w * 0.5f, cell.y + cell.h * 0.5f + 6.0f);
  const float left = target.x - size.x * 0.5f * scale;
  const float right = target.x + size.x * 0.5f * scale;
  const float bottom = target.y - size.y * 0.5f * scale;
  const float top = target.y + size.y * 0.5f * scale;
  pdf.SetLineWidth(0.3f);
  const float y = bottom - 12.0f;
  pdf.Line(left, y, right, y);
  pdf.Line(left, y - 3, left, y + 3);
  pdf.Line(right, y - 3, right, y + 3);
  char text[32];
  // Prints the model size itself, not the length on paper, so the figure does not depend on the
  // scale.
  std::snprintf(text, sizeof text, "%.0f", static_cast<double>(size.x));
  pdf.Text((left + right) * 0.5f - PdfWriter::TextWidth(text, 7) * 0.5f, y + 2.0f, 7.0f, text);
  const float x = left - 12.0f;
  pdf.Line(x, bottom, x, top);
  pdf.Line(x - 3, bottom, x + 3, bottom);
  pdf.Line(x - 3, top, x + 3, top);
  std::snprintf(text, sizeof text, "%.0f", static_cast<double>(size.y));
  pdf.Text(x - 4.0f - PdfWriter::TextWidth(text, 7), (bottom + top) * 0.5f - 2.0f, 7.0f, text);
}

// Cuts a text to a width, ending it with an ellipsis when it had to be cut.
std::string Fit(const std::string& text, float size, float width, bool bold = false) {
  if (PdfWriter::TextWidth(text, size, bold) <= width) {
    return text;
  }
  std::string cut = text;
  // Cuts whole UTF-8 characters: continuation bytes at the end go first, then the lead byte they
  // belonged to. For "ß", bytes C3 9F, removing 9F leaves C3, which is removed as well. If nothing
  // fits, the ellipsis alone is returned.
  while (!cut.empty() && PdfWriter::TextWidth(cut + "…", size, bold) > width) {
    cut.pop_back();
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) {
      cut.pop_back();
    }
    if (!cut.empty() && static_cast<unsigned char>(cut.back()) >= 0xC0) {
      cut.pop_back();
    }
  }
  return cut + "…";
}

// Ready-formatted texts for the title block. A field stays empty when the model has no matching
// property.
struct TitleData {
  std::string title;
  std::string german;
  std::string number;
  std::string material;
  std::string weight;
  std::string scale;
};

// Draws the block at the lower right, from 522 to 822 across and 20 to 130 up. Number, weight and
// scale are printed uncut, so they have to be short enough for their fields.
void TitleBlock(PdfWriter& pdf, const TitleData& t, size_t sheet, size_t sheets) {
  const float x = 522.0f, y = 20.0f, w = 300.0f;
  pdf.SetStroke(0, 0, 0);
  pdf.SetLineWidth(0.8f);
  pdf.Rect(x, y, w, 110.0f);
  pdf.SetLineWidth(0.4f);
  for (float row : {30.0f, 55.0f, 80.0f, 95.0f}) {
    pdf.Line(x, y + row, x + w, y + row);
  }
  // The dividers end at different heights: the lowest row has three fields of 100 points, the row
  // above it one of 200 and one of 100.
  pdf.Line(x + 200.0f, y, x + 200.0f, y + 55.0f);
  pdf.Line(x + 100.0f, y, x + 100.0f, y + 30.0f);
  auto label = [&](float lx, float ly, const char* text) { pdf.Text(lx + 3, ly, 5.5f, text); };
  pdf.Text(
      x + 3, y + 99, 8.0f,
      Fit(std::string("Sparescope demo catalogue — company ") + config::DEMO_COMPANY, 8, w - 6));
  pdf.Text(x + 3, y + 84, 10.0f, Fit(t.title, 10, w - 6, true), true);
  pdf.Text(x + 3, y + 70, 8.0f, Fit(t.german, 8, w - 6));
  label(x, y + 48, "Order number");
  pdf.Text(x + 3, y + 35, 12.0f, t.number, true);
  label(x + 200, y + 48, "Scale");
  pdf.Text(x + 203, y + 35, 10.0f, t.scale);
  label(x, y + 23, "Material");
  pdf.Text(x + 3, y + 8, 7.0f, Fit(t.material, 7, 94));
  label(x + 100, y + 23, "Weight");
  pdf.Text(x + 103, y + 8, 7.0f, t.weight);
  label(x + 200, y + 23, "Sheet");
  pdf.Text(x + 203, y + 8, 8.0f, std::to_string(sheet) + " of " + std::to_string(sheets));
}

// Starts a new page, so it has to come before anything else drawn on a sheet.
void Frame(PdfWriter& pdf) {
  pdf.BeginPage(PAGE_WIDTH, PAGE_HEIGHT);
  pdf.SetLineWidth(1.0f);
  pdf.Rect(15.0f, 15.0f, PAGE_WIDTH - 30.0f, PAGE_HEIGHT - 30.0f);
}

}  // namespace

// Collects the triangles meeting at each edge, then keeps borders, outlines and sharp creases,
// dropping the edges between nearly flat neighbours. The result is in model units on the right and
// up axes; scaling is left to the caller.
std::vector<Segment> ViewEdges(const MeshData& mesh, const glm::vec3& right, const glm::vec3& up,
                               const glm::vec3& towards) {
  struct EdgeFaces {
    glm::vec3 a, b;
    std::vector<glm::vec3> normals;
  };
  std::map<std::pair<Key, Key>, EdgeFaces> edges;
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const glm::vec3 p[3] = {mesh.positions[mesh.indices[t]], mesh.positions[mesh.indices[t + 1]],
                            mesh.positions[mesh.indices[t + 2]]};
    const glm::vec3 cross = glm::cross(p[1] - p[0], p[2] - p[0]);
    // A triangle without area has no direction, and normalising its zero vector would spread NaN
    // into the tests below.
    if (glm::length(cross) <= 0.0f) {
      continue;
    }
    const glm::vec3 n = glm::normalize(cross);
    for (int k = 0; k < 3; ++k) {
      Key ka = Quantise(p[k]);
      Key kb = Quantise(p[(k + 1) % 3]);
      // Neighbouring triangles usually run along their common edge in opposite directions. Putting
      // the smaller key first brings both into one entry.
      const bool swapped = kb < ka;
      auto& e = edges[swapped ? std::make_pair(kb, ka) : std::make_pair(ka, kb)];
      if (e.normals.empty()) {
        e.a = swapped ? p[(k + 1) % 3] : p[k];
        e.b = swapped ? p[k] : p[(k + 1) % 3];
      }
      e.normals.push_back(n);
    }
  }
  // Compared with the dot product of two unit normals, where a smaller value means a sharper bend.
  // Faces 15 degrees apart give 0.966, above the limit of about 0.940, and stay smooth; 45 degrees
  // gives 0.707 and is drawn.
  const float crease = std::cos(glm::radians(20.0f));
  std::vector<Segment> out;
  for (const auto& [key, e] : edges) {
    // An edge with one face is an open border, and one with three or more has no single pair to
    // compare. Both kinds are kept and count as visible.
    bool keep = e.normals.size() != 2;
    bool hidden = false;
    if (!keep) {
      const float f0 = glm::dot(e.normals[0], towards);
      const float f1 = glm::dot(e.normals[1], towards);
      const bool outline = (f0 > 1e-4f) != (f1 > 1e-4f);
      keep = outline || glm::dot(e.normals[0], e.normals[1]) < crease;
      // Decided by the two faces alone, without testing what lies in front. In the front view of a
      // box, the rear edges join a face turned away with one seen edge-on, so they are hidden; the
      // front edges are outlines.
      hidden = !outline && f0 <= 1e-4f && f1 <= 1e-4f;
    }
    if (keep) {
      out.push_back({{glm::dot(e.a, right), glm::dot(e.a, up)},
                     {glm::dot(e.b, right), glm::dot(e.b, up)},
                     hidden});
    }
  }
  return out;
}

size_t DrawingSheets(const DemoModel& model, const Drawing& drawing) {
  if (drawing.element >= 0) {
    return 2;
  }
  const size_t rows = PartsList(model).size();
  // Rounds up to full sheets, with at least one list sheet even for an empty model: 31 rows need
  // two, which makes four sheets in all.
  return 2 + std::max<size_t>(1, (rows + PARTS_PER_SHEET - 1) / PARTS_PER_SHEET);
}

// A drawing with an element index of zero or more shows that element's shape alone, unplaced; a
// negative index shows the whole model with its elements in position.
std::vector<std::uint8_t> MakeDrawing(const DemoModel& model, const Drawing& drawing) {
  MeshData mesh;
  TitleData title;
  std::vector<Property> rows;
  if (drawing.element >= 0) {
    const auto index = static_cast<size_t>(drawing.element);
    const Element& e = model.elements[index];
    mesh = model.shapes[e.shape].Combined();
    title.title = e.description;
    title.number = e.orderNumber;
    const auto [w, u] = WeightText(model.ElementWeight(index));
    title.weight = w + " " + u;
    rows = {{"Description", e.description},
            {"Order number", e.orderNumber},
            {"Dimension", DemoModel::DimensionText(mesh) + " mm"},
            {"Weight", title.weight},
            {"Bought part", e.buyPart ? "Yes" : "No"}};
    for (const Property& p : e.userDefined) {
      rows.push_back(p);
      if (p.name == "Material") {
        title.material = p.value;
      }
      if (p.name == "German name") {
        title.german = p.value;
      }
    }
  } else {
    for (size_t i = 0; i < model.elements.size(); ++i) {
      mesh.Append(model.PlacedMesh(i));
    }
    title.title = model.description;
    title.number = model.orderNumber;
    const auto [w, u] = WeightText(model.TotalWeight());
    title.weight = w + " " + u;
    title.material = "see parts list";
    rows = {{"Description", model.description},
            {"Order number", model.orderNumber},
            {"Dimension", DemoModel::DimensionText(mesh) + " mm"},
            {"Weight", title.weight},
            {"Elements", std::to_string(model.elements.size())}};
    for (const Property& p : model.userDefined) {
      rows.push_back(p);
      if (p.name == "German name") {
        title.german = p.value;
      }
    }
  }
  const size_t sheets = DrawingSheets(model, drawing);
  PdfWriter pdf(title.number + " " + title.title);

  // Sheet 1: three views at one standard scale.
  const Box2 front{30, 250, 480, 315}, side{520, 250, 292, 315}, top{30, 30, 480, 210};
  glm::vec2 c;
  const glm::vec2 f = Extent(mesh, FRONT, c), s = Extent(mesh, SIDE, c), t = Extent(mesh, TOP, c);
  // The largest scale, in points per model millimetre, at which all three views fill at most 80%
  // of their cells. Extents below 1 count as 1, which avoids dividing by zero for flat or empty
  // meshes.
  const float fit = 0.8f * std::min({front.w / std::max(f.x, 1.0f), front.h / std::max(f.y, 1.0f),
                                     side.w / std::max(s.x, 1.0f), side.h / std::max(s.y, 1.0f),
                                     top.w / std::max(t.x, 1.0f), top.h / std::max(t.y, 1.0f)});
  // If the front width is the tightest at 1000 mm, fit is 0.8 * 480 / 1000 = 0.384 and the ratio
  // needed is about 7.4. That becomes 1:10, and the view is about 283 points wide. Rounding the
  // ratio up only shrinks the views, so they still fit.
  const float ratio = StandardRatio(POINTS_PER_MM / fit);
  const float scale = POINTS_PER_MM / ratio;
  title.scale = RatioText(ratio);
  Frame(pdf);
  DrawView(pdf, mesh, FRONT, front, scale);
  DrawSizes(pdf, mesh, front, scale);
  DrawView(pdf, mesh, SIDE, side, scale);
  DrawView(pdf, mesh, TOP, top, scale);
  pdf.SetLineWidth(0.3f);
  pdf.Line(515, 140, 515, 570);
  pdf.Line(20, 245, 822, 245);
  pdf.Text(530, 225, 7.0f, "General tolerances ISO 2768-m. All dimensions in mm.");
  pdf.Text(530, 214, 7.0f, "Allgemeintoleranzen ISO 2768-m. Maße in mm, Kanten gebrochen.");
  TitleBlock(pdf, title, 1, sheets);

  // Sheet 2: isometric view and the properties.
  Frame(pdf);
  const View iso = Isometric();
  const Box2 isoCell{30, 140, 782, 425};
  const glm::vec2 e = Extent(mesh, iso, c);
  // This view fills 85% of its cell at a scale of its own, matching no standard ratio, hence the
  // "not to scale" in its title block.
  DrawView(pdf, mesh, iso, isoCell,
           0.85f * std::min(isoCell.w / std::max(e.x, 1.0f), isoCell.h / std::max(e.y, 1.0f)));
  float y = 120.0f;
  pdf.Text(30, y, 9.0f, "Properties", true);
  for (const Property& p : rows) {
    y -= 11.0f;
    // Rows start at 109 and step down by 11, so eight fit above the frame. Five are the fixed
    // ones, which leaves room for three user-defined properties.
    if (y < 24.0f) {
      break;
    }
    pdf.Text(30, y, 7.5f, Fit(p.name, 7.5f, 110));
    // The value column ends at 505, left of the title block at 522.
    pdf.Text(145, y, 7.5f, Fit(p.value, 7.5f, 360));
  }
  TitleData isoTitle = title;
  isoTitle.scale = "not to scale";
  TitleBlock(pdf, isoTitle, 2, sheets);

  // Further sheets of a whole model: the parts list.
  if (drawing.element < 0) {
    // The same grouping that DrawingSheets counted, so the sheets of this loop hold exactly these
    // rows.
    const std::vector<PartRow> parts = PartsList(model);
    for (size_t sheet = 3; sheet <= sheets; ++sheet) {
      const size_t first = (sheet - 3) * PARTS_PER_SHEET;
      Frame(pdf);
      // Left edges of the columns. The widths given to Fit below are the distance to the next
      // column less 5 points, such as 380 - 170 - 5 = 205, and have to change with them.
      const float columns[] = {30, 60, 90, 170, 380, 520};
      float row = 555.0f;
      pdf.Text(30, row + 8, 11.0f, "Parts list", true);
      row -= 14.0f;
      const char* heads[] = {"Pos.", "Qty", "Order number", "Description", "German name", "Weight"};
      for (int k = 0; k < 6; ++k) {
        pdf.Text(columns[k], row, 7.5f, heads[k], true);
      }
      pdf.SetLineWidth(0.4f);
      pdf.Line(28, row - 4, 600, row - 4);
      for (size_t i = first; i < std::min(parts.size(), first + PARTS_PER_SHEET); ++i) {
        row -= 13.0f;
        const PartRow& p = parts[i];
        const auto [w, u] = WeightText(p.weight);
        // Positions run on across sheets: sheet 4 starts at index 30 and so at position 31.
        pdf.Text(columns[0], row, 7.5f, std::to_string(i + 1));
        pdf.Text(columns[1], row, 7.5f, std::to_string(p.quantity));
        pdf.Text(columns[2], row, 7.5f, p.number);
        pdf.Text(columns[3], row, 7.5f, Fit(p.description, 7.5f, 205));
        pdf.Text(columns[4], row, 7.5f, Fit(p.german, 7.5f, 135));
        pdf.Text(columns[5], row, 7.5f, w + " " + u);
        pdf.SetLineWidth(0.2f);
        pdf.Line(28, row - 4, 600, row - 4);
      }
      TitleData listTitle = title;
      listTitle.scale = "—";
      TitleBlock(pdf, listTitle, sheet, sheets);
    }
  }
  return pdf.Finish();
}

}  // namespace sparescope::tools
