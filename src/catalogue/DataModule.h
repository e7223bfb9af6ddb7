#pragma once
// The catalogue's process-wide store; its values survive the switch between the two screens.
// The readers here are safe for untrusted input: a malformed file or answer gives false and a
// log line, never a crash, and paths named by menu.xml are confined to the offline folder.

#include "catalogue/Credentials.h"
#include "catalogue/MenuTree.h"
#include "catalogue/ModelEntry.h"
#include "core/GLB.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::catalogue {

// What a step that may fail reports to its caller: ok, or the message to show.
struct Outcome {
  bool ok = true;
  std::string message;
  static Outcome Fail(std::string text) { return {false, std::move(text)}; }
};

class DataModule {
 public:
  // The offline folder (menu.xml and the offline and local model folders): absolute, with "/"
  // separators; set by the catalogue start-up.
  static inline std::string offlinePath;
  static inline std::string onlinePath;
  // The text of menu.xml without its byte-order mark; "" when there is none.
  static inline std::string offlineXML;
  static inline std::vector<ModelEntry> allOfflineItems;
  // The entries of menu.xml that pass the project filter; these are shown.
  static inline std::vector<ModelEntry> offlineItems;
  static inline std::vector<ModelEntry> onlineItems;
  static inline bool isOnline = false;
  static inline bool isOffline = false;
  static inline bool isAdmin = false;
  static inline std::unique_ptr<MenuTree> menuTree;
  static inline core::LoginData loginData;
  static inline std::optional<Credentials> credentials;

  // Restores the initial values (tests only).
  static void ResetForTests();

  // Clears offlineXML and both offline lists, reads the file, parses it and loads each shown
  // entry's preview image from the offline folder. A file that cannot be read, a parse failure
  // and a missing or undecodable image fail with a message (the entries read so far, and the
  // images loaded before the failing one, are kept). An image path that leaves the offline
  // folder is refused with a log line and the entry stays without a preview.
  static Outcome ReadOfflineXML(const std::filesystem::path& fileName);
  // menu.xml text into allOfflineItems and offlineItems (project filter GLB::filter). False for
  // empty text, a malformed document or an entry without "Name", "Image" or "URL".
  static bool ParseOfflineXML(const std::string& txt);
  // The online catalogue answer (a JSON array of objects) into onlineItems; sets isAdmin.
  // False when it holds no entries (isAdmin then comes from "IsAdminAccount") or is not a
  // JSON array.
  static bool ParseJSON(std::string_view json, bool online);
  // The login check's answer: true, with credentials set and "IsAdminAccount" stored, only for
  // an array of exactly one object; otherwise credentials is none.
  static bool ParseCredentials(std::string_view json);

  // Index of the first entry whose path equals path ignoring case; -1 if none.
  static int FindAllOffline(const std::string& path);
  static int FindOnline(const std::string& path);

  // A model node for the entry below "Local".
  static void AddLocalEntry(const ModelEntry& entry);

  // A new menu tree (folder image folderTexture): the shown offline entries under "Local",
  // then the online entries in three passes (tree, flat, fallback). An online entry whose ids
  // are missing or not integers is skipped with a log line.
  static void BuildMenuTree(const Texture& folderTexture);

  // The written form of menu.xml for these entries: UTF-8 with a byte-order mark.
  static std::string OfflineXMLText(const std::vector<ModelEntry>& entries);
  // Writes menu.xml from allOfflineItems through a temporary file and a rename, so the old or
  // the new file is always whole. False with a log line when it cannot be written.
  static bool WriteOfflineXML(const std::filesystem::path& fileName);
};

}  // namespace sparescope::catalogue
