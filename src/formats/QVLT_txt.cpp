/*
 * Converts line-based model text into a binary buffer. Load reads a file and LoadText takes text
 * in memory; both run ConvertLines, which splits the text into QVLT_txt::lines, has Convert walk
 * them with a LineCursor, and stores the result in QVLT_txt::buffer. Structural errors throw
 * FormatError, which ends the conversion with a log line, while a bad number in a vector or face
 * line is logged and replaced by a default. The static members are shared by all calls, so
 * conversions must not overlap. buffer changes only on success, but lines, subMeshCount and
 * fileVersion can change in a failed conversion too.
 */
#include "formats/QVLT_txt.h"

#include "formats/ByteReader.h"
#include "formats/ByteWriter.h"
#include "platform/fs/Fs.h"
#include "platform/gzip/ModelLimit.h"
#include "platform/log/Log.h"

#include <cfloat>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace sparescope::formats {

namespace {

using Clock = std::chrono::steady_clock;

// Together these bits are 14, so flags of 15 are written as 1.
constexpr std::int32_t UNSUPPORTED_FLAGS = 2 | 4 | 8;

// Two decimals, the integer digits grouped by thousands.
std::string FormatNumber(float v) {
  // The longest finite value, -FLT_MAX, has 39 integer digits; with sign, point and two decimals
  // that is 43 characters, so 64 bytes are enough.
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
  std::string s(text, n > 0 ? static_cast<size_t>(n) : 0);
  // Infinity and NaN print as words, which have no digits to group.
  if (!std::isfinite(v)) {
    return s;
  }
  const size_t begin = (s[0] == '-') ? 1 : 0;
  size_t point = s.find('.');
  if (point == std::string::npos) {
    point = s.size();
  }
  // Works from the point to the left, so an inserted comma does not shift the places still to
  // come. For "1234567.50" the point is at 7 and commas go in at 4 and then 1, giving
  // "1,234,567.50". The loop condition also keeps i - 3 from going below zero.
  for (size_t i = point; i > begin + 3; i -= 3) {
    s.insert(i - 3, 1, ',');
  }
  return s;
}

// Splits at every single space and keeps empty fields: "1  2" gives "1", "" and "2", and an empty
// line gives one empty field. The fields are views into line, so they must not outlive its text.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    const size_t space = line.find(' ', start);
    if (space == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, space - start));
    start = space + 1;
  }
}

// Takes ASCII digits only, independent of the locale and valid for negative char values, which
// std::isdigit does not allow.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Strict decimal integer: optional sign and at least one digit, nothing else.
bool ParseInt32(std::string_view s, std::int32_t& out) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    ++i;
  }
  // An empty string or a lone sign ends here, so s[0] can be read below.
  if (i == s.size()) {
    return false;
  }
  // Without this check "+-5" would pass, because dropping the plus leaves "-5", which from_chars
  // accepts.
  for (size_t k = i; k < s.size(); ++k) {
    if (!IsDigit(s[k])) {
      return false;
    }
  }
  // from_chars takes a minus sign but no plus sign.
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  const char* last = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(first, last, out);
  // The syntax is already checked, so a failure here means the value does not fit: "2147483648" is
  // refused.
  return ec == std::errc() && ptr == last;
}

// Invariant number syntax: [+-] digits [. digits] or [+-] . digits, then [eE [+-] digits].
bool IsNumberSyntax(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    ++i;
  }
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) {
    ++i;
    ++digits;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) {
      ++i;
      ++digits;
    }
  }
  // Digits before and after the point count together, so "5." and ".5" both pass, while "." and
  // "e5" do not.
  if (digits == 0) {
    return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      ++i;
    }
    size_t expDigits = 0;
    while (i < s.size() && IsDigit(s[i])) {
      ++i;
      ++expDigits;
    }
    // An exponent mark needs digits after it: "1e" and "1e+" are refused.
    if (expDigits == 0) {
      return false;
    }
  }
  // Anything left over, such as the "x" in "1.5x" or a tab, makes the text invalid.
  return i == s.size();
}

