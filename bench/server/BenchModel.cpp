// sparescope-bench-model OUTDIR ELEMENTS: writes a model folder for the server load benchmark
// (data/000.gz, data/info.xml, folders.txt, documents/documents.xml with one PDF drawing,
// preview.png). Each element is a 64 x 64 height-field patch with normals, so the compressed
// model grows by about 110 KB per element; the output is the same for the same arguments.

#include "formats/ModelRecords.h"
#include "formats/ModelWriter.h"
#include "formats/QVLT_bin.h"
#include "platform/image/Image.h"

#include <glm/geometric.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using namespace sparescope::formats;

namespace {

// Generates a complete model folder from an output path and an element count. main checks the
// arguments, names the model after the folder, builds the raw records with ModelBuffer, compresses
// them and writes each file through Write, stopping at the first failure. ModelBuffer and InfoXml
// both take names from ElementName, so a description entry and its node carry the same text. The
// noise comes from Random with fixed seeds, never from the clock.
constexpr int GRID = 64;  // vertices along each side of a patch
constexpr int MAX_ELEMENTS = 2000;

// A small deterministic generator, so the files are the same on every run.
struct Random {
  std::uint32_t state;
  // Unsigned overflow wraps, which gives the step its modulus of 2^32. The upper 24 bits divided
  // by 2^24 fit a float exactly, so the result is at least 0 and always below 1. Each call moves
  // the state on, so adding or moving a call changes all later values.
  float Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  }
};

// Builds 64 x 64 = 4,096 vertices and 2 * 63 * 63 = 7,938 triangles. The counts are set up front
// and must match what the loops push. The phase shifts the waves per element, so patches differ in
// shape as well as noise.
MeshRecord Patch(int element, Random& random) {
  MeshRecord mesh;
  mesh.flags = MESH_NORMALS;
  mesh.vertexCount = GRID * GRID;
  mesh.triangleCount = 2 * (GRID - 1) * (GRID - 1);
  const float phase = 0.37f * static_cast<float>(element);
  auto height = [&](int x, int y) {
    return 4.0f * std::sin(0.21f * static_cast<float>(x) + phase) *
           std::cos(0.17f * static_cast<float>(y) - phase);
  };
  for (int y = 0; y < GRID; ++y) {
    for (int x = 0; x < GRID; ++x) {
      // A little noise keeps the geometry from being a pattern gzip folds away.
      float h = height(x, y) + 0.05f * random.Next();
      mesh.positions.emplace_back(static_cast<float>(x), h, static_cast<float>(y));
      // Slopes are taken across two cells from the smooth height, without the noise. height is a
      // formula, not a table, so x - 1 and x + 1 also work on the border. The cross product's y is
      // always 4, so it points up and never has zero length.
      glm::vec3 dx(2.0f, height(x + 1, y) - height(x - 1, y), 0.0f);
      glm::vec3 dy(0.0f, height(x, y + 1) - height(x, y - 1), 2.0f);
      mesh.normals.push_back(glm::normalize(glm::cross(dy, dx)));
    }
  }
  for (int y = 0; y + 1 < GRID; ++y) {
    for (int x = 0; x + 1 < GRID; ++x) {
      // For x = 2 and y = 1, corner is 66 and next, one row on, is 130. The triangles 66, 130, 67
      // and 67, 130, 131 wind so that their front faces up, as the normals do.
      auto corner = static_cast<std::uint32_t>(y * GRID + x);
      auto next = corner + static_cast<std::uint32_t>(GRID);
      mesh.indices.insert(mesh.indices.end(),
                          {corner, next, corner + 1, corner + 1, next, next + 1});
    }
  }
  mesh.colour = glm::vec4(0.3f + 0.6f * random.Next(), 0.4f, 0.8f - 0.5f * random.Next(), 1.0f);
  return mesh;
}

std::string ElementName(int element) {
  return "Plate " + std::to_string(element + 1);
}

// Element 0 gives BP-0001. MAX_ELEMENTS keeps the number within four digits, well inside the
// buffer.
std::string OrderNumber(int element) {
  char text[16];
  std::snprintf(text, sizeof text, "BP-%04d", element + 1);
  return text;
}

// Writes the root first, with an empty parent name, then each element's transform with the root as
// parent and its mesh straight after. Patch puts no node name into the mesh record, so keep the
// two writes together.
std::vector<std::uint8_t> ModelBuffer(const std::string& rootName, int elements) {
  ModelWriter writer(2);
  writer.Write(TransformRecord{"", rootName, glm::vec3(0.0f), glm::vec4(0.0f), glm::vec3(1.0f)});
  // The seed depends on the element count, so a smaller model is not simply the beginning of a
  // larger one.
  Random random{static_cast<std::uint32_t>(elements) * 7919u + 17u};
  for (int e = 0; e < elements; ++e) {
    // Eight patches to a row. Each is 63 wide, so a step of 70 leaves a gap of 7; element 10 lands
    // at x = 140, z = 70.
    glm::vec3 position(static_cast<float>(e % 8) * 70.0f, 0.0f, static_cast<float>(e / 8) * 70.0f);
    writer.Write(
        TransformRecord{rootName, ElementName(e), position, glm::vec4(0.0f), glm::vec3(1.0f)});
    writer.Write(Patch(e, random));
  }
  return writer.Take();
}

