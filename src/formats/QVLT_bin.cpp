/*
 * Keeps one model buffer in static state, fills it from plain or gzip data, and turns its records
 * into scene nodes. A load replaces the buffer through SetBuffer, which drops any reader and
 * read-ahead records tied to the old bytes. A build starts in ResetBuild, which picks one of two
 * sources: records already decoded, or a ModelReader over the buffer. BuildRecord then takes one
 * record per call and hands it to builders shared by both sources. Transform records set the
 * current node, on which later mesh and reference records act, so record order matters.
 */
#include "formats/QVLT_bin.h"

#include "core/GLB.h"
#include "formats/MaterialKey.h"
#include "formats/QVLT_mat.h"
#include "platform/fs/Fs.h"
#include "platform/gzip/Gzip.h"
#include "platform/log/Assert.h"
#include "platform/log/Log.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <limits>
#include <new>
#include <variant>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sparescope::formats {

namespace {

using platform::Fs;
using platform::Gzip;

// Uses the error_code overload, so a path that cannot be queried counts as missing instead of
// throwing outside the callers' try blocks.
bool FileExists(const std::filesystem::path& fileName) {
  std::error_code error;
  return std::filesystem::exists(fileName, error);
}

void LogError(const std::exception& e) {
  platform::Log::Error(e.what());
}

void LogReadTime(std::chrono::steady_clock::time_point start,
                 const std::filesystem::path& fileName) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  QVLT_bin::Log(std::to_string(ms) + " ms to read file " + fileName.string());
}