// The lines of the text: LF, CR and CRLF end a line; a final line end adds no empty line.
// Comment lines are dropped; numbers[i] is the 1-based line of the file that out[i] came from.
void SplitLines(std::string_view text, std::vector<std::string>& out,
                std::vector<size_t>& numbers) {
  out.clear();
  numbers.clear();
  // A byte order mark left in place would make the first line differ from "QVL" and fail the
  // header check.
  if (text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
  }
  size_t lineNumber = 0;
  auto add = [&](std::string_view line) {
    // Comment lines are counted as well, so error messages give the line number an editor shows.
    ++lineNumber;
    if (!line.starts_with("//")) {
      out.emplace_back(line);
      numbers.push_back(lineNumber);
    }
  };
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      add(text.substr(start, i - start));
      // CRLF must count as one line end; otherwise the LF would add an empty line, which would be
      // taken as record data.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      }
      start = i + 1;
    }
  }
  if (start < text.size()) {
    add(text.substr(start));
  }
}

// Walks QVLT_txt::lines; every step checks that a line is left.
class LineCursor {
 public:
  // Keeps references only: both vectors must outlive the cursor and stay unchanged while it is in
  // use, with one number for each line.
  LineCursor(const std::vector<std::string>& lines, const std::vector<size_t>& numbers)
      : lines(lines), numbers(numbers) {}

  bool AtEnd() const { return index >= lines.size(); }
  // Cannot wrap below zero, because Next refuses to move past the end.
  size_t Remaining() const { return lines.size() - index; }
  // The file's line number of the line Next() would return (or of the end).
  size_t LineNumber() const {
    return index < numbers.size() ? numbers[index] : (numbers.empty() ? 1 : numbers.back() + 1);
  }

  // The returned reference points into lines, not to a copy, so it stays valid after further
  // calls. Convert relies on this when it holds a tag or parent name while reading on.
  const std::string& Next(std::string_view record) {
    if (AtEnd()) {
      throw FormatError("line " + std::to_string(LineNumber()) + ": the file ends inside a \"" +
                        std::string(record) + "\" record");
    }
    return lines[index++];
  }

  std::int32_t NextInt(std::string_view record, std::string_view what) {
    // Taken before Next, which moves the cursor on; otherwise the message would name the following
    // line.
    const size_t number = LineNumber();
    const std::string& line = Next(record);
    std::int32_t v = 0;
    if (!ParseInt32(line, v)) {
      throw FormatError("line " + std::to_string(number) + ": " + std::string(what) +
                        " is not an integer: >" + line + "<");
    }
    return v;
  }

 private:
  const std::vector<std::string>& lines;
  const std::vector<size_t>& numbers;
  size_t index = 0;
};

void WriteVector3(ByteWriter& out, const Vector_3& v) {
  out.WriteFloat(v.x);
  out.WriteFloat(v.y);
  out.WriteFloat(v.z);
}

void WriteVector4(ByteWriter& out, const Vector_4& v) {
  out.WriteFloat(v.x);
  out.WriteFloat(v.y);
  out.WriteFloat(v.z);
  out.WriteFloat(v.w);
}

// Writes one complete 't' record. Convert uses it for the nodes in the text and also for the node
// it creates for each mesh.
void WriteTransform(ByteWriter& out, const std::string& parent, const std::string& name,
                    const Vector_3& position, const Vector_4& rotation, const Vector_3& scale) {
  out.WriteByte('t');
  out.WriteString(parent);
  out.WriteString(name);
  WriteVector3(out, position);
  WriteVector4(out, rotation);
  WriteVector3(out, scale);
}

