// The local model store: downloading an online model with its documents into the offline
// folder, deleting a local model, removing an online one from the server.

#include "catalogue/MenuUI.h"

#include "catalogue/OfflinePaths.h"
#include "core/LNG.h"
#include "platform/fs/Fs.h"
#include "platform/image/Image.h"
#include "platform/log/Log.h"
#include "platform/log/PausePoint.h"
#include "platform/ui/UiTexture.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <span>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace sparescope::catalogue {

namespace fs = std::filesystem;
using core::GLB;
using platform::Log;

namespace {

// Gives the part after the last slash: "models/pump" becomes "pump", and a name without a slash
// comes back whole. Download uses the result as the model's folder name on disk.
std::string FileFromURL(const std::string& f) {
  size_t slash = f.rfind('/');
  return slash == std::string::npos ? f : f.substr(slash + 1);
}

// The size check keeps std::equal from reading past the end of a shorter b.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The search goes on behind the inserted text, so a replacement that contains the searched text
// cannot loop: "a.pdf.pdf.pdf" with ".pdf.pdf" to ".pdf" gives "a.pdf.pdf" in one pass. The
// searched text must not be empty, as it would match without end.
std::string Replace(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Removes the first child of folder whose caption equals caption ignoring case (online ones
// only when onlineOnly).
void RemoveChildByCaption(MenuNode* folder, const std::string& caption, bool onlineOnly) {
  if (!folder) {
    return;
  }
  for (const auto& child : folder->items) {
    if ((!onlineOnly || child->isOnline) && EqualsIgnoreCase(child->caption, caption)) {
      folder->RemoveChild(child.get());
      // Leaving at once is required: the removal changes the list this loop walks over. Further
      // children with the same caption stay.
      return;
    }
  }
}

}  // namespace

// Compares descriptions exactly, case included, and looks through the unfiltered list, so a model
// hidden by the project filter also counts as available.
bool MenuUI::IsOfflineAvailable() const {
  return curModelEntry && std::any_of(DataModule::allOfflineItems.begin(),
                                      DataModule::allOfflineItems.end(), [&](const ModelEntry& e) {
                                        return e.description == curModelEntry->description;
                                      });
}

// Built from downloadEntry, the model being fetched, and not from the current selection. The
// caller has to make sure that downloadEntry is set.
std::string MenuUI::ServerModelUrl() const {
  return GLB::CombinePath(GLB::loginData.server, Text(downloadEntry->path));
}

std::string MenuUI::GetDocumentsPath() const {
  return GLB::CombinePath(ServerModelUrl(), "documents");
}

// Each request gets one target at the back of downloadTargets, and StoreAnswer takes them from the
// front, so the answers have to arrive in the order of the calls. The target is stored before the
// request goes out, so it is there whenever the answer comes.
void MenuUI::Queue(const std::string& method, const std::string& url, fs::path target,
                   net::FileKind kind) {
  downloadTargets.push_back(std::move(target));
  services.downloadManager.DownloadFile(&services.node, method, url, false, kind);
}

// Starts a chain in which each answer calls the method named in its request: GetFolders queues the
// model files, StoreDownloadedFiles stores them and asks for documents.xml, GetDocumentsXML queues
// the drawings, and StoreDownloadedDocuments stores those and finishes. downloadEntry,
// downloadFolder and downloadTargets carry the state between the steps.
void MenuUI::Download() {
  MenuTree* tree = DataModule::menuTree.get();
  if (!inputAllowed || !tree || !tree->selected || !tree->selected->isOnline || !curModelEntry) {
    return;
  }
  // Only the last part of the server path is kept, so a model under "models/pump" is stored in
  // "pump" directly below the offline folder. The name is checked before any state changes.
  const std::string folder = FileFromURL(Text(curModelEntry->path));
  if (!ConfinedPath(DataModule::offlinePath, folder, "model folder")) {
    services.view.ShowTimedMessage(Msg("MNU_DOWNLOAD_FAILED", "Download failed!"), MESSAGE_SECONDS);
    return;
  }
  AllowInput(false);
  services.downloadManager.StopDownload();
  downloadEntry = curModelEntry;
  // The preview is later written from this texture by SaveModelImage instead of being fetched
  // again.
  downloadEntry->tex = curTexture;
  downloadFolder = folder;
  downloadTargets.clear();
  // Sent without Queue because folders.txt is read from memory and never stored; a target for it
  // would shift all later ones by one.
  services.downloadManager.DownloadFile(&services.node, "GetFolders",
                                        GLB::CombinePath(ServerModelUrl(), "folders.txt"), false);
}

void MenuUI::GetFolders(const net::WebData& wd) {
  folders.clear();
  if (!downloadEntry || wd.Failed() || wd.Bytes().empty()) {
    Log::Info("No folders.txt for the model: nothing downloaded");
    downloadEntry.reset();
    services.view.ShowTimedMessage(Msg("MNU_DOWNLOAD_FAILED", "Download failed!"), MESSAGE_SECONDS);
    return;
  }
  // From here on files or a listing may exist on disk, so an exception has to go through
  // AbandonDownload, which undoes them.
  try {
    folders = ReadFoldersTxt(wd.Text());
    const fs::path offline = DataModule::offlinePath;
    for (const std::string& folder : folders) {
      auto local = ConfinedPath(offline, GLB::CombinePath(downloadFolder, folder), "folders.txt");
      if (!local) {
        // A refused folder is dropped and the rest go on; the download fails only when none is
        // left. Each accepted folder adds two targets, so three folders make six.
        continue;
      }
      const std::string url = GLB::CombinePath(ServerModelUrl(), folder);
      Queue("StoreDownloadedFiles", GLB::CombinePath(url, "info.xml"), *local / "info.xml");
      Queue("StoreDownloadedFiles", GLB::CombinePath(url, "000.gz"), *local / "000.gz",
            net::FileKind::Model);
    }
    if (downloadTargets.empty()) {
      Log::Warning("folders.txt names no folder of the model");
      downloadEntry.reset();
      services.view.ShowTimedMessage(Msg("MNU_DOWNLOAD_FAILED", "Download failed!"),
                                     MESSAGE_SECONDS);
      return;
    }
    // The marker reaches the disk before the preview and the listing do.
    MarkIncomplete(downloadFolder, Text(downloadEntry->image));
    SaveModelImage();
  } catch (const std::exception& e) {
    Log::Error(std::string("Download: ") + e.what());
    Log::Error("FAILED");
    AbandonDownload(e.what());
  }
}

// The image is written before AddLocal lists the model, because ReadOfflineXML stops with a
// failure at a listed image that does not exist. The exceptions thrown here end in GetFolders,
// which abandons the download.
void MenuUI::SaveModelImage() {
  const Texture& tex = downloadEntry->tex;
  if (!tex) {
    return;
  }
  if (Text(downloadEntry->image).empty()) {
    // A model without a preview of its own is listed with none.
    AddLocal(downloadFolder);
    return;
  }
  auto file = ConfinedPath(DataModule::offlinePath, Text(downloadEntry->image), "preview image");
  if (!file) {
    throw std::runtime_error("the preview image's name leaves the offline folder");
  }
  if (!platform::WritePng(*file, tex->Width(), tex->Height(), 4, tex->Pixels())) {
    throw std::runtime_error("cannot write " + file->string());
  }
  AddLocal(downloadFolder);
}

// Lists the model while its files are still on their way. That is sound only because
// MarkIncomplete ran before: after an interruption the marker lets RemoveIncompleteDownloads take
// the entry out again.
void MenuUI::AddLocal(const std::string& folder) {
  const ModelEntry& chosen = *downloadEntry;
  ModelEntry entry;
  entry.image = chosen.image;
  entry.description = chosen.description;
  entry.tex = chosen.tex;
  entry.company = chosen.company;
  entry.order_script = chosen.order_script;
  entry.order_mail = chosen.order_mail;
  entry.version = chosen.version;
  entry.requiresMailAddresses = chosen.requiresMailAddresses;
  // The path becomes the local folder name in place of the server path; deleting and looking up
  // offline models depend on that.
  entry.path = folder;
  entry.server = GLB::loginData.server;
  // Both lists need the entry: allOfflineItems is what WriteOfflineXML saves, offlineItems is what
  // BuildMenuTree shows.
  DataModule::offlineItems.push_back(entry);
  DataModule::allOfflineItems.push_back(entry);
  DataModule::WriteOfflineXML(fs::path(DataModule::offlinePath) / "menu.xml");
  platform::PausePoint("download-listed");
  DataModule::AddLocalEntry(entry);
  if (MenuTree* tree = DataModule::menuTree.get()) {
    tree->selected = tree->local;
    ShowNodeItems(tree->local);
  }
  ShowCanvasGroup(GROUP_GRID);
}

// Returns false for a failed answer or when no target is waiting, and lets an exception from
// writing pass to the caller.
bool MenuUI::StoreAnswer(const net::WebData& wd) {
  if (downloadTargets.empty()) {
    return false;
  }
  const fs::path target = downloadTargets.front();
  // Taken off before the failure check, so a failed answer uses up its own target. With a.pdf and
  // b.pdf waiting and the first one failing, the second answer is still stored as b.pdf.
  downloadTargets.pop_front();
  if (wd.Failed()) {
    return false;
  }
  platform::Fs::WriteAllBytes(target, wd.Bytes());
  platform::PausePoint("download-stored");
  return true;
}

void MenuUI::StoreDownloadedFiles(const net::WebData& wd) {
  // Cleared when a download finishes or is abandoned, so an answer arriving after that is ignored.
  if (!downloadEntry) {
    return;
  }
  try {
    // A model is of no use without its info.xml and 000.gz files, so one failed answer gives up
    // the whole download.
    if (!StoreAnswer(wd)) {
      AbandonDownload(Log::StripQuery(wd.url) + ": " + wd.error);
      return;
    }
    // A count of 1 is taken as the answer in hand being the last of the batch. Only then is
    // documents.xml requested, which keeps its target behind those of the model files.
    if (services.downloadManager.GetRemainingFiles() == 1) {
      const std::string url = GLB::CombinePath(GetDocumentsPath(), "documents.xml");
      Queue("GetDocumentsXML", url,
            fs::path(DataModule::offlinePath) / downloadFolder / "documents" / "documents.xml");
    }
  } catch (const std::exception& e) {
    Log::Warning(std::string("Download: ") + e.what());
    AbandonDownload(e.what());
  }
}

void MenuUI::GetDocumentsXML(const net::WebData& wd) {
  if (!downloadEntry) {
    return;
  }
  try {
    if (!StoreAnswer(wd)) {
      // A model whose documents.xml cannot be fetched counts as complete without documents, unlike
      // a missing model file.
      FinishDownload(true);
      return;
    }
    std::string_view text = wd.Text();
    if (GLB::ContainsBOM(text)) {
      // Drops the byte-order mark for parsing only; the stored file keeps it.
      text.remove_prefix(3);
    }
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size()) || !doc.document_element()) {
      FinishDownload(false);
      return;
    }
    const fs::path offline = DataModule::offlinePath;
    // Finds Document elements at any depth below the root. One needs both attributes to be
    // fetched, though OrderNumber is only tested for being there. A drawing named twice is queued
    // twice for the same target.
    for (pugi::xpath_node found : doc.document_element().select_nodes(".//Document")) {
      pugi::xml_node document = found.node();
      std::string drawing = document.attribute("DrawingFile").value();
      std::string order = document.attribute("OrderNumber").value();
      if (drawing.empty() || order.empty()) {
        continue;
      }
      // Corrected before both the address and the local path are built, so they agree:
      // "valve.pdf.pdf" is fetched and stored as "valve.pdf".
      drawing = Replace(drawing, ".pdf.pdf", ".pdf");
      auto local = ConfinedPath(offline, GLB::CombinePath(downloadFolder + "/documents", drawing),
                                "drawing file");
      if (!local) {
        continue;
      }
      Queue("StoreDownloadedDocuments", GLB::CombinePath(GetDocumentsPath(), drawing), *local,
            net::FileKind::Document);
    }
    // With nothing queued, no StoreDownloadedDocuments call will follow, so the marker has to be
    // taken away here.
    if (downloadTargets.empty()) {
      FinishDownload(false);
    }
  } catch (const std::exception& e) {
    Log::Warning(std::string("Download: ") + e.what());
    AbandonDownload(e.what());
  }
}

