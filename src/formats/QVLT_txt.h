#pragma once
// The line-based text model format and its conversion into a binary model buffer (the layout
// that QVLT_bin reads and the scene builder builds). The converter does not build a scene; it
// leaves the converted buffer in QVLT_txt::buffer.
//
// Safe for untrusted input: every count is checked against the lines that remain before
// anything is allocated, every read of a line is bounded, and no input loops forever.
//
// Text file: lines end with LF, CR or CRLF; lines starting with "//" are comments and are
// removed first; all other lines count, empty ones included. Line 1 is "QVL", line 2 the
// version; then records, each a tag line followed by its lines:
//   "t"  parent name, node name, position (3 numbers), rotation (4 numbers), scale (3 numbers)
//   "m"  vertex count n, triangle count t, flags, n position lines, t face lines (3 indices),
//        colour trailer
//   "r"  root name, element name (versions above 0 only)
// Numbers are invariant: optional sign, digits with a decimal point, optional exponent, one
// space between numbers (two spaces make an empty field, which does not parse).
//
// Decisions where the format leaves room:
// - Versions 0 to 3 are accepted; a higher version is "Wrong header!", because the binary
//   reader refuses such a header and the buffer would be unreadable.
// - Colour trailer: version 2 has four lines (material name, colour, second colour, one
//   number) and writes them all; versions 0, 1 and 3 have one colour line, which is the mesh
//   record layout the binary reader expects for those versions.
// - Flags: the text carries no normals, tangents or texture coordinates, so bits 2, 4 and 8
//   are cleared in the mesh record (with a log line when they were set); the record then
//   always reads back as written.
// - The header is checked before the version is parsed: fewer than two lines, or a first
//   line other than "QVL", is "Wrong header!".
// - Hardening: negative counts, counts larger than the lines that remain, a record cut short
//   and a face index that is negative or not below the vertex count are errors that end the
//   conversion (logged as "ERROR: " + message), so an out-of-range index never reaches a
//   renderer.
// - The single number at the end of a version 2 trailer is a number line like the others: a
//   parse error is logged and gives 0.
// - Non-finite numbers ("inf", "nan") and numbers above the float range do not parse; a
//   number too small for a float becomes the nearest float (0 or subnormal).
// - A UTF-8 byte order mark at the start of the text is skipped.
// - Text forms of vectors use "," for thousands and "." for decimals whatever the locale, so
//   log lines read the same everywhere.
// - Size: a text, and a converted buffer, larger than the model limit
//   (platform::MODEL_LIMIT_BYTES) is refused: "ERROR: <file> of <n> bytes is larger than the
//   limit of <max> bytes" (a file so large is not read).
// On any failure Load returns false and `buffer` keeps the previous result.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::formats {

struct Vector_3 {
  float x = 0;
  float y = 0;
  float z = 0;

  // "(x,y,z)", each number with two decimals and thousands grouped by "," (e.g. "1,234.50").
  std::string ToString() const;
};

struct Vector_4 {
  float x = 0;
  float y = 0;
  float z = 0;
  float w = 0;

  // "(x,y,z,w)", numbers as in Vector_3::ToString.
  std::string ToString() const;
};

class QVLT_txt {
 public:
  // The model buffer of the last successful conversion.
  static inline std::vector<std::uint8_t> buffer;
  // The lines of the last file read, without comment lines and line-end characters.
  static inline std::vector<std::string> lines;
  // Meshes converted since the last "t" record.
  static inline int subMeshCount = 0;
  // The version of the last file read; -1 before any file was read.
  static inline int fileVersion = -1;

  // Converts the text file fn; every vertex position is multiplied by Factor (transform
  // positions and scales are not). True with the result in `buffer`; false with a log line,
  // `buffer` unchanged.
  static bool Load(const std::filesystem::path& fn, float Factor);
  // As Load, on text already in memory; fn only names the source in log lines.
  static bool LoadText(std::string_view text, float Factor, std::string_view fn = {});

  // The first three numbers of the line times Factor; (0, 0, 0) and a log line when the line
  // has fewer than three fields; a number that does not parse is logged and leaves it and
  // the following components 0.
  static Vector_3 GetVector3(std::string_view line, float Factor);
  // The first four numbers; (0, 0, 0, 0) and a log line with fewer than four fields; a parse
  // error is logged with every field and leaves the rest 0.
  static Vector_4 GetVector4(std::string_view line);
  // The first four numbers; (0, 0, 0, 1) and a log line with fewer than four fields; a parse
  // error is logged and leaves the rest at that default.
  static Vector_4 GetQuaternion(std::string_view line);
  // The first three integers; (0, 0, 0) and a log line with fewer than three fields; an
  // integer that does not parse is logged and leaves it and the following indices 0.
  static std::array<std::int32_t, 3> GetFace(std::string_view line);

  // (x, y, z) -> (x, z, y).
  static Vector_3 ToLeftHanded(const Vector_3& v3);
  // s as a 32-bit float in the invariant number format; the whole text must be the number.
  // Throws FormatError with a message otherwise.
  static float floatParse(std::string_view s);

  // Writes msg to the diagnostic log.
  static void Log(std::string_view msg);

  // Back to the state before any file was read.
  static void ResetForTests();
};

}  // namespace sparescope::formats