// Converts QVLT_txt::lines. False after logging a header or tag failure; other failures
// throw with their message.
bool Convert(const std::vector<size_t>& numbers, float Factor, std::string_view fn,
             std::vector<std::uint8_t>& result) {
  auto& txt = QVLT_txt::lines;
  if (txt.size() < 2 || txt[0] != "QVL") {
    QVLT_txt::Log("Wrong header!");
    return false;
  }
  // At least two lines exist by now, so the two header reads cannot run out.
  LineCursor cursor(txt, numbers);
  cursor.Next("header");
  const std::int32_t version = cursor.NextInt("header", "version");
  // Stored before the range check, so a refused version can be read from fileVersion too.
  QVLT_txt::fileVersion = version;
  if (version < 0 || version > 3) {
    QVLT_txt::Log("Wrong header!");
    return false;
  }

  ByteWriter out;
  out.WriteByte('Q');
  out.WriteByte('V');
  out.WriteByte('L');
  out.WriteInt32(version);

  // Position and scale carry over from the latest "t" record to the meshes after it. A mesh before
  // any "t" gets the origin, scale 1 and an empty parent name.
  Vector_3 position;
  Vector_3 scale{1, 1, 1};
  std::string currentName;
  std::string meshParent;

  while (!cursor.AtEnd()) {
    // AtEnd was false just before, so this call cannot throw and needs no record name.
    const std::string& tag = cursor.Next("");
    if (tag == "t") {
      QVLT_txt::subMeshCount = 0;
      const std::string& parent = cursor.Next(tag);
      currentName = cursor.Next(tag);
      // Kept in its converted form, so the mesh nodes that reuse it below must not convert it
      // again.
      position = QVLT_txt::GetVector3(cursor.Next(tag), 1);
      if (version > 0) {
        position = QVLT_txt::ToLeftHanded(position);
      }
      Vector_4 rotation = QVLT_txt::GetQuaternion(cursor.Next(tag));
      if (version > 0) {
        std::swap(rotation.y, rotation.z);
      }
      scale = QVLT_txt::GetVector3(cursor.Next(tag), 1);
      WriteTransform(out, parent, currentName, position, rotation, scale);
    } else if (tag == "m") {
      // The first mesh after a "t" hangs under that node. Later ones take the parent from
      // meshParent, because currentName is by then the previous mesh's name. A node "Wing"
      // followed by three "m" records gets the children Mesh1, Mesh2 and Mesh3.
      const std::string parent = QVLT_txt::subMeshCount == 0 ? currentName : meshParent;
      meshParent = parent;
      currentName = "Mesh" + std::to_string(QVLT_txt::subMeshCount + 1);
      WriteTransform(out, parent, currentName, position, Vector_4{0, 0, 0, 1}, scale);
      QVLT_txt::subMeshCount += 1;

      // Remembered before the counts are read, so both count errors below name the line of the
      // vertex count.
      const size_t countLine = cursor.LineNumber();
      const std::int32_t n = cursor.NextInt(tag, "vertex count");
      const std::int32_t t = cursor.NextInt(tag, "triangle count");
      std::int32_t flags = cursor.NextInt(tag, "flags");
      if (n < 0 || t < 0) {
        throw FormatError("line " + std::to_string(countLine) + ": negative count (verts: " +
                          std::to_string(n) + ", tris: " + std::to_string(t) + ")");
      }
      const std::int64_t trailerLines = version == 2 ? 4 : 1;
      // Each count can be as high as 2147483647, so the sum needs 64 bits. With version 2, 3
      // vertices and 1 triangle need 3 + 1 + 4 = 8 lines.
      const std::int64_t needed = std::int64_t{n} + t + trailerLines;
      // Once this passes, the Next calls for this mesh cannot run out of lines, and the loops are
      // bounded by the size of the text.
      if (needed > static_cast<std::int64_t>(cursor.Remaining())) {
        throw FormatError("line " + std::to_string(countLine) + ": the mesh needs " +
                          std::to_string(needed) + " lines (verts: " + std::to_string(n) +
                          ", tris: " + std::to_string(t) + "), " +
                          std::to_string(cursor.Remaining()) + " remain");
      }
      // A large mesh is only logged; conversion goes on and its indices are written as 32-bit
      // values.
      if (n > 65535) {
        QVLT_txt::Log(fn);
        QVLT_txt::Log(parent + "->" + currentName + "(verts: " + std::to_string(n) +
                      ", tris: " + std::to_string(t) + ")");
      }
      if ((flags & UNSUPPORTED_FLAGS) != 0) {
        const std::int32_t cleared = flags & ~UNSUPPORTED_FLAGS;
        QVLT_txt::Log("Flags " + std::to_string(flags) + " of " + parent + "->" + currentName +
                      " written as " + std::to_string(cleared) +
                      ": the text holds no normals, tangents or texture coordinates");
        flags = cleared;
      }
      out.WriteByte('m');
      out.WriteInt32(n);
      out.WriteInt32(t);
      out.WriteInt32(flags);
      for (std::int32_t i = 0; i < n; ++i) {
        // In version 1 with Factor 0.5, the line "2 4 6" is scaled to (1, 2, 3) and written as (1,
        // 3, 2).
        Vector_3 v = QVLT_txt::GetVector3(cursor.Next(tag), Factor);
        WriteVector3(out, version > 0 ? QVLT_txt::ToLeftHanded(v) : v);
      }
      for (std::int32_t i = 0; i < t; ++i) {
        const size_t faceLine = cursor.LineNumber();
        std::array<std::int32_t, 3> face = QVLT_txt::GetFace(cursor.Next(tag));
        // GetFace gives 0 for an index it cannot parse, and that 0 is checked like the rest. With
        // n = 0 every index fails, so a mesh without vertices cannot have faces.
        for (const std::int32_t index : face) {
          if (index < 0 || index >= n) {
            throw FormatError("line " + std::to_string(faceLine) + ": face index " +
                              std::to_string(index) + " is outside the " + std::to_string(n) +
                              " vertices of " + parent + "->" + currentName);
          }
        }
        // Exchanging y and z mirrors the mesh and so reverses the winding of its faces. Swapping
        // the outer indices, (0, 1, 2) to (2, 1, 0), turns it back.
        if (version > 0) {
          std::swap(face[0], face[2]);
        }
        for (const std::int32_t index : face) {
          out.WriteInt32(index);
        }
      }
      if (version == 2) {
        out.WriteString(cursor.Next(tag));
        WriteVector4(out, QVLT_txt::GetVector4(cursor.Next(tag)));
        WriteVector4(out, QVLT_txt::GetVector4(cursor.Next(tag)));
        float extra = 0;
        // floatParse throws, whereas GetVector4 handles its own parse errors. Without this catch a
        // bad last number would end the whole conversion.
        try {
          extra = QVLT_txt::floatParse(cursor.Next(tag));
        } catch (const FormatError& e) {
          QVLT_txt::Log(e.what());
        }
        out.WriteFloat(extra);
      } else {
        WriteVector4(out, QVLT_txt::GetVector4(cursor.Next(tag)));
      }
    } else if (tag == "r" && version > 0) {
      const std::string& root = cursor.Next(tag);
      const std::string& element = cursor.Next(tag);
      out.WriteByte('r');
      out.WriteString(root);
      out.WriteString(element);
    } else {
      // An "r" record in a version 0 text also ends here, as does an empty line between records,
      // since empty lines are not skipped.
      QVLT_txt::Log("Unexpected tag: " + tag);
      return false;
    }
  }
  result = out.Take();
  return true;
}