// A drawing that cannot be fetched is only logged and the model stays, but a failure to write to
// disk still abandons everything.
void MenuUI::StoreDownloadedDocuments(const net::WebData& wd) {
  if (!downloadEntry) {
    return;
  }
  try {
    if (!StoreAnswer(wd)) {
      Log::Info(Log::StripQuery(wd.url) + " not found!");
    }
    // Tested after failed answers too, otherwise a missing last drawing would leave the download
    // unfinished.
    if (services.downloadManager.GetRemainingFiles() == 1) {
      FinishDownload(true);
    }
  } catch (const std::exception& e) {
    Log::Warning(std::string("Download: ") + e.what());
    AbandonDownload(e.what());
  }
}

void MenuUI::FinishDownload(bool announce) {
  platform::PausePoint("download-finishing");
  // Every file was flushed as it was stored; the marker goes last.
  std::error_code ec;
  const fs::path folder = fs::path(DataModule::offlinePath) / downloadFolder;
  fs::remove(folder / INCOMPLETE_MARKER, ec);
  // Makes the marker's removal last on disk; if it were lost, the next clean-up would take a
  // complete model for an unfinished one.
  platform::Fs::SyncFolder(folder);
  downloadEntry.reset();
  downloadTargets.clear();
  if (announce) {
    AllowInput(true);
    services.view.ShowTimedMessage(Msg("MNU_DOWNLOAD_COMPLETE", "Download complete!"),
                                   MESSAGE_SECONDS);
  }
}

