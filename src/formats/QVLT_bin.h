#pragma once
// The binary model file: a gzip-compressed model buffer ("QVL", int32 version 0..3, records;
// see ModelReader.h for the records). QVLT_bin holds the current buffer and the reading
// state shared with the scene builder, and loads and saves model files.
//
// Safe for untrusted input: decompression is bounded (config::MAX_GZIP_BYTES unless a
// smaller bound is given), the header check never reads past the buffer, and the records are
// read through ModelReader, which checks every count before allocating.
//
// Load and save operations report failure by their result and a log line carrying the
// error's message; they never throw. Decompress and Compress let GzipError through.

#include "formats/ModelReader.h"

#include "BuildConfig.h"

#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::formats {

class QVLT_bin {
 public:
  // The current model buffer.
  static inline std::vector<std::uint8_t> buffer;
  // The three header characters as read by OpenReader().
  static inline std::array<char, 3> magic{};
  // The header's version as read by OpenReader().
  static inline std::int32_t fileVersion = 0;
  // The text of the last structure description record that carried text.
  static inline std::string fileXML;
  // Bytes consumed by the reader so far, for diagnostics.
  static inline size_t offset = 0;
  // The reader over `buffer` opened by OpenReader(); reset whenever the buffer is replaced.
  static inline std::unique_ptr<ModelReader> reader;

  static const std::vector<std::uint8_t>& GetBuffer() { return buffer; }
  // Makes newBuffer the current buffer, unchecked; closes the reader.
  static void SetBuffer(std::vector<std::uint8_t> newBuffer);
  // Empties the buffer, closes the reader and returns the memory to the system now.
  static void ClearBuffer();

  // False when gzBuffer does not begin with 31, 139 (the buffer is not touched). Otherwise
  // decompresses it (at most maxBytes), makes the result the buffer and returns the header
  // check's result. A decompression or header error is logged with its message and gives
  // false; a decompression error leaves the buffer as it was.
  static bool SetBufferFromGZ(std::span<const std::uint8_t> gzBuffer,
                              std::uint64_t maxBytes = config::MAX_GZIP_BYTES);

  // False without a log line when the file does not exist. Otherwise reads the whole file
  // into the buffer, logs "<ms> ms to read file <fileName>" and returns the header check's
  // result (a failing header keeps the buffer). Errors are logged with their message.
  static bool Load3D(const std::filesystem::path& fileName);
  // As Load3D, but the file must be a gzip stream (false otherwise, buffer untouched), which
  // is decompressed (at most maxBytes) into the buffer before logging and checking.
  static bool LoadGZ(const std::filesystem::path& fileName,
                     std::uint64_t maxBytes = config::MAX_GZIP_BYTES);

  // False (with a log line) for an empty buffer; otherwise writes the buffer unchanged to the
  // file, created or replaced through a temporary file, and returns true. Errors are logged.
  static bool Save3D(const std::filesystem::path& fileName);
  // As Save3D, writing the gzip-compressed buffer.
  static bool SaveGZ(const std::filesystem::path& fileName);

  // The decompressed bytes of a gzip stream, at most maxBytes. Throws GzipError.
  static std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> gzip,
                                              std::uint64_t maxBytes = config::MAX_GZIP_BYTES);
  // A gzip stream of the bytes at the compressor's default level. Throws GzipError.
  static std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> raw);

  // True when the buffer begins with "QVL", a version byte of at most 3 and three zero
  // bytes. Throws FormatError when the buffer is shorter than seven bytes.
  static bool ValidateBuffer();

  // Opens `reader` over the buffer: reads the header into `magic` and `fileVersion` and
  // sets `offset` to 7. Throws FormatError when the buffer is shorter than seven bytes.
  static ModelReader& OpenReader(IndexCheck indexCheck = IndexCheck::Reject);
  // Reads one structure description record body (after its tag) from `reader`; a record
  // with text replaces `fileXML`, one with a length of 0 or less changes nothing. Returns
  // whether text was read. Throws FormatError for a damaged record.
  static bool ReadInfoXML();

  // The rotation of a transform record: q = Rx * Rz * Ry (Hamilton product), each the
  // rotation by the angle in degrees about +X, +Z, +Y; applied to a vector, Ry acts first.
  static glm::quat ConvertRotation(float x, float y, float z);

  // Writes msg to the diagnostic log.
  static void Log(std::string_view msg);

  // Back to the state at start-up.
  static void ResetForTests();
};

}  // namespace sparescope::formats
