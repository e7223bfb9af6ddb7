#pragma once
// STEP and IGES files written through Open CASCADE's XCAF for the import tests: an assembly
// with product and instance names, part, face and instance colours, transparency and parts
// shared by several instances.

#include <filesystem>

namespace sparescope::tools::fixtures {

// Machine (top assembly)
//   "Bracket A"  Bracket at (0, 0, 0)        Plate (red, its top face green), Bolt 1, Bolt 2
//   "Bracket B"  Bracket at (200, 0, 0)      the same three; this instance is yellow, which
//                                           the bolts (of no colour of their own) take
//   "Cover"      Cover at (0, 0, 50), blue, half transparent
// In the file's frame (Z up, millimetres): a plate is 100 x 60 x 10 at its origin, a bolt a
// cylinder of radius 4 and height 30 standing on the plate at x 20 and x 80, the cover
// 100 x 60 x 5. 9 occurrences of 3 distinct parts.
inline constexpr int FIXTURE_OCCURRENCES = 9;

// Writes the assembly as STEP (AP214) or IGES. False when writing fails.
bool WriteFixtureAssembly(const std::filesystem::path& file, bool iges = false);

}  // namespace sparescope::tools::fixtures