// Undoes a started download: no more answers first, then the listing, then the files and the tree
// node. Called for failed model files and for exceptions from the download steps.
void MenuUI::AbandonDownload(const std::string& reason) {
  services.downloadManager.StopDownload();
  Log::Warning("Download abandoned, the local copy is removed: " + reason);
  if (downloadEntry) {
    ModelEntry entry = *downloadEntry;
    // downloadEntry still has the server's path, while RemoveLocalFiles expects the folder name
    // below the offline folder.
    entry.path = downloadFolder;
    int index = DataModule::FindAllOffline(downloadFolder);
    if (index >= 0) {
      DataModule::allOfflineItems.erase(DataModule::allOfflineItems.begin() + index);
      DataModule::WriteOfflineXML(fs::path(DataModule::offlinePath) / "menu.xml");
    }
    // Searched on its own because the filtered list has other positions than allOfflineItems.
    auto local = std::find_if(
        DataModule::offlineItems.begin(), DataModule::offlineItems.end(),
        [&](const ModelEntry& e) { return EqualsIgnoreCase(Text(e.path), downloadFolder); });
    if (local != DataModule::offlineItems.end()) {
      DataModule::offlineItems.erase(local);
    }
    std::error_code ec;
    auto folder = ConfinedPath(DataModule::offlinePath, downloadFolder, "model folder");
    // Without the marker this run did not get as far as claiming the folder, so files lying there
    // from before are kept.
    if (folder && fs::exists(*folder / INCOMPLETE_MARKER, ec)) {
      RemoveLocalFiles(entry);
    }
    if (MenuTree* tree = DataModule::menuTree.get()) {
      RemoveChildByCaption(tree->local, Text(entry.description), false);
      if (tree->selected == tree->local) {
        ShowNodeItems(tree->local);
      }
    }
  }
  downloadEntry.reset();
  downloadTargets.clear();
  AllowInput(true);
  services.view.ShowTimedMessage(Msg("MNU_DOWNLOAD_FAILED", "Download failed!"), MESSAGE_SECONDS);
}

