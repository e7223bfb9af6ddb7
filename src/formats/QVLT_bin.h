#pragma once
// The binary model file: a gzip-compressed model buffer ("QVL", int32 version 0..3, records;
// see ModelReader.h for the records). QVLT_bin holds the current buffer and the reading
// state shared with the scene builder, and loads and saves model files.
//
// Safe for untrusted input: a model file, and a model decompressed, larger than the model
// limit (platform::MODEL_LIMIT_BYTES unless a smaller bound is given) is refused before it is
// held (refusedLimit then tells so), the header check never reads past the buffer, and the
// records are read through ModelReader, which refuses a buffer above the limit and checks
// every count before allocating.
//
// Load and save operations report failure by their result and a log line carrying the
// error's message; they never throw. Decompress and Compress let GzipError through.
//
// The scene builder turns the buffer's records into nodes of the scene set by SetScene():
// one pass (BufferToScene) or one record per step (BufferToSceneBegin, BufferToSceneIterate
// until it returns false, BufferToSceneEnd), so a caller can spread a large model over many
// frames. A damaged record, or one that does not fit the scene built so far, ends the build
// at that record; everything built before it stays. Main thread only, one build at a time.

#include "formats/ChildInfo.h"
#include "formats/ModelReader.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"

#include "platform/gzip/ModelLimit.h"