std::string LimitMessage(std::string_view what, std::uint64_t size) {
  return std::string(what) + " of " + std::to_string(size) + " bytes is larger than the limit of " +
         std::to_string(platform::MODEL_LIMIT_BYTES) + " bytes";
}

// The shared second half of Load and LoadText. It turns standard exceptions, including a failed
// allocation, into a log line and false; when Convert returns false, the reason is already logged.
bool ConvertLines(std::string_view text, float Factor, std::string_view fn,
                  Clock::time_point start) {
  std::vector<size_t> numbers;
  try {
    // Load has checked the file size before, but this also covers LoadText and a file that grew
    // before it was read.
    if (text.size() > platform::MODEL_LIMIT_BYTES) {
      throw FormatError(LimitMessage(fn, text.size()));
    }
    SplitLines(text, QVLT_txt::lines, numbers);
    std::vector<std::uint8_t> result;
    if (!Convert(numbers, Factor, fn, result)) {
      return false;
    }
    // The output can be larger than the text: the face line "0 1 2" takes 6 bytes with its line
    // end, but its three 32-bit indices take 12.
    if (result.size() > platform::MODEL_LIMIT_BYTES) {
      throw FormatError(LimitMessage("the converted model", result.size()));
    }
    // Reached only after both size checks and a full conversion, which is what keeps the previous
    // buffer on failure.
    QVLT_txt::buffer = std::move(result);
  } catch (const std::exception& e) {
    QVLT_txt::Log("ERROR: " + std::string(e.what()));
    return false;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  QVLT_txt::Log(std::to_string(ms.count()) + " ms to read file " + std::string(fn));
  return true;
}

}  // namespace