// Puts a marker holding the preview's name into the model folder. RemoveDownloadLeftovers reads
// that name to find a preview whose model never got listed. Throws on failure; GetFolders and
// Delete both catch.
void MenuUI::MarkIncomplete(const std::string& folder, const std::string& image) {
  const fs::path offline = DataModule::offlinePath;
  auto modelFolder = ConfinedPath(offline, folder, "model folder");
  if (!modelFolder) {
    throw std::runtime_error("the model folder leaves the offline folder");
  }
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(image.data()), image.size());
  std::error_code ec;
  // An existing folder keeps its files and just gets the marker.
  if (fs::exists(*modelFolder, ec)) {
    platform::Fs::WriteAllBytes(*modelFolder / INCOMPLETE_MARKER, bytes);
    return;
  }
  // A new folder is made under a leftover name and renamed into place with its marker, so
  // the model folder never exists without one.
  const fs::path staging =
      modelFolder->parent_path() / (LEFTOVER_PREFIX + modelFolder->filename().string());
  // Remains of an earlier attempt are cleared first, or the rename would carry them into the model
  // folder.
  fs::remove_all(staging, ec);
  platform::Fs::WriteAllBytes(staging / INCOMPLETE_MARKER, bytes);
  fs::rename(staging, *modelFolder);
  platform::Fs::SyncFolder(modelFolder->parent_path());
}

