#pragma once
// Reads a binary model buffer record by record. Safe for untrusted input: every read is
// bounded by the buffer, every count is checked against the bytes that remain before
// anything is allocated for it (in 64-bit arithmetic, so no count can overflow), negative
// counts are errors, and a damaged record ends the reading with a reason instead of a crash.
//
// Layout: "QVL", int32 version, then records (a tag byte and its body) until the data ends,
// a zero byte stands where a tag is expected, or an unknown tag appears. Version 0 stores
// positions as (x, y, z) and they are delivered as (-x, z, y); version 2 mesh records carry
// a material name, a second colour and one float after the colour.
//
// Indices: the format does not promise that indices lie below the vertex count. By default
// (IndexCheck::Reject) a mesh with an index >= its vertex count is a record error, so such a
// mesh never reaches a renderer; IndexCheck::Keep delivers it as stored (for tools), and
// MeshRecord::IndicesInRange() tells the two apart.
//
// Size: a buffer larger than the model limit (platform::MODEL_LIMIT_BYTES unless a smaller
// one is given) is refused as a whole, as every other reader of model bytes refuses it.
//
// The reader keeps a view of the buffer: the buffer must outlive it and stay unchanged.

#include "formats/ByteReader.h"
#include "formats/ModelRecords.h"
#include "platform/gzip/ModelLimit.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sparescope::formats {

// Why reading stopped.
enum class ReadStopReason {
  Reading,     // not stopped yet
  EndOfData,   // no byte left where a tag was expected
  Terminator,  // a zero byte where a tag was expected
  UnknownTag,  // ReadStop::tag holds it
  BadRecord,   // an error inside a record body; ReadStop::message holds it
};

struct ReadStop {
  ReadStopReason reason = ReadStopReason::Reading;
  char tag = 0;         // the tag of the record that failed, or the unknown tag
  std::string message;  // for BadRecord: the FormatError's message
  size_t offset = 0;    // bytes consumed when reading stopped

  // One line for the log, e.g. "Unexpected tag: q" or "Bad record 'm': <message>".
  std::string Describe() const;
};

enum class IndexCheck { Reject, Keep };

class ModelReader {
 public:
  // Reads the header (three magic characters, not compared here, and the int32 version).
  // Throws FormatError when the buffer is shorter than the seven header bytes, or larger
  // than maxBytes ("model buffer of <n> bytes is larger than the limit of <max> bytes").
  explicit ModelReader(std::span<const std::uint8_t> buffer,
                       IndexCheck indexCheck = IndexCheck::Reject,
                       std::uint64_t maxBytes = platform::MODEL_LIMIT_BYTES);

  const std::array<char, 3>& Magic() const { return magic; }
  std::int32_t Version() const { return version; }
  // Bytes consumed so far.
  size_t Offset() const { return reader.Offset(); }

  // The next record, or std::nullopt when reading has stopped (see Stop()). After a stop
  // every further call returns std::nullopt.
  std::optional<ModelRecord> Next();
  const ReadStop& Stop() const { return stop; }
  bool Stopped() const { return stop.reason != ReadStopReason::Reading; }

  // For callers that dispatch on the tag themselves: the next tag, consumed; 0 when no byte
  // is left or the next byte is zero (which is not consumed).
  char ReadTag();
  // The record bodies, for callers that dispatch on the tag themselves; each reads the
  // body that follows a tag already consumed and throws FormatError when it is damaged.
  TransformRecord ReadTransform();
  MeshRecord ReadMesh();
  ReferenceRecord ReadReference();
  StructureRecord ReadStructure();

 private:
  ByteReader reader;
  IndexCheck indexCheck;
  std::array<char, 3> magic{};
  std::int32_t version = 0;
  ReadStop stop;
};

}  // namespace sparescope::formats
