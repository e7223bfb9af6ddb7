#pragma once
// Writes the demo machines as model folders, the layout a catalogue server serves and the
// application keeps offline:
//   <folder>/data/info.xml, <folder>/data/000.gz      the model (version 3: info.xml inside too)
//   <folder>/data/<six digits>/info.xml and 000.gz   the sub-model of that element
//   <folder>/folders.txt                             "/" and every sub-model folder
//   <folder>/documents/documents.xml and the PDFs    drawings by order number
//   <folder>/preview.png                             the preview, when a renderer is available
// The same program version writes the same bytes.

#include "demo/DemoModel.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sparescope::tools {

// Renders a model buffer into PNG bytes; std::nullopt when rendering is not possible.
using PreviewRenderer =
    std::function<std::optional<std::vector<std::uint8_t>>(const std::vector<std::uint8_t>&)>;

struct WrittenModel {
  std::filesystem::path folder;  // the model folder
  std::string catalogueFolder;   // "A/B": where the catalogue lists it
  std::string version;           // the catalogue entry's model version ("1" or "3")
  bool hasPreview = false;
};

struct WriteResult {
  bool ok = false;
  std::string message;  // what failed
  std::vector<WrittenModel> models;
};

// The folders.txt text of a model.
std::string FoldersText(const DemoModel& model);

// Writes one model folder (replacing files of the same names). renderer may be empty.
bool WriteModelFolder(const DemoModel& model, const std::filesystem::path& folder,
                      const PreviewRenderer& renderer, std::string& error);

// Writes every demo machine into its folder below dir.
WriteResult WriteDemoModels(const std::filesystem::path& dir, const PreviewRenderer& renderer = {});

}  // namespace sparescope::tools