std::string Vector_3::ToString() const {
  return "(" + FormatNumber(x) + "," + FormatNumber(y) + "," + FormatNumber(z) + ")";
}

std::string Vector_4::ToString() const {
  return "(" + FormatNumber(x) + "," + FormatNumber(y) + "," + FormatNumber(z) + "," +
         FormatNumber(w) + ")";
}

bool QVLT_txt::Load(const std::filesystem::path& fn, float Factor) {
  const auto start = Clock::now();
  subMeshCount = 0;
  std::error_code ec;
  // This overload reports errors through ec instead of throwing, which matters because the call
  // stands outside the try block.
  if (!std::filesystem::exists(fn, ec)) {
    Log("File not found!");
    return false;
  }
  std::vector<std::uint8_t> bytes;
  try {
    // A folder or device has no size to read up front.
    if (!std::filesystem::is_regular_file(fn)) {
      throw std::runtime_error("not a regular file: " + fn.string());
    }
    const std::uintmax_t size = std::filesystem::file_size(fn);
    if (size > platform::MODEL_LIMIT_BYTES) {
      throw std::runtime_error(LimitMessage(fn.string(), size));
    }
    bytes = platform::Fs::ReadAllBytes(fn);
  } catch (const std::exception& e) {
    Log("ERROR: " + std::string(e.what()));
    return false;
  }
  // Only a view of bytes, which lives until ConvertLines returns; SplitLines copies the lines, so
  // QVLT_txt::lines does not depend on it afterwards.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return ConvertLines(text, Factor, fn.string(), start);
}

bool QVLT_txt::LoadText(std::string_view text, float Factor, std::string_view fn) {
  const auto start = Clock::now();
  // A text may start with "m" before any "t"; a count left from an earlier call would then name
  // its first mesh "Mesh4", say, instead of "Mesh1".
  subMeshCount = 0;
  return ConvertLines(text, Factor, fn, start);
}

Vector_3 QVLT_txt::GetVector3(std::string_view line, float Factor) {
  const auto fields = SplitFields(line);
  Vector_3 v;
  if (fields.size() < 3) {
    Log("GetVector3() - wrong param count: " + std::to_string(fields.size()) + " = " +
        std::string(line));
    // The > and < marks make empty fields from doubled spaces visible in the log.
    for (const auto field : fields) {
      Log(">" + std::string(field) + "<");
    }
    return v;
  }
  // Components are assigned one by one, so those before a bad field survive: "1 x 3" with Factor 2
  // gives (2, 0, 0).
  try {
    v.x = floatParse(fields[0]) * Factor;
    v.y = floatParse(fields[1]) * Factor;
    v.z = floatParse(fields[2]) * Factor;
  } catch (const FormatError& e) {
    Log(e.what());
  }
  return v;
}