void MenuUI::RemoveFolder(const fs::path& folder) {
  std::error_code ec;
  if (!fs::exists(folder, ec)) {
    return;
  }
  // Renamed first, so a removal cut off half way leaves a name the next start removes, never
  // a model folder with part of its files.
  fs::path doomed = folder.parent_path() / (LEFTOVER_PREFIX + folder.filename().string());
  // An older leftover of the same name would make the rename fail, so it goes first.
  fs::remove_all(doomed, ec);
  fs::rename(folder, doomed, ec);
  if (ec) {
    // If the folder cannot be renamed it is deleted where it stands, without the protection
    // against a half-done removal.
    doomed = folder;
  } else {
    platform::Fs::SyncFolder(folder.parent_path());
  }
  fs::remove_all(doomed, ec);
  if (ec) {
    Log::Warning("Cannot delete " + folder.string() + ": " + ec.message());
  }
}

// Expects the entry of a local model, whose path is a folder name below the offline folder. Image
// and folder are checked separately, so a refused one does not keep the other from being removed.
void MenuUI::RemoveLocalFiles(const ModelEntry& entry) {
  const fs::path offline = DataModule::offlinePath;
  std::error_code ec;
  if (Text(entry.image).empty()) {
    // no preview file
  } else if (auto image = ConfinedPath(offline, Text(entry.image), "preview image")) {
    RemovePreview(*image);
  }
  if (auto folder = ConfinedPath(offline, Text(entry.path), "model folder")) {
    RemoveFolder(*folder);
  }
}

void MenuUI::RemovePreview(const fs::path& image) {
  std::error_code ec;
  fs::remove(image, ec);
  fs::remove(image.string() + PART_SUFFIX, ec);  // one cut off while it was written
}

