#pragma once
// Small models for the format tests: records with every field set, and a reader loop.

#include "formats/ModelReader.h"
#include "formats/ModelRecords.h"
#include "formats/ModelWriter.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sparescope::formats::fixtures {

// A mesh of n vertices and t triangles with the arrays the flags ask for; the values depend
// on seed, and every index lies below n (for n > 0).
inline MeshRecord MakeMesh(std::int32_t n, std::int32_t t, std::int32_t flags, float seed = 1) {
  MeshRecord m;
  m.vertexCount = n;
  m.triangleCount = t;
  m.flags = flags;
  for (std::int32_t i = 0; i < n; ++i) {
    const float f = seed + static_cast<float>(i) * 0.25f;
    m.positions.emplace_back(f, f + 1.5f, -f);
    if (flags & MESH_NORMALS) {
      m.normals.emplace_back(0.0f, 1.0f, f);
    }
    if (flags & MESH_TANGENTS) {
      m.tangents.emplace_back(1.0f, 0.0f, f, -1.0f);
    }
    if (flags & MESH_UV) {
      m.uv.emplace_back(f, 1.0f - f);
    }
  }
  for (std::int32_t i = 0; i < 3 * t; ++i) {
    m.indices.push_back(n > 0 ? static_cast<std::uint32_t>((i * 7) % n) : 0u);
  }
  m.colour = {0.25f, 0.5f, 0.75f, 1.0f};
  return m;
}

// One record of every kind, with the fields a writer of this version stores; the version 2
// trailer fields are set only for version 2, so the list reads back equal in every version.
inline std::vector<ModelRecord> SampleRecords(std::int32_t version) {
  std::vector<ModelRecord> records;
  records.push_back(TransformRecord{"", "root", {1, 2, 3}, {10, 20, 30, 1}, {1, 1, 1}});
  records.push_back(TransformRecord{"root", "000001", {-4, 5.5f, 6}, {0, 90, 0, 0}, {2, 2, 2}});
  records.push_back(TransformRecord{"000001", "part", {0, 0, 0}, {0, 0, 0, 0}, {1, 0.5f, 1}});
  MeshRecord plain = MakeMesh(4, 2, 0, 1);
  MeshRecord full = MakeMesh(3, 1, MESH_NORMALS | MESH_TANGENTS | MESH_UV, 2);
  full.colour = {1, 0, 0, 0.5f};
  if (version == 2) {
    plain.materialName = "Steel";
    plain.secondColour = {0.1f, 0.2f, 0.3f, 0.4f};
    plain.extra = 0.75f;
  }
  records.push_back(plain);
  records.push_back(TransformRecord{"000001", "part2", {0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1}});
  records.push_back(full);
  records.push_back(TransformRecord{"root", "000002", {0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1}});
  records.push_back(ReferenceRecord{"root", "000001"});
  records.push_back(StructureRecord{"<CadRoot name=\"Pump\"/>"});
  records.push_back(StructureRecord{});
  records.push_back(EndMarkRecord{});
  return records;
}

inline std::vector<std::uint8_t> WriteModel(std::int32_t version,
                                            const std::vector<ModelRecord>& records,
                                            bool terminator = false) {
  ModelWriter writer(version);
  for (const ModelRecord& r : records) {
    writer.Write(r);
  }
  if (terminator) {
    writer.WriteTerminator();
  }
  return writer.Take();
}

struct ReadResult {
  std::int32_t version = 0;
  std::vector<ModelRecord> records;
  ReadStop stop;
};

// Every record of the buffer; the header must be there.
inline ReadResult ReadModel(std::span<const std::uint8_t> buffer,
                            IndexCheck check = IndexCheck::Reject) {
  ModelReader reader(buffer, check);
  ReadResult result;
  result.version = reader.Version();
  while (auto record = reader.Next()) {
    result.records.push_back(std::move(*record));
  }
  result.stop = reader.Stop();
  return result;
}

}  // namespace sparescope::formats::fixtures
