/*
 * Turns one command line into a call of the handler for its first argument and returns that
 * handler's exit status. The handlers shown check their arguments before touching any model, so
 * bad usage ends with 2 and failed work with 1. Model data travels through the static buffers of
 * QVLT_txt and QVLT_bin: convert fills the first and hands it to the second for saving, while info
 * and render fill the second through LoadModel. Since that state is shared by the whole process,
 * commands must run one after another, not in parallel.
 */
#include "model/ModelTool.h"

#include "demo/DemoServerData.h"
#include "demo/PreviewRenderer.h"
#include "formats/QVLT_bin.h"
#include "formats/QVLT_txt.h"
#include "import/ImportCommand.h"
#include "platform/fs/Fs.h"
#include "platform/gzip/Gzip.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

namespace sparescope::tools {

namespace {

using formats::QVLT_bin;
using formats::QVLT_txt;

const std::string USAGE =
    std::string("usage: sparescope-model COMMAND ...\n") +
    "  convert MODEL.txt OUT [--factor F] [--raw]\n"
    "      converts a text model into a binary model; OUT is gzip-compressed unless --raw\n"
    "      is given; every vertex position is multiplied by F (default 1)\n"
    "  info MODEL\n"
    "      lists the records of a binary model (gzip-compressed or not)\n"
    "  demo OUTDIR [--admin-password P]\n"
    "      writes the demo catalogue as a server data folder (OUTDIR must be missing or\n"
    "      empty): the demo account, an administrator \"admin\" and the demo machines;\n"
    "      the administrator's password is P, else $SPARESCOPE_DEMO_ADMIN_PASSWORD, else\n"
    "      random (set it later with sparescope-server --add-account)\n"
    "  render MODEL [--mode matcap|legacy|pbr|ds|flat] [--size WxH] --out FILE.png\n"
    "      builds a binary model (gzip-compressed or not) and draws it offscreen from the ISO\n"
    "      view into a PNG; needs no display (the image is 512x512 unless --size is given)\n"
    "      (OUT.png may also stand after MODEL instead of --out)\n";

// The whole text must be one finite number: the ptr == end test rejects "2mm", and isfinite
// rejects "inf" and "nan", which from_chars accepts. Zero and negative numbers pass. A false
// return may still have changed value, as "2mm" stores 2 first.
bool ParseFloat(const std::string& text, float& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

// Options and file names may be mixed in any order; the first file name is the source and the
// second the target. A repeated --factor overrides the earlier one.
int Convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> files;
  float factor = 1.0f;
  bool raw = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--factor") {
      if (i + 1 >= args.size() || !ParseFloat(args[i + 1], factor)) {
        err << "convert: --factor needs a number\n";
        return 2;
      }
      // Steps over the number, which would otherwise be collected as a file name.
      ++i;
    } else if (args[i] == "--raw") {
      raw = true;
    } else if (args[i].starts_with("--")) {
      err << "convert: unknown option " << args[i] << "\n";
      return 2;
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) {
    err << USAGE;
    return 2;
  }
  if (!QVLT_txt::Load(files[0], factor)) {
    err << "convert: " << files[0] << " is not a valid text model (see the log above)\n";
    return 1;
  }
  // The savers take only a path and write what QVLT_bin holds, so the loaded model has to be
  // handed over before either is called.
  QVLT_bin::SetBuffer(QVLT_txt::buffer);
  const bool saved = raw ? QVLT_bin::Save3D(files[1]) : QVLT_bin::SaveGZ(files[1]);
  if (!saved) {
    err << "convert: cannot write " << files[1] << "\n";
    return 1;
  }
  out << "wrote " << files[1] << " (" << QVLT_txt::buffer.size() << " bytes uncompressed)\n";
  return 0;
}

// Reads a model file, gzip-compressed or not, into QVLT_bin's buffer and checks its header.
// False with one line on err ("<command>: <file> ...") when it cannot be read, is larger than
// the model limit, does not decompress or has no model header.
bool LoadModel(std::string_view command, const std::string& file, std::ostream& err) {
  // Drops a model left by an earlier command in the same process, so that a failed read cannot be
  // followed by work on old data.
  QVLT_bin::ClearBuffer();
  std::optional<std::vector<std::uint8_t>> bytes = QVLT_bin::ReadModelFile(file);
  const bool gzip = bytes && platform::Gzip::IsGzip(*bytes);
  bool valid = false;
  if (gzip) {
    valid = QVLT_bin::SetBufferFromGZ(*bytes);
    // Swapping with an empty temporary releases the compressed bytes' memory, which clear() need
    // not do. The optional itself stays engaged, so !bytes below still means that reading failed.
    std::vector<std::uint8_t>().swap(*bytes);  // the model is held once from here
  } else if (bytes) {
    QVLT_bin::SetBuffer(std::move(*bytes));
    // An exception during validation counts as a bad header, so the caller gets a message and a
    // status instead of a crash.
    try {
      valid = QVLT_bin::ValidateBuffer();
    } catch (const std::exception&) {
      valid = false;
    }
  }
  if (valid) {
    return true;
  }
  // Tested before !bytes, because a file refused for its size may also come back without bytes and
  // would then be reported as unreadable.
  if (QVLT_bin::refusedLimit) {
    err << command << ": " << file << " is larger than the limit of " << *QVLT_bin::refusedLimit
        << " bytes\n";
  } else if (!bytes) {
    err << command << ": cannot read " << file << "\n";
  } else if (gzip && QVLT_bin::GetBuffer().empty()) {
    err << command << ": " << file << " is not a model file (see the log above)\n";
  } else {
    err << command << ": " << file << " is not a model file (bad header)\n";
  }
  return false;
}

// Status 1 does not always mean that nothing was listed: a model that ends early or has bad mesh
// indices is still printed in full before the failure is returned.
int Info(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) {
    err << USAGE;
    return 2;
  }
  const std::string& file = args[1];
  if (!LoadModel("info", file, err)) {
    return 1;
  }
  // Keep lets meshes with out-of-range indices through, so the loop can count them.
  formats::ModelReader reader(QVLT_bin::GetBuffer(), formats::IndexCheck::Keep);
  std::map<char, int> counts;
  std::int64_t vertices = 0;
  std::int64_t triangles = 0;
  int badIndexMeshes = 0;
  size_t structureBytes = 0;
  while (auto record = reader.Next()) {
    ++counts[formats::TagOf(*record)];
    if (const auto* mesh = std::get_if<formats::MeshRecord>(&*record)) {
      // Only mesh records add to the totals, so these are stored figures, not drawn ones: a mesh
      // of 100 triangles with three references to it adds 100, not 400.
      vertices += mesh->vertexCount;
      triangles += mesh->triangleCount;
      if (!mesh->IndicesInRange()) {
        ++badIndexMeshes;
      }
    } else if (const auto* structure = std::get_if<formats::StructureRecord>(&*record)) {
      structureBytes += structure->text ? structure->text->size() : 0;
    }
  }
  out << "file: " << file << "\n";
  out << "version: " << reader.Version() << "\n";
  out << "buffer bytes: " << QVLT_bin::GetBuffer().size() << "\n";
  // Indexing the map with a tag that never occurred yields 0, so missing record kinds are still
  // listed.
  out << "transforms: " << counts['t'] << "\n";
  out << "meshes: " << counts['m'] << "\n";
  out << "references: " << counts['r'] << "\n";
  out << "structure descriptions: " << counts['x'] << " (" << structureBytes << " bytes)\n";
  out << "end marks: " << counts['d'] << "\n";
  out << "vertices: " << vertices << "\n";
  out << "triangles: " << triangles << "\n";
  if (badIndexMeshes > 0) {
    out << "meshes with indices out of range: " << badIndexMeshes << "\n";
  }
  const auto& stop = reader.Stop();
  // Running out of data and meeting a terminator are both regular ends; any other reason is
  // described in the output and makes the status 1.
  const bool clean = stop.reason == formats::ReadStopReason::EndOfData ||
                     stop.reason == formats::ReadStopReason::Terminator;
  out << "records end: " << (clean ? "complete" : stop.Describe()) << "\n";
  return clean && badIndexMeshes == 0 ? 0 : 1;
}