Vector_4 QVLT_txt::GetVector4(std::string_view line) {
  const auto fields = SplitFields(line);
  Vector_4 v;
  if (fields.size() < 4) {
    Log("GetVector4() - wrong param count: " + std::to_string(fields.size()));
    return v;
  }
  // "1 2 x 4" gives (1, 2, 0, 0): the valid 4 is not reached.
  try {
    v.x = floatParse(fields[0]);
    v.y = floatParse(fields[1]);
    v.z = floatParse(fields[2]);
    v.w = floatParse(fields[3]);
  } catch (const FormatError& e) {
    Log(e.what());
    for (const auto field : fields) {
      Log(">" + std::string(field) + "<");
    }
  }
  return v;
}

Vector_4 QVLT_txt::GetQuaternion(std::string_view line) {
  const auto fields = SplitFields(line);
  // The default is the identity rotation. A parse error can leave a mixture, as "0.5 x 0 0" gives
  // (0.5, 0, 0, 1); the result is not normalised.
  Vector_4 q{0, 0, 0, 1};
  if (fields.size() < 4) {
    Log("GetQuaternion() - wrong param count: " + std::to_string(fields.size()));
    return q;
  }
  try {
    q.x = floatParse(fields[0]);
    q.y = floatParse(fields[1]);
    q.z = floatParse(fields[2]);
    q.w = floatParse(fields[3]);
  } catch (const FormatError& e) {
    Log(e.what());
  }
  return q;
}

std::array<std::int32_t, 3> QVLT_txt::GetFace(std::string_view line) {
  const auto fields = SplitFields(line);
  std::array<std::int32_t, 3> face{0, 0, 0};
  if (fields.size() < 3) {
    Log("GetFace() - wrong param count: " + std::to_string(fields.size()));
    return face;
  }
  for (size_t i = 0; i < 3; ++i) {
    std::int32_t v = 0;
    if (!ParseInt32(fields[i], v)) {
      Log("GetFace() - not an integer: >" + std::string(fields[i]) + "<");
      // Stops at the first bad field, so "4 x 6" gives (4, 0, 0) and the line still counts as a
      // face.
      break;
    }
    face[i] = v;
  }
  return face;
}

// A mirroring that is its own inverse: applying it twice gives the input back.
Vector_3 QVLT_txt::ToLeftHanded(const Vector_3& v3) {
  return Vector_3{v3.x, v3.z, v3.y};
}

float QVLT_txt::floatParse(std::string_view s) {
  // from_chars alone would accept "inf" and "nan". The check also refuses an empty text, so s[0]
  // can be read below.
  if (!IsNumberSyntax(s)) {
    throw FormatError("floatParse() - not a number: >" + std::string(s) + "<");
  }
  // from_chars takes a minus sign but no plus sign.
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  const char* last = s.data() + s.size();
  float v = 0;
  const auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec == std::errc() && ptr == last) {
    return v;
  }
  if (ec == std::errc::result_out_of_range) {
    // Too small for a float is taken as the nearest float (zero or subnormal), as a double
    // tells; too large for a float is an error.
    double d = 0;
    // from_chars gives the same error for too large and too small, so the wider double tells them
    // apart: "1e-60" becomes 0, while "1e39" is above FLT_MAX and throws.
    const auto [dptr, dec] = std::from_chars(first, last, d);
    // The range test has to come before the cast, since converting a double outside the float
    // range is undefined.
    if (dec == std::errc() && dptr == last && std::fabs(d) <= FLT_MAX) {
      return static_cast<float>(d);
    }
  }
  throw FormatError("floatParse() - out of the float range: >" + std::string(s) + "<");
}

void QVLT_txt::Log(std::string_view msg) {
  platform::Log::Info(msg);
}

void QVLT_txt::ResetForTests() {
  buffer.clear();
  lines.clear();
  subMeshCount = 0;
  fileVersion = -1;
}

}  // namespace sparescope::formats
