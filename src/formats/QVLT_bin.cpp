#include "formats/QVLT_bin.h"

#include "platform/fs/Fs.h"
#include "platform/gzip/Gzip.h"
#include "platform/log/Assert.h"
#include "platform/log/Log.h"

#include <chrono>
#include <exception>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sparescope::formats {

namespace {

using platform::Fs;
using platform::Gzip;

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

}  // namespace

void QVLT_bin::SetBuffer(std::vector<std::uint8_t> newBuffer) {
  reader.reset();
  buffer = std::move(newBuffer);
}

void QVLT_bin::ClearBuffer() {
  reader.reset();
  std::vector<std::uint8_t>().swap(buffer);
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

bool QVLT_bin::SetBufferFromGZ(std::span<const std::uint8_t> gzBuffer, std::uint64_t maxBytes) {
  if (!Gzip::IsGzip(gzBuffer)) {
    return false;
  }
  try {
    SetBuffer(Decompress(gzBuffer, maxBytes));
    return ValidateBuffer();
  } catch (const std::exception& e) {
    LogError(e);
    return false;
  }
}

bool QVLT_bin::Load3D(const std::filesystem::path& fileName) {
  if (!FileExists(fileName)) {
    return false;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    SetBuffer(Fs::ReadAllBytes(fileName));
    LogReadTime(start, fileName);
    return ValidateBuffer();
  } catch (const std::exception& e) {
    LogError(e);
    return false;
  }
}

bool QVLT_bin::LoadGZ(const std::filesystem::path& fileName, std::uint64_t maxBytes) {
  if (!FileExists(fileName)) {
    return false;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::uint8_t> file = Fs::ReadAllBytes(fileName);
    if (!Gzip::IsGzip(file)) {
      return false;
    }
    SetBuffer(Decompress(file, maxBytes));
    LogReadTime(start, fileName);
    return ValidateBuffer();
  } catch (const std::exception& e) {
    LogError(e);
    return false;
  }
}

bool QVLT_bin::Save3D(const std::filesystem::path& fileName) {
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
  return buffer[0] == 'Q' && buffer[1] == 'V' && buffer[2] == 'L' && buffer[3] <= 3 &&
         buffer[4] == 0 && buffer[5] == 0 && buffer[6] == 0;
}

ModelReader& QVLT_bin::OpenReader(IndexCheck indexCheck) {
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
  if (!record.text) {
    return false;
  }
  fileXML = std::move(*record.text);
  return true;
}

glm::quat QVLT_bin::ConvertRotation(float x, float y, float z) {
  const glm::quat rx = glm::angleAxis(glm::radians(x), glm::vec3(1, 0, 0));
  const glm::quat ry = glm::angleAxis(glm::radians(y), glm::vec3(0, 1, 0));
  const glm::quat rz = glm::angleAxis(glm::radians(z), glm::vec3(0, 0, 1));
  return rx * rz * ry;
}

void QVLT_bin::Log(std::string_view msg) {
  platform::Log::Info(msg);
}

void QVLT_bin::ResetForTests() {
  reader.reset();
  std::vector<std::uint8_t>().swap(buffer);
  magic = {};
  fileVersion = 0;
  fileXML.clear();
  offset = 0;
}

}  // namespace sparescope::formats