std::string InfoXml(const std::string& rootName, int elements) {
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<Model DisplayName=\"" << rootName << "\" DataType=\"Assembly\" IsBuyPart=\"No\">\n"
      << "  <Property DisplayName=\"Description\" Value=\"Load test " << rootName << "\"/>\n"
      << "  <Property DisplayName=\"Order Number\" Value=\"BM-0001\"/>\n";
  for (int e = 0; e < elements; ++e) {
    xml << "  <Occurrence DisplayName=\"" << ElementName(e) << "\" DataType=\"part\" IsBuyPart=\""
        << (e % 3 == 0 ? "Yes" : "No") << "\">\n"
        << "    <Property DisplayName=\"Order Number\" Value=\"" << OrderNumber(e) << "\"/>\n"
        << "    <Property DisplayName=\"Dimension\" Value=\"63 x 8 x 63\" Unit=\"mm\"/>\n"
        << "    <Property DisplayName=\"Weight\" Value=\"" << 120 + 7 * e << "\" Unit=\"g\"/>\n"
        << "    <UDPs><UDP DisplayName=\"Material\" Value=\"" << (e % 2 ? "Steel" : "Aluminium")
        << "\"/></UDPs>\n"
        << "  </Occurrence>\n";
  }
  xml << "</Model>\n";
  return xml.str();
}

// A one-page PDF with the drawing's title block as text and a frame; offsets in the
// cross-reference table are counted as the objects are written.
std::string DrawingPdf(const std::string& title) {
  // The page is 595 x 842, so the frame keeps a margin of 20 on all sides. The text is complete
  // before the objects are made because its length goes into the stream's dictionary.
  std::string content = "1 w 20 20 555 802 re S 20 20 555 60 re S BT /F1 14 Tf 30 50 Td (" + title +
                        " - BM-0001) Tj ET";
  // An object's number is its index plus one, and references such as "4 0 R" rely on it:
  // reordering this list means renumbering them.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it points at the object's first byte; the first is
    // 9, the length of the header line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[24];
    // An entry must be exactly 20 bytes, as readers find entries by multiplication; the space
    // before the newline makes up the length.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// A 256 x 256 preview: a shaded gradient with noise, about the size of a rendered one.
std::string PreviewPng() {
  constexpr int SIZE = 256;
  std::vector<std::uint8_t> rgba(SIZE * SIZE * 4);
  Random random{99u};
  for (int y = 0; y < SIZE; ++y) {
    for (int x = 0; x < SIZE; ++x) {
      std::uint8_t* p = &rgba[static_cast<size_t>((y * SIZE + x) * 4)];
      auto noise = static_cast<int>(random.Next() * 24.0f);
      // The noise is at most 23, so the largest value here is 191 + 23 = 214 and the byte cannot
      // wrap.
      p[0] = static_cast<std::uint8_t>(x * 3 / 4 + noise);
      p[1] = static_cast<std::uint8_t>(y * 3 / 4 + noise);
      p[2] = static_cast<std::uint8_t>(160 + noise);
      p[3] = 255;
    }
  }
  const std::vector<std::uint8_t> png = sparescope::platform::EncodePng(SIZE, SIZE, 4, rgba);
  return std::string(png.begin(), png.end());
}

// Creates missing parent folders and replaces an existing file. A failure is reported here, so
// callers need only the result.
bool Write(const fs::path& file, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check, because buffered bytes may fail only when they are flushed.
  out.close();
  if (ec || !out) {
    std::cerr << "sparescope-bench-model: cannot write " << file.string() << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int elements = 0;
  if (argc == 3) {
    std::string_view text(argv[2]);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), elements);
    // Text left after the number, as in "12x", counts as no number; 0 then falls to the range
    // check below.
    if (ec != std::errc() || end != text.data() + text.size()) {
      elements = 0;
    }
  }
  if (argc != 3 || elements < 1 || elements > MAX_ELEMENTS) {
    std::cerr << "Usage: sparescope-bench-model OUTDIR ELEMENTS (1 to " << MAX_ELEMENTS << ")\n";
    return 2;
  }
  fs::path out = argv[1];
  // A path ending in a slash, such as "out/m1/", has an empty filename, so the name is then taken
  // from the parent path, here "m1".
  std::string name = fs::path(out).lexically_normal().filename().string();
  if (name.empty()) {
    name = out.lexically_normal().parent_path().filename().string();
  }
  try {
    std::vector<std::uint8_t> raw = ModelBuffer(name, elements);
    std::vector<std::uint8_t> packed = QVLT_bin::Compress(raw);
    std::string png = PreviewPng();
    // Checked before the first write, so a failed encoding leaves no half-filled folder.
    if (png.empty()) {
      std::cerr << "sparescope-bench-model: cannot encode the preview\n";
      return 1;
    }
    std::string drawing = name + "-BM-0001.pdf";
    // The && chain stops at the first file that fails; files already written stay. documents.xml
    // and the PDF use the same drawing name, so the entry finds its file.
    bool ok =
        Write(out / "data" / "000.gz",
              std::string_view(reinterpret_cast<const char*>(packed.data()), packed.size())) &&
        Write(out / "data" / "info.xml", InfoXml(name, elements)) &&
        Write(out / "folders.txt", "/\n") &&
        Write(out / "documents" / "documents.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Documents><Document DrawingFile=\"" +
                  drawing + "\" OrderNumber=\"BM-0001\"/></Documents>\n") &&
        Write(out / "documents" / drawing, DrawingPdf(name)) && Write(out / "preview.png", png);
    if (!ok) {
      return 1;
    }
    std::cout << out.string() << ": " << elements << " elements, 000.gz " << packed.size()
              << " bytes (" << raw.size() << " raw)\n";
  } catch (const std::exception& e) {
    std::cerr << "sparescope-bench-model: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