#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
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

  // The limit the last load (SetBufferFromGZ, Load3D, LoadGZ, ReadModelFile) refused its
  // model for; std::nullopt when it was not refused for its size.
  static inline std::optional<std::uint64_t> refusedLimit;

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
                              std::uint64_t maxBytes = platform::MODEL_LIMIT_BYTES);

  // A buffer's records read ahead, as the scene builder would read them: every record up to
  // where reading stopped, the bytes consumed after each, and why reading stopped.
  struct RecordsAhead {
    std::vector<ModelRecord> records;
    std::vector<size_t> offsets;
    ReadStop stop;
    std::array<char, 3> magic{};
    std::int32_t version = 0;
  };
  // Reads every record of a buffer with a valid header (see ValidateBuffer) through
  // ModelReader; std::nullopt for any other buffer. Touches no shared state: safe on any
  // thread, and for untrusted input as ModelReader is.
  static std::optional<RecordsAhead> ReadRecordsAhead(std::span<const std::uint8_t> raw);

  // A gzip stream decompressed ahead, with its records read ahead when that was done.
  struct Decompressed {
    std::vector<std::uint8_t> buffer;
    std::optional<RecordsAhead> records;
  };
  // Where SetBufferFromGZ first asks for gzBuffer already decompressed (at most maxBytes):
  // a source that read and decompressed the file ahead, on another thread, answers with the
  // buffer, and may add its records read by ReadRecordsAhead, which the next build then
  // takes instead of reading the buffer again (the results and log lines are the same);
  // std::nullopt: SetBufferFromGZ decompresses itself. Empty by default.
  using DecompressedSource = std::function<std::optional<Decompressed>(
      std::span<const std::uint8_t> gzBuffer, std::uint64_t maxBytes)>;
  static inline DecompressedSource decompressedSource;

  // The whole file when it holds at most maxBytes. Otherwise std::nullopt with a log line:
  // "<fileName> is larger than the limit of <maxBytes> bytes" (refusedLimit set; nothing is
  // read) or the read error's message.
  static std::optional<std::vector<std::uint8_t>> ReadModelFile(
      const std::filesystem::path& fileName, std::uint64_t maxBytes = platform::MODEL_LIMIT_BYTES);

  // False without a log line when the file does not exist. Otherwise reads the whole file
  // (ReadModelFile: at most the model limit) into the buffer, logs "<ms> ms to read file
  // <fileName>" and returns the header check's result (a failing header keeps the buffer).
  // Errors are logged with their message, and leave the buffer as it was.
  static bool Load3D(const std::filesystem::path& fileName);
  // As Load3D, but the file must be a gzip stream (false otherwise, buffer untouched), which
  // is decompressed (at most maxBytes) into the buffer before logging and checking. A file
  // larger than maxBytes is refused unread (a valid stream is never much larger than its
  // content).
  static bool LoadGZ(const std::filesystem::path& fileName,
                     std::uint64_t maxBytes = platform::MODEL_LIMIT_BYTES);

  // False (with a log line) for an empty buffer; otherwise writes the buffer unchanged to the
  // file, created or replaced through a temporary file, and returns true. Errors are logged.
  static bool Save3D(const std::filesystem::path& fileName);
  // As Save3D, writing the gzip-compressed buffer.
  static bool SaveGZ(const std::filesystem::path& fileName);

  // The decompressed bytes of a gzip stream, at most maxBytes. Throws GzipError
  // (GzipLimitError when the stream holds more).
  static std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> gzip,
                                              std::uint64_t maxBytes = platform::MODEL_LIMIT_BYTES);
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

  // ---- Scene builder ----

  // Totals over all meshes, references included, and the part that comes from references.
  // 64-bit, so that many references to a large element cannot overflow them.
  static inline std::int64_t totalVerts = 0;
  static inline std::int64_t totalTris = 0;
  static inline std::int64_t totalMeshes = 0;
  static inline std::int64_t referenceVerts = 0;
  static inline std::int64_t referenceTris = 0;
  static inline std::int64_t referenceMeshes = 0;
  // Per element name: the meshes of its direct children. A reference record registers the
  // referenced element's entry under the referencing node's name too (one shared entry).
  static inline std::map<std::string, std::shared_ptr<ChildInfo>, std::less<>> statistics;
  // Extra rotation of the nodes without parent.
  static inline glm::quat addRotation{1.0f, 0.0f, 0.0f, 0.0f};
  // Nodes made by reference records.
  static inline std::int32_t sharedCount = 0;
  // Millisecond tick count at the start of the build.
  static inline std::int64_t tc = 0;
  // Meshes with more than 65,535 vertices or more than 65,535 triangle indices.
  static inline std::int32_t largeMeshes = 0;
  // Milliseconds spent computing missing normals.
  static inline std::int32_t sumNormals = 0;
  // Why the last build ended early: the message of the record error, empty when it ran to
  // the end of the records. Not logged by the builder.
  static inline std::string buildError;

  // The scene the builder creates its nodes in; it must outlive the build and the root node.
  static void SetScene(platform::Scene* target);
  static platform::Scene* GetScene() { return scene; }
  // The node of the latest transform record, and the first node of the build; null when
  // there is none (or it has been destroyed since).
  static platform::Node* CurrentNode();
  static platform::Node* RootNode();

  // Prepares step-wise building of the buffer: logs "Buffer size =" + GetMemStr(length)
  // for a non-empty buffer, initialises the material factory, resets the totals, statistics
  // and counters, destroys the root node of an earlier build with its subtree, and reads the
  // header. A buffer shorter than the header is logged; the following steps then build
  // nothing. Needs a scene (SetScene).
  static void BufferToSceneBegin(const glm::quat& additionalRotation);
  // Builds the next record: true while records remain, false at the end (a zero byte, no
  // byte left, an unknown tag, or a record that ended the build). currentTag receives the tag
  // read, "." when none was. The material cache is emptied at every step, so materials are
  // shared within one record only.
  static bool BufferToSceneIterate(std::string& currentTag);
  // Logs "Bytes per second = <rate>, large meshes = <n>, normal calculations = <ms>" and
  // closes the reader.
  static void BufferToSceneEnd();
  // Builds every record in one call, with one material cache for the whole model; an unknown
  // tag is logged as "Unexpected tag (BufferToScene): <tag>". True unless the header could
  // not be read (logged); a record error ends the build as in the step-wise form.
  static bool BufferToScene(const glm::quat& additionalRotation);

  // The record builders, called after the tag; each reads its body from reader and throws
  // FormatError when the record is damaged or does not fit the scene built so far (in which
  // case it has changed nothing).
  static void ReadTransform(ModelReader& reader);
  static void ReadMesh(ModelReader& reader);
  static void CloneMeshes(ModelReader& reader);

  // Back to the state at start-up (the builder's state included; the scene is forgotten,
  // not touched).
  static void ResetForTests();

 private:
  enum class BuildState { Idle, Stepping, Stopped };

  static void ResetBuild(const glm::quat& additionalRotation);
  // One record: false at the end of the records or when a record ended the build.
  static bool BuildRecord(std::string& currentTag, bool logUnknownTag);
  // The same from the records read ahead.
  static bool BuildRecordAhead(std::string& currentTag, bool logUnknownTag);
  // Closes the reader and drops the records read ahead.
  static void CloseReading();
  // The record builders proper, on a record already read.
  static void BuildTransform(TransformRecord t);
  static void BuildMesh(MeshRecord m);
  static void BuildReference(const ReferenceRecord& ref);
  static void BuildStructure(StructureRecord record);

  // The records read ahead for the current buffer (dropped with it), and once a build took
  // them, the build's records and the next one to build.
  static inline std::optional<RecordsAhead> recordsAhead;
  static inline std::optional<RecordsAhead> building;
  static inline std::size_t nextAhead = 0;

  static inline platform::Scene* scene = nullptr;
  static inline platform::NodeId currentNodeId = 0;
  static inline platform::NodeId rootNodeId = 0;
  static inline BuildState buildState = BuildState::Idle;
  static inline double normalSeconds = 0.0;
};

}  // namespace sparescope::formats