int Demo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  DemoServerOptions options;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--admin-password") {
      if (i + 1 >= args.size()) {
        err << "demo: --admin-password needs a value\n";
        return 2;
      }
      // Takes the next argument as it stands, even one starting with "--".
      options.adminPassword = args[++i];
    } else if (args[i].starts_with("--") || !options.dataRoot.empty()) {
      err << USAGE;
      return 2;
    } else {
      options.dataRoot = args[i];
    }
  }
  if (options.dataRoot.empty()) {
    err << USAGE;
    return 2;
  }
  // The command line wins over the environment. With neither, the password stays unset and
  // WriteDemoServerData has to deal with that.
  if (!options.adminPassword) {
    if (const char* fromEnvironment = std::getenv("SPARESCOPE_DEMO_ADMIN_PASSWORD")) {
      options.adminPassword = fromEnvironment;
    }
  }
  options.renderer = [](const std::vector<std::uint8_t>& buffer) { return RenderPreview(buffer); };
  DemoServerResult result = WriteDemoServerData(options);
  (result.ok ? out : err) << (result.ok ? "" : "demo: ") << result.message << "\n";
  return result.ok ? 0 : 1;
}

// "W" or "WxH", each from 16 to 4096.
bool ParseImageSize(const std::string& text, int& width, int& height) {
  // Each part must be a whole number with nothing after it: "512x512x2" leaves "512x2" as the
  // height and fails.
  const auto parse = [](std::string_view part, int& value) {
    const char* end = part.data() + part.size();
    auto [ptr, ec] = std::from_chars(part.data(), end, value);
    return ec == std::errc() && ptr == end && value >= 16 && value <= 4096;
  };
  const size_t x = text.find('x');
  if (x == std::string::npos) {
    // A single number is used for both sides, so "512" gives 512 by 512.
    return parse(text, width) && parse(text, height);
  }
  const std::string_view view(text);
  // For "512x" the second substr starts exactly at the end, which is allowed and gives an empty
  // part that fails to parse.
  return parse(view.substr(0, x), width) && parse(view.substr(x + 1), height);
}

