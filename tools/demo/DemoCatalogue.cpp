/*
 * Turns the built-in demo machines into folders on disk, one after the other. For each machine the
 * model data goes out first, recursing into sub-models, then the folder list, the document index,
 * the drawings and last an optional preview. Helpers report failure by returning false with a text
 * in a shared error string, which ends up as the result's message and stops the run.
 */
#include "demo/DemoCatalogue.h"

#include "demo/DemoDrawing.h"
#include "demo/DemoMachines.h"
#include "formats/QVLT_bin.h"
#include "platform/fs/Fs.h"

#include <exception>

namespace sparescope::tools {

namespace fs = std::filesystem;

namespace {

// Gives a view into the string without copying. A temporary passed here lives until the end of the
// calling expression, so use the view only within that call.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool Write(const fs::path& file, std::span<const std::uint8_t> bytes, std::string& error) {
  if (!platform::Fs::WriteFile(file, bytes)) {
    error = "cannot write " + file.string();
    return false;
  }
  return true;
}

// The model and, below it, the sub-models in their element folders.
bool WriteData(const DemoModel& model, const fs::path& dataFolder, bool top, std::string& error) {
  const std::vector<std::uint8_t> buffer = model.ModelBuffer();
  std::vector<std::uint8_t> packed;
  try {
    packed = formats::QVLT_bin::Compress(buffer);
  } catch (const std::exception& e) {
    error = std::string("cannot compress the model: ") + e.what();
    return false;
  }
  if (!Write(dataFolder / "info.xml", Bytes(model.InfoXml(top)), error) ||
      !Write(dataFolder / "000.gz", packed, error)) {
    return false;
  }
  for (size_t i = 0; i < model.elements.size(); ++i) {
    const int sub = model.elements[i].subModel;
    // A negative index means the element has no sub-model. The index counts within this model's
    // own subModels, not across the whole tree.
    if (sub >= 0 && !WriteData(model.subModels[static_cast<size_t>(sub)],
                               dataFolder / DemoModel::ElementName(i), false, error)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string FoldersText(const DemoModel& model) {
  std::string text;
  for (const std::string& folder : model.DataFolders()) {
    text += folder + "\n";
  }
  return text;
}

bool WriteModelFolder(const DemoModel& model, const fs::path& folder,
                      const PreviewRenderer& renderer, std::string& error) {
  if (!WriteData(model, folder / "data", true, error) ||
      !Write(folder / "folders.txt", Bytes(FoldersText(model)), error) ||
      !Write(folder / "documents" / "documents.xml", Bytes(model.DocumentsXml()), error)) {
    return false;
  }
  for (const Drawing& drawing : model.drawings) {
    if (!Write(folder / "documents" / model.DrawingFile(drawing), MakeDrawing(model, drawing),
               error)) {
      return false;
    }
  }
  if (renderer) {
    // A renderer that returns nothing still counts as success; only a failed write of the PNG is
    // an error.
    if (auto png = renderer(model.ModelBuffer())) {
      return Write(folder / "preview.png", *png, error);
    }
  }
  return true;
}

WriteResult WriteDemoModels(const fs::path& dir, const PreviewRenderer& renderer) {
  WriteResult result;
  for (const DemoModel& model : DemoMachines()) {
    WrittenModel written{dir / model.folder, model.catalogueFolder,
                         std::to_string(model.version == 3 ? 3 : 1), false};
    if (!WriteModelFolder(model, written.folder, renderer, result.message)) {
      // Models finished before the failure stay listed while ok remains false.
      return result;
    }
    written.hasPreview = fs::exists(written.folder / "preview.png");
    result.models.push_back(std::move(written));
  }
  result.ok = true;
  return result;
}

}  // namespace sparescope::tools