std::int64_t TickMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Counts of one element stay 32-bit; saturate rather than overflow on absurd input.
void AddClamped(std::int32_t& total, std::int64_t amount) {
  // The sum is formed in 64 bits before it is capped: 2,147,483,647 + 1 stays at 2,147,483,647
  // instead of wrapping to a negative count.
  const std::int64_t sum = std::int64_t{total} + amount;
  total = static_cast<std::int32_t>(
      std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

// A name that is one step of an absolute path.
bool IsPathStep(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos;
}

// A failure here is logged and swallowed, so the build goes on to its records.
void InitMaterials() {
  try {
    QVLT_mat::Init();
  } catch (const std::exception& e) {
    platform::Log::Error(e.what());
  }
}

// Compared with a strict "greater than", separately for vertices and indices. 21,845 triangles
// have 65,535 indices and are not large; 21,846 have 65,538 and are.
constexpr std::size_t LARGE_MESH_LIMIT = 65535;

}  // namespace

void QVLT_bin::SetBuffer(std::vector<std::uint8_t> newBuffer) {
  // Closed before the bytes are replaced, because the reader and the records read ahead describe
  // the old buffer. A build in progress loses its source here and stops at its next step.
  CloseReading();
  buffer = std::move(newBuffer);
}

void QVLT_bin::ClearBuffer() {
  CloseReading();
  // Swapping with an empty vector gives up the capacity, which clear() would keep. On glibc the
  // trim then hands free heap pages back to the system.
  std::vector<std::uint8_t>().swap(buffer);
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

bool QVLT_bin::SetBufferFromGZ(std::span<const std::uint8_t> gzBuffer, std::uint64_t maxBytes) {
  refusedLimit.reset();
  if (!Gzip::IsGzip(gzBuffer)) {
    return false;
  }
  try {
    std::optional<Decompressed> ahead;
    if (decompressedSource) {
      ahead = decompressedSource(gzBuffer, maxBytes);
    }
    if (ahead) {
      // The order matters: SetBuffer calls CloseReading, which resets recordsAhead, so the new
      // records must be stored after it or they would be lost.
      SetBuffer(std::move(ahead->buffer));
      recordsAhead = std::move(ahead->records);
    } else {
      // Decompress runs before SetBuffer is entered, so when it throws, the old buffer and its
      // reader are still in place.
      SetBuffer(Decompress(gzBuffer, maxBytes));
    }
    return ValidateBuffer();
  } catch (const platform::GzipLimitError& e) {
    refusedLimit = e.Limit();
    LogError(e);
    return false;
  } catch (const std::exception& e) {
    LogError(e);
    return false;
  }
}

std::optional<std::vector<std::uint8_t>> QVLT_bin::ReadModelFile(
    const std::filesystem::path& fileName, std::uint64_t maxBytes) {
  refusedLimit.reset();
  const auto refuse = [&] {
    refusedLimit = maxBytes;
    platform::Log::Error(fileName.string() + " is larger than the limit of " +
                         std::to_string(maxBytes) + " bytes");
  };
  std::error_code sizeError;
  const std::uintmax_t size = std::filesystem::file_size(fileName, sizeError);
  // When the size cannot be determined, the read below is still tried, so its own error message is
  // the one that gets logged.
  if (!sizeError && size > maxBytes) {
    refuse();
    return std::nullopt;
  }
  try {
    std::vector<std::uint8_t> bytes = Fs::ReadAllBytes(fileName);
    if (bytes.size() > maxBytes) {  // it grew while it was read
      refuse();
      return std::nullopt;
    }
    return bytes;
  } catch (const std::exception& e) {
    LogError(e);
    return std::nullopt;
  }
}

bool QVLT_bin::Load3D(const std::filesystem::path& fileName) {
  // Cleared before the existence test, so that a missing file does not leave the size refusal of
  // an earlier load standing.
  refusedLimit.reset();
  if (!FileExists(fileName)) {
    return false;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::vector<std::uint8_t>> file = ReadModelFile(fileName);
    if (!file) {
      return false;
    }
    SetBuffer(std::move(*file));
    // Logged before the header check, so the time also appears for a file whose header is then
    // rejected.
    LogReadTime(start, fileName);
    return ValidateBuffer();
  } catch (const std::exception& e) {
    LogError(e);
    return false;
  }
}

bool QVLT_bin::LoadGZ(const std::filesystem::path& fileName, std::uint64_t maxBytes) {
  refusedLimit.reset();
  if (!FileExists(fileName)) {
    return false;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    // A valid stream is never much larger than what it holds.
    const std::optional<std::vector<std::uint8_t>> file = ReadModelFile(fileName, maxBytes);
    if (!file || !Gzip::IsGzip(*file)) {
      return false;
    }
    // The same limit applies twice: ReadModelFile held the compressed file to maxBytes, and this
    // call holds the decompressed result to it. The time logged next therefore covers reading and
    // decompression together.
    SetBuffer(Decompress(*file, maxBytes));
    LogReadTime(start, fileName);
    return ValidateBuffer();
  } catch (const platform::GzipLimitError& e) {
    refusedLimit = e.Limit();
    LogError(e);
    return false;
  } catch (const std::exception& e) {
    LogError(e);
    return false;
  }
}

bool QVLT_bin::Save3D(const std::filesystem::path& fileName) {
  // Tested before the file is touched, so saving with no model loaded leaves an existing file as
  // it is.
  if (buffer.empty()) {
    Log("Model buffer is empty, not saved: " + fileName.string());
    return false;
  }
  try {
    Fs::WriteAllBytes(fileName, buffer);
    return true;
  } catch (const std::exception& e) {
    LogError(e);
    return false;
  }
}

bool QVLT_bin::SaveGZ(const std::filesystem::path& fileName) {
  if (buffer.empty()) {
    Log("Model buffer is empty, not saved: " + fileName.string());
    return false;
  }
  try {
    Fs::WriteAllBytes(fileName, Compress(buffer));
    return true;
  } catch (const std::exception& e) {
    LogError(e);
    return false;
  }
}

std::vector<std::uint8_t> QVLT_bin::Decompress(std::span<const std::uint8_t> gzip,
                                               std::uint64_t maxBytes) {
  return Gzip::Decompress(gzip, maxBytes);
}

std::vector<std::uint8_t> QVLT_bin::Compress(std::span<const std::uint8_t> raw) {
  return Gzip::Compress(raw);
}

bool QVLT_bin::ValidateBuffer() {
  if (buffer.size() < 7) {
    throw FormatError("model buffer of " + std::to_string(buffer.size()) +
                      " bytes is shorter than its 7-byte header");
  }
  // Bytes 3 to 6 are the version, lowest byte first: 2, 0, 0, 0 is version 2 and passes, while 0,
  // 1, 0, 0 is 256 and fails on buffer[4].
  return buffer[0] == 'Q' && buffer[1] == 'V' && buffer[2] == 'L' && buffer[3] <= 3 &&
         buffer[4] == 0 && buffer[5] == 0 && buffer[6] == 0;
}

ModelReader& QVLT_bin::OpenReader(IndexCheck indexCheck) {
  // Reset first, so that a constructor that throws leaves no reader open instead of the previous
  // one. The shared header fields are updated only once the new reader exists.
  reader.reset();
  reader = std::make_unique<ModelReader>(buffer, indexCheck);
  magic = reader->Magic();
  fileVersion = reader->Version();
  offset = reader->Offset();
  return *reader;
}

bool QVLT_bin::ReadInfoXML() {
  SPARESCOPE_ASSERT(reader != nullptr, "QVLT_bin::ReadInfoXML(): no reader is open");
  StructureRecord record = reader->ReadStructure();
  offset = reader->Offset();
  // Must be taken before the record is moved into BuildStructure, which moves the text out.
  const bool text = record.text.has_value();
  BuildStructure(std::move(record));
  return text;
}

void QVLT_bin::BuildStructure(StructureRecord record) {
  if (record.text) {
    fileXML = std::move(*record.text);
  }
}

std::optional<QVLT_bin::RecordsAhead> QVLT_bin::ReadRecordsAhead(
    std::span<const std::uint8_t> raw) {
  // Repeats the test of ValidateBuffer on raw, because that function looks at the shared buffer
  // and throws when it is short.
  if (raw.size() < 7 || raw[0] != 'Q' || raw[1] != 'V' || raw[2] != 'L' || raw[3] > 3 ||
      raw[4] != 0 || raw[5] != 0 || raw[6] != 0) {
    return std::nullopt;
  }
  try {
    // As the builder reads: OpenReader's default index check.
    ModelReader source(raw, IndexCheck::Reject);
    RecordsAhead ahead;
    ahead.magic = source.Magic();
    ahead.version = source.Version();
    // Keeps offsets parallel to records: offsets[i] is where record i ends and so where the tag of
    // record i + 1 stands. BuildRecordAhead depends on both having the same length.
    while (std::optional<ModelRecord> record = source.Next()) {
      ahead.records.push_back(std::move(*record));
      ahead.offsets.push_back(source.Offset());
    }
    ahead.stop = source.Stop();
    return ahead;
  } catch (const std::exception&) {
    return std::nullopt;  // the builder reads the buffer itself and reports it
  }
}

void QVLT_bin::CloseReading() {
  reader.reset();
  recordsAhead.reset();
  building.reset();
  nextAhead = 0;
}

glm::quat QVLT_bin::ConvertRotation(float x, float y, float z) {
  const glm::quat rx = glm::angleAxis(glm::radians(x), glm::vec3(1, 0, 0));
  const glm::quat ry = glm::angleAxis(glm::radians(y), glm::vec3(0, 1, 0));
  const glm::quat rz = glm::angleAxis(glm::radians(z), glm::vec3(0, 0, 1));
  // The order of the factors matters. With y = 90 and z = 90, +X first turns about Y to -Z, which
  // the turn about Z leaves alone; turning about Z first would end at +Y.
  return rx * rz * ry;
}

void QVLT_bin::Log(std::string_view msg) {
  platform::Log::Info(msg);
}

// The ids are dropped because they belong to the previous scene, where 0 stands for no node. Nodes
// built there are not destroyed, and a later build can no longer reach them through RootNode.
void QVLT_bin::SetScene(platform::Scene* target) {
  scene = target;
  currentNodeId = 0;
  rootNodeId = 0;
}

platform::Node* QVLT_bin::CurrentNode() {
  return scene && currentNodeId != 0 ? scene->Get(currentNodeId) : nullptr;
}

platform::Node* QVLT_bin::RootNode() {
  return scene && rootNodeId != 0 ? scene->Get(rootNodeId) : nullptr;
}

void QVLT_bin::ResetBuild(const glm::quat& additionalRotation) {
  addRotation = additionalRotation;
  totalVerts = totalTris = totalMeshes = 0;
  referenceVerts = referenceTris = referenceMeshes = 0;
  statistics.clear();
  // The old root is looked up before its id is cleared below; the other way round, the earlier
  // model would stay in the scene.
  if (platform::Node* oldRoot = RootNode()) {
    scene->Destroy(oldRoot);
  }
  currentNodeId = 0;
  rootNodeId = 0;
  buildError.clear();
  offset = 0;
  sharedCount = 0;
  if (recordsAhead) {
    reader.reset();
    // The records are moved out, since building consumes them. A second build of the same buffer
    // finds recordsAhead empty and decodes the bytes with a ModelReader.
    building = std::move(recordsAhead);
    recordsAhead.reset();
    nextAhead = 0;
    magic = building->magic;
    fileVersion = building->version;
    // The seven header bytes count as consumed, the same value OpenReader gives on the other path.
    offset = 7;
    buildState = BuildState::Stepping;
    return;
  }
  try {
    OpenReader();
    buildState = BuildState::Stepping;
  } catch (const std::exception& e) {
    reader.reset();
    buildState = BuildState::Stopped;
    buildError = e.what();
    platform::Log::Error(e.what());
  }
}

void QVLT_bin::BufferToSceneBegin(const glm::quat& additionalRotation) {
  SPARESCOPE_ASSERT(scene, "QVLT_bin::BufferToSceneBegin(): no scene is set");
  if (!buffer.empty()) {
    // GetMemStr is given a 32-bit length, so a buffer of 3,000,000,000 bytes is reported as
    // 2,147,483,647.
    const auto length = std::min<size_t>(buffer.size(), std::numeric_limits<std::int32_t>::max());
    Log("Buffer size =" + core::GLB::GetMemStr(static_cast<std::int32_t>(length)));
  }
  tc = TickMilliseconds();
  largeMeshes = 0;
  sumNormals = 0;
  normalSeconds = 0.0;
  InitMaterials();
  ResetBuild(additionalRotation);
}

bool QVLT_bin::BufferToSceneIterate(std::string& currentTag) {
  InitMaterials();
  return BuildRecord(currentTag, false);
}

bool QVLT_bin::BuildRecord(std::string& currentTag, bool logUnknownTag) {
  // Stays "." on the exits that read no tag, and also when the tag is zero, since the assignment
  // further down is then not reached.
  currentTag = ".";
  // Idle and Stopped both return false, but only Idle logs: stepping without a begun build is a
  // caller's mistake, while stepping again after the end is harmless.
  if (buildState == BuildState::Idle) {
    platform::Log::Error("BufferToSceneIterate: no build has begun");
    return false;
  }
  if (buildState == BuildState::Stopped) {
    return false;
  }
  if (building && scene) {
    return BuildRecordAhead(currentTag, logUnknownTag);
  }
  if (!reader || !scene) {
    // The buffer (and so the reader) was replaced in the middle of the build.
    platform::Log::Error("BufferToSceneIterate: the model reader was closed during the build");
    buildState = BuildState::Stopped;
    return false;
  }
  const char tag = reader->ReadTag();
  if (tag == 0) {
    buildState = BuildState::Stopped;
    return false;
  }
  // Set before the body is read, so after a bad record offset still points just past its tag. On
  // success it is moved to the end of the record below.
  offset = reader->Offset();
  currentTag.assign(1, tag);
  try {
    switch (tag) {
      case TAG_TRANSFORM:
        ReadTransform(*reader);
        break;
      case TAG_MESH:
        ReadMesh(*reader);
        break;
      case TAG_REFERENCE:
        CloneMeshes(*reader);
        break;
      case TAG_STRUCTURE:
        ReadInfoXML();
        break;
      // An end mark builds nothing but does not stop the build; the next call reads the tag that
      // follows it.
      case TAG_END_MARK:
        break;
      default:
        if (logUnknownTag) {
          Log(std::string("Unexpected tag (BufferToScene): ") + tag);
        }
        buildState = BuildState::Stopped;
        return false;
    }
  } catch (const std::bad_alloc&) {
    buildError = std::string("Bad record '") + tag + "': out of memory";
    buildState = BuildState::Stopped;
    return false;
  } catch (const std::exception& e) {
    buildError = std::string("Bad record '") + tag + "': " + e.what();
    buildState = BuildState::Stopped;
    return false;
  }
  offset = reader->Offset();
  return true;
}

bool QVLT_bin::BuildRecordAhead(std::string& currentTag, bool logUnknownTag) {
  // Where this record's tag stands (the header takes seven bytes); offset tells, as when the
  // buffer is read, the bytes up to the tag read last.
  const size_t start = nextAhead == 0 ? 7 : building->offsets[nextAhead - 1];
  // The records have run out, so the reason saved by ReadRecordsAhead is replayed here. This way
  // currentTag, offset and buildError come out as they would when reading the buffer directly. A
  // plain end of data sets none of them.
  if (nextAhead == building->records.size()) {
    const ReadStop& stop = building->stop;
    if (stop.reason == ReadStopReason::UnknownTag) {
      offset = start + 1;
      currentTag.assign(1, stop.tag);
      if (logUnknownTag) {
        Log(std::string("Unexpected tag (BufferToScene): ") + stop.tag);
      }
    } else if (stop.reason == ReadStopReason::BadRecord) {
      offset = start + 1;
      currentTag.assign(1, stop.tag);
      buildError = std::string("Bad record '") + stop.tag + "': " + stop.message;
    }
    buildState = BuildState::Stopped;
    return false;
  }
  ModelRecord& record = building->records[nextAhead];
  const char tag = TagOf(record);
  // If the first record ended at byte 60, the second has its tag at byte 60 and offset reads 61
  // while that record is built.
  offset = start + 1;
  currentTag.assign(1, tag);
  try {
    // An end mark matches none of these branches and just advances to the next record. The moves
    // below empty the record, which is acceptable because a failure stops the build and the record
    // is not visited again.
    if (auto* t = std::get_if<TransformRecord>(&record)) {
      BuildTransform(std::move(*t));
    } else if (auto* m = std::get_if<MeshRecord>(&record)) {
      BuildMesh(std::move(*m));
    } else if (const auto* ref = std::get_if<ReferenceRecord>(&record)) {
      BuildReference(*ref);
    } else if (auto* structure = std::get_if<StructureRecord>(&record)) {
      BuildStructure(std::move(*structure));
    }
  } catch (const std::bad_alloc&) {
    buildError = std::string("Bad record '") + tag + "': out of memory";
    buildState = BuildState::Stopped;
    return false;
  } catch (const std::exception& e) {
    buildError = std::string("Bad record '") + tag + "': " + e.what();
    buildState = BuildState::Stopped;
    return false;
  }
  // Its data now belongs to the scene; what is left of the record goes now.
  record = EndMarkRecord{};
  offset = building->offsets[nextAhead];
  ++nextAhead;
  return true;
}

void QVLT_bin::BufferToSceneEnd() {
  const double seconds = static_cast<double>(TickMilliseconds() - tc) / 1000.0;
  const auto length = static_cast<double>(buffer.size());
  // 10,000,000 bytes in 2.5 s give 4,000,000.00. A build shorter than one millisecond tick has no
  // measurable time, so the byte count itself is shown and a division by zero is avoided.
  const double rate = seconds > 0.0 ? length / seconds : length;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", rate);
  Log(std::string("Bytes per second = ") + text + ", large meshes = " +
      std::to_string(largeMeshes) + ", normal calculations = " + std::to_string(sumNormals));
  reader.reset();
  building.reset();
  addRotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  buildState = BuildState::Idle;
}

bool QVLT_bin::BufferToScene(const glm::quat& additionalRotation) {
  SPARESCOPE_ASSERT(scene, "QVLT_bin::BufferToScene(): no scene is set");
  InitMaterials();
  tc = TickMilliseconds();
  largeMeshes = 0;
  sumNormals = 0;
  normalSeconds = 0.0;
  ResetBuild(additionalRotation);
  // Taken before the loop, because the loop runs until the state is Stopped and a header failure
  // could then no longer be told from a normal end.
  const bool headerRead = buildState == BuildState::Stepping;
  std::string tag;
  while (BuildRecord(tag, true)) {
  }
  reader.reset();
  building.reset();
  buildState = BuildState::Idle;
  return headerRead;
}

void QVLT_bin::ReadTransform(ModelReader& source) {
  BuildTransform(source.ReadTransform());
}

void QVLT_bin::BuildTransform(TransformRecord t) {
  // The new node becomes the current one at once, so mesh and reference records that follow attach
  // to it until the next transform record.
  platform::Node* node = scene->CreateNode(std::move(t.name));
  currentNodeId = node->Id();
  node->SetLocalScale(t.scale);
  const glm::quat rotation = ConvertRotation(t.rotation.x, t.rotation.y, t.rotation.z);
  if (t.parentName.empty()) {
    node->SetLocalPosition(t.position);
    // The additional rotation goes only to nodes whose record names no parent; children inherit it
    // through the hierarchy, and applying it to them as well would turn them twice.
    node->SetLocalRotation(addRotation * rotation);
  } else {
    platform::Node* parent = scene->Find(t.parentName);
    // A node named after itself finds itself when no earlier node has the name.
    if (parent && parent != node) {
      node->SetParent(parent, platform::Attach::KeepWorldScale);
    }
    // The local pose is set after SetParent, so it is the recorded one relative to the parent. A
    // parent name that finds nothing leaves the node without a parent but with this same pose, and
    // without addRotation.
    node->SetLocalPosition(t.position);
    node->SetLocalRotation(rotation);
  }
  if (rootNodeId == 0) {
    rootNodeId = node->Id();
  }
}

void QVLT_bin::ReadMesh(ModelReader& source) {
  BuildMesh(source.ReadMesh());
}

void QVLT_bin::BuildMesh(MeshRecord m) {
  platform::Node* node = CurrentNode();
  if (!node) {
    throw FormatError("mesh record before any transform record");
  }
  // Both checks come before the totals are touched, so a mesh that does not fit is not counted.
  // The parent is required because statistics are kept under its name: several mesh nodes below
  // one element add up in one entry.
  const platform::Node* parent = node->Parent();
  if (!parent) {
    throw FormatError("mesh of node \"" + node->Name() + "\" without parent");
  }
  totalMeshes += 1;
  totalVerts += m.vertexCount;
  totalTris += m.triangleCount;
  std::shared_ptr<ChildInfo>& entry = statistics[parent->Name()];
  if (!entry) {
    entry = std::make_shared<ChildInfo>();
  }
  AddClamped(entry->meshCount, 1);
  AddClamped(entry->vertexCount, m.vertexCount);
  AddClamped(entry->triangleCount, m.triangleCount);

  auto mesh = std::make_shared<platform::Mesh>();
  mesh->positions = std::move(m.positions);
  mesh->normals = std::move(m.normals);
  mesh->tangents = std::move(m.tangents);
  mesh->uvs = std::move(m.uv);
  mesh->indices = std::move(m.indices);
  // Without the flag the record brings no usable normals, so they are computed from the positions
  // and indices just moved in.
  if (!(m.flags & MESH_NORMALS)) {
    const auto start = std::chrono::steady_clock::now();
    mesh->RecalculateNormals();
    normalSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Derived from the running sum in seconds, not added up in whole milliseconds: two
    // computations of 0.6 ms show as 1, where truncating each would give 0.
    sumNormals = static_cast<std::int32_t>(
        std::min(normalSeconds * 1000.0, double{std::numeric_limits<std::int32_t>::max()}));
  }
  mesh->RecalculateBounds();
  const bool large =
      mesh->positions.size() > LARGE_MESH_LIMIT || mesh->indices.size() > LARGE_MESH_LIMIT;

  node->AddMeshHolder().mesh = mesh;
  node->AddRenderer().material = QVLT_mat::GetMaterial(MaterialKey(m.colour), m.colour);
  // Replaces the pose BuildTransform gave this node, so the mesh sits exactly at its parent's
  // origin and orientation.
  node->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  node->SetLocalPosition(glm::vec3(0.0f));
  if (core::GLB::useMeshColliders) {
    platform::MeshCollider& collider = node->AddCollider();
    collider.mesh = mesh;
    collider.cache.reset();
  }
  if (large) {
    largeMeshes += 1;
  }
}

void QVLT_bin::CloneMeshes(ModelReader& source) {
  BuildReference(source.ReadReference());
}

void QVLT_bin::BuildReference(const ReferenceRecord& ref) {
  platform::Node* current = CurrentNode();
  if (!current) {
    throw FormatError("reference record before any transform record");
  }
  // A name that is empty or contains "/" would change the depth of the path, so it counts as not
  // found. That is only logged and the build continues, unlike the errors below, which end it.
  platform::Node* element = IsPathStep(ref.rootName) && IsPathStep(ref.elementName)
                                ? scene->FindPath("/" + ref.rootName + "/" + ref.elementName)
                                : nullptr;
  if (!element) {
    Log("Reference not found!");
    return;
  }
  // Checked before anything is made, so a failing record leaves the scene as it was.
  const auto found = statistics.find(element->Name());
  if (found == statistics.end()) {
    throw FormatError("reference to element \"" + element->Name() + "\" without statistics");
  }
  // A name holds one entry, so a node cannot take a second reference or one on top of its own
  // meshes. This also rejects an element that refers to itself.
  if (statistics.count(current->Name()) != 0) {
    throw FormatError("node \"" + current->Name() + "\" already has statistics");
  }
  const std::shared_ptr<ChildInfo> entry = found->second;

  // A copy: the new nodes may land below the element itself.
  const std::vector<platform::Node*> children = element->Children();
  for (const platform::Node* child : children) {
    // Only direct children are copied, under their name plus "R": "Bolt" becomes "BoltR". Deeper
    // descendants are left out.
    platform::Node* copy = scene->CreateNode(child->Name() + "R");
    copy->SetParent(current, platform::Attach::KeepWorldScale);
    copy->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    copy->SetLocalPosition(glm::vec3(0.0f));
    if (const platform::MeshHolder* holder = child->GetMeshHolder()) {
      // The mesh is shared with the original, so its vertex data exists once however often the
      // element is referenced.
      copy->AddMeshHolder().mesh = holder->mesh;
    }
    if (const platform::MeshRenderer* renderer = child->GetRenderer()) {
      if (renderer->material) {
        // Switched on for the material that original and copy share, so it takes effect on both.
        renderer->material->enableInstancing = true;
      } else {
        platform::Log::Error("Instancing not switched on: the renderer of \"" + child->Name() +
                             "\" has no material");
      }
      copy->AddRenderer().material = renderer->material;
    }
    if (core::GLB::useMeshColliders) {
      if (const platform::MeshCollider* collider = child->GetCollider()) {
        copy->AddCollider().mesh = collider->mesh;
      }
    }
    sharedCount += 1;
  }

  // The entry is shared, so the referenced element's own name now leads to a marked entry too.
  entry->isReference = true;
  statistics.emplace(current->Name(), entry);
  // With 3 meshes in the element and two nodes referring to it, totalMeshes reaches 9 and
  // referenceMeshes 6; the difference is what was read from mesh records.
  totalMeshes += entry->meshCount;
  totalVerts += entry->vertexCount;
  totalTris += entry->triangleCount;
  referenceMeshes += entry->meshCount;
  referenceVerts += entry->vertexCount;
  referenceTris += entry->triangleCount;
}

// Static members outlive a test, so a member added to the class needs a line here as well. The
// material factory and the GLB settings are not reset.
void QVLT_bin::ResetForTests() {
  CloseReading();
  decompressedSource = nullptr;
  scene = nullptr;
  currentNodeId = 0;
  rootNodeId = 0;
  buildState = BuildState::Idle;
  normalSeconds = 0.0;
  totalVerts = totalTris = totalMeshes = 0;
  referenceVerts = referenceTris = referenceMeshes = 0;
  statistics.clear();
  addRotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  sharedCount = 0;
  tc = 0;
  largeMeshes = 0;
  sumNormals = 0;
  buildError.clear();
  std::vector<std::uint8_t>().swap(buffer);
  refusedLimit.reset();
  magic = {};
  fileVersion = 0;
  fileXML.clear();
  offset = 0;
}

}  // namespace sparescope::formats