std::optional<core::QVLT_RenderMode> ParseRenderMode(const std::string& name) {
  static const std::pair<const char*, core::QVLT_RenderMode> MODES[] = {
      {"matcap", core::QVLT_RenderMode::MatCap}, {"legacy", core::QVLT_RenderMode::Legacy},
      {"pbr", core::QVLT_RenderMode::PBR},       {"ds", core::QVLT_RenderMode::DS},
      {"flat", core::QVLT_RenderMode::FLAT},
  };
  for (const auto& [modeName, mode] : MODES) {
    if (name == modeName) {
      return mode;
    }
  }
  return std::nullopt;
}

int Render(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> files;
  std::string outFile;
  PreviewOptions options;
  for (size_t i = 1; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--size") {
      if (!hasValue || !ParseImageSize(args[i + 1], options.width, options.height)) {
        err << "render: --size needs N or WxH, each a whole number from 16 to 4096\n";
        return 2;
      }
      ++i;
    } else if (args[i] == "--mode") {
      // A missing value and an unknown mode both end as nullopt, so one check covers them. Without
      // --mode the default of PreviewOptions stays.
      options.renderMode = hasValue ? ParseRenderMode(args[i + 1]) : std::nullopt;
      if (!options.renderMode) {
        err << "render: --mode needs one of matcap, legacy, pbr, ds, flat\n";
        return 2;
      }
      ++i;
    } else if (args[i] == "--out") {
      if (!hasValue) {
        err << "render: --out needs a file name\n";
        return 2;
      }
      outFile = args[++i];
    } else if (args[i].starts_with("--")) {
      err << "render: unknown option " << args[i] << "\n";
      return 2;
    } else {
      files.push_back(args[i]);
    }
  }
  // Appended after the loop so the output is always last, wherever --out stood: "--out a.png m.gz"
  // gives m.gz, then a.png. Two plain names plus --out make three and are refused below.
  if (!outFile.empty()) {
    files.push_back(outFile);
  }
  if (files.size() != 2) {
    err << USAGE;
    return 2;
  }
  if (!LoadModel("render", files[0], err)) {
    return 1;
  }
  // Takes the model out of the static buffer and moves it on to the renderer, so that this
  // function keeps no second copy while drawing.
  std::vector<std::uint8_t> buffer = std::exchange(QVLT_bin::buffer, {});
  QVLT_bin::ClearBuffer();
  auto png = RenderPreview(std::move(buffer), options);
  if (!png) {
    err << "render: cannot draw " << files[0] << " (see the log above)\n";
    return 1;
  }
  // Reached only with a finished image, so a failed drawing leaves an existing output file as it
  // was.
  if (!platform::Fs::WriteFile(files[1], *png)) {
    err << "render: cannot write " << files[1] << "\n";
    return 1;
  }
  out << "wrote " << files[1] << " (" << options.width << " x " << options.height << ")\n";
  return 0;
}

}  // namespace

// Handlers receive args complete with the command name, which is why their loops start at index 1.
// Asking for help prints the usage to out with status 0; giving no command prints it to err with
// status 2.
int RunModelTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    (args.empty() ? err : out) << USAGE;
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "convert") {
    return Convert(args, out, err);
  }
  if (args[0] == "info") {
    return Info(args, out, err);
  }
  if (args[0] == "demo") {
    return Demo(args, out, err);
  }
  if (args[0] == "render") {
    return Render(args, out, err);
  }
  if (args[0] == "import") {
    return RunImport(args, out, err);
  }
  err << "unknown command " << args[0] << "\n" << USAGE;
  return 2;
}

}  // namespace sparescope::tools