// Takes out models that are listed but still marked; RemoveDownloadLeftovers handles the marked
// folders that are not listed. Returns the number of entries removed. offlineItems is not changed,
// so the shown list follows only when menu.xml is read again.
int MenuUI::RemoveIncompleteDownloads() {
  const fs::path offline = DataModule::offlinePath;
  std::vector<ModelEntry> unfinished;
  for (size_t i = 0; i < DataModule::allOfflineItems.size();) {
    const ModelEntry& entry = DataModule::allOfflineItems[i];
    auto folder = ConfinedPath(offline, Text(entry.path), "model folder");
    std::error_code ec;
    // A listed model whose folder is gone has no marker either and stays in the list.
    if (folder && fs::exists(*folder / INCOMPLETE_MARKER, ec)) {
      // Copied before the erase, which ends the life of what the reference points to. The index
      // stays where it is because the next entry moves up: with the second of three erased, the
      // third is now at index 1.
      unfinished.push_back(entry);
      DataModule::allOfflineItems.erase(DataModule::allOfflineItems.begin() +
                                        static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  if (unfinished.empty()) {
    return 0;
  }
  // Unlisted before a file goes: a start cut off here finds the folders unlisted and marked.
  DataModule::WriteOfflineXML(offline / "menu.xml");
  platform::PausePoint("incomplete-download-removal");
  for (const ModelEntry& entry : unfinished) {
    Log::Warning("Removed the unfinished download of " + Text(entry.description));
    RemoveLocalFiles(entry);
  }
  return static_cast<int>(unfinished.size());
}

// Needs allOfflineItems to be filled from menu.xml, since a marked folder counts as a leftover
// only when no entry names it. Unmarked folders without the leftover prefix are not touched,
// listed or not. The result counts folders, not the partly written files removed along the way.
int MenuUI::RemoveDownloadLeftovers() {
  const fs::path offline = DataModule::offlinePath;
  auto listed = [](auto field, const std::string& name) {
    return std::any_of(DataModule::allOfflineItems.begin(), DataModule::allOfflineItems.end(),
                       [&](const ModelEntry& e) { return EqualsIgnoreCase(Text(e.*field), name); });
  };
  int removed = 0;
  std::error_code ec;
  fs::remove(offline / (std::string("menu.xml") + PART_SUFFIX), ec);
  // Collected first, because deleting and renaming while the directory is being walked could
  // change what the walk returns.
  std::vector<fs::path> folders;
  for (const auto& item : fs::directory_iterator(offline, ec)) {
    std::error_code typeError;
    // is_directory follows links, so linked folders are left out explicitly.
    if (item.is_directory(typeError) && !item.is_symlink(typeError)) {
      folders.push_back(item.path());
    }
  }
  for (const fs::path& folder : folders) {
    const std::string name = folder.filename().string();
    // Such names come from MarkIncomplete's staging folder and from RemoveFolder's renaming; both
    // can go without looking inside.
    if (name.starts_with(LEFTOVER_PREFIX)) {
      fs::remove_all(folder, ec);
      ++removed;
      continue;
    }
    if (!fs::exists(folder / INCOMPLETE_MARKER, ec) || listed(&ModelEntry::path, name)) {
      continue;
    }
    Log::Warning("Removed the unfinished download in " + folder.string());
    // Read before RemoveFolder below deletes the marker together with the folder.
    const auto marker = platform::Fs::ReadFile(folder / INCOMPLETE_MARKER);
    const std::string image = marker ? std::string(marker->begin(), marker->end()) : "";
    // A preview that a listed model also uses is kept.
    if (!image.empty() && !listed(&ModelEntry::image, image)) {
      if (auto file = ConfinedPath(offline, image, "preview image")) {
        RemovePreview(*file);
      }
    }
    RemoveFolder(folder);
    ++removed;
  }
  return removed;
}

void MenuUI::AskDelete() {
  MenuTree* tree = DataModule::menuTree.get();
  if (!curModelEntry || !tree || !tree->selected) {
    return;
  }
  // 3 stands for deleting the local copy and 4 for removing the model from the server. The choice
  // is fixed when the question is shown, and Delete acts on it.
  okAction = tree->selected->isOnline ? 4 : 3;
  ShowDialog(GROUP_CONFIRM, true);
}

void MenuUI::DialogOk() {
  // After a completed delete okAction is 2 and after a cancel it is 0, so confirming again then
  // only closes the dialog.
  if (okAction == 3 || okAction == 4) {
    Delete();
  }
  ShowDialog(GROUP_CONFIRM, false);
}

void MenuUI::DialogCancel() {
  okAction = 0;
  ShowDialog(GROUP_CONFIRM, false);
}

void MenuUI::Delete() {
  MenuTree* tree = DataModule::menuTree.get();
  if (!curModelEntry || !tree) {
    return;
  }
  // Copied because curModelEntry is reset below while the description is still needed for the
  // message.
  const ModelEntry entry = *curModelEntry;
  if (okAction == 3) {
    int index = DataModule::FindAllOffline(Text(entry.path));
    if (index < 0) {
      RemoveLocalFiles(entry);
      Log::Info("allOfflineItems entry nor found!");
      return;
    }
    // Marked and unlisted before a file goes, so a delete cut off half way is finished by the
    // next start instead of leaving a listed model without its files.
    try {
      MarkIncomplete(Text(entry.path), Text(entry.image));
    } catch (const std::exception& e) {
      // A failed marking does not stop the delete; what is lost is that the next start could
      // finish an interrupted one.
      Log::Warning(std::string("Cannot mark the model folder for removal: ") + e.what());
    }
    DataModule::allOfflineItems.erase(DataModule::allOfflineItems.begin() + index);
    DataModule::WriteOfflineXML(fs::path(DataModule::offlinePath) / "menu.xml");
    platform::PausePoint("local-model-removal");
    RemoveLocalFiles(entry);
    RemoveChildByCaption(tree->selected, Text(entry.description), false);
    tree->selected = tree->local;
    ShowNodeItems(tree->local);
    curModelEntry.reset();
    okAction = 2;
    services.view.ShowTimedMessage(Replace(Msg("MNU_LOCAL_DELETE", "Model {0} has been removed!"),
                                           "{0}", Text(entry.description)),
                                   MESSAGE_SECONDS);
    ShowCanvasGroup(GROUP_GRID);
    return;
  }
  // Removing a model from the server is for administrators; for others nothing is sent.
  if (!DataModule::isAdmin) {
    return;
  }
  services.downloadManager.StopDownload();
  // Each value is escaped by itself so that a "&" or a space in it cannot break up the query. The
  // model is identified by its image value, not its description.
  const std::string url = GLB::CombinePath(GLB::loginData.server, "Apps/remove_model.php") +
                          "?CompanyName=" + GLB::EscapeURL(Text(entry.company)) +
                          "&ModelName=" + GLB::EscapeURL(Text(entry.image)) +
                          "&UserName=" + GLB::EscapeURL(GLB::loginData.user) +
                          "&Password=" + GLB::EscapeURL(GLB::loginData.password);
  // The query is cut off for the log because it contains the user's password.
  Log::Info("Remove model " + Text(entry.image) + ": " + Log::StripQuery(url));
  services.downloadManager.DownloadFile(&services.node, "DeleteModel", url, false);
}

// Handles the server's answer to the request from Delete. The online list and the tree change only
// here, so a failed removal leaves the model on display together with the error text.
void MenuUI::DeleteModel(const net::WebData& wd) {
  MenuTree* tree = DataModule::menuTree.get();
  if (wd.Failed()) {
    okAction = 0;
    ShowMessage(wd.error);
    return;
  }
  okAction = 1;
  services.view.ShowTimedMessage(
      Msg("MNU_ONLINE_DELETE", "Successfully removed model from server!"), MESSAGE_SECONDS);
  // The selection can be gone by the time the answer arrives; the success message above is then
  // all that happens.
  if (!curModelEntry || !tree) {
    return;
  }
  const ModelEntry entry = *curModelEntry;
  int index = DataModule::FindOnline(Text(entry.path));
  if (index < 0) {
    return;
  }
  DataModule::onlineItems.erase(DataModule::onlineItems.begin() + index);
  // Restricted to online nodes, so a local copy with the same caption stays in the tree.
  RemoveChildByCaption(tree->selected, Text(entry.description), true);
  tree->selected = tree->cloud;
  ShowNodeItems(tree->cloud);
  curModelEntry.reset();
  okAction = 2;
  services.view.ShowTimedMessage(Replace(Msg("MNU_LOCAL_DELETE", "Model {0} has been removed!"),
                                         "{0}", Text(entry.description)),
                                 MESSAGE_SECONDS);
  ShowCanvasGroup(GROUP_GRID);
}

}  // namespace sparescope::catalogue
