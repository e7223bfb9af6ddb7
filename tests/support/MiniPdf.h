#pragma once
// Small PDF files written in the test: pages of a given size in points sharing one content
// stream that fills the lower-left quarter of the page blue, with a correct cross-reference
// table. Real documents come from Debian packages (RealPdf()).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sparescope::testing {

inline std::vector<std::uint8_t> MiniPdf(int pages, double width, double height) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  auto object = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  char box[128];
  std::snprintf(box, sizeof box, "0 0 1 rg 0 0 %.2f %.2f re f", width / 2, height / 2);
  const std::string content = box;
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    kids += std::to_string(4 + i) + " 0 R ";
  }
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
         "\nendstream");
  char media[128];
  std::snprintf(media, sizeof media, "[0 0 %.2f %.2f]", width, height);
  for (int i = 0; i < pages; ++i) {
    object(std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + media + " /Contents 3 0 R >>");
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return {out.begin(), out.end()};
}

// Multi-page PDFs that Debian ships (scripts/install-deps.sh installs their packages).
inline const std::filesystem::path TASN1_PDF = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";
inline const std::filesystem::path MIME_PDF =
    "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf";

// The file's bytes; empty when it cannot be read.
inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace sparescope::testing
