// menu.xml: reading (defaults, double unescaping, project filter, previews), the written form,
// and a file that stays whole when the writer is killed.

#include "CatalogueFixture.h"

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <thread>

namespace sparescope::catalogue::testing {
namespace {

namespace fs = std::filesystem;
using core::GLB;

using MenuXml = CatalogueTest;

// Element names play no part: Anything, Entry and Item are all accepted. The name is unescaped
// twice: the XML reader turns "&amp;lt;" into "&lt;", and the second pass turns that into "<".
TEST_F(MenuXml, ReadsDefaultsUnescapesTwiceAndFiltersByProject) {
  ASSERT_TRUE(DataModule::ParseOfflineXML(
      "<Anything><Entry Name=\"Pump &amp;lt;A&amp;gt;\" Image=\"p.png\" URL=\"pump\"/>"
      "<Item Name=\"Arm\" Image=\"a.png\" URL=\"arm\" Version=\"3\" purchase=\"1\" "
      "requiresMailAddresses=\"0\" order_script=\"o.php\" order_mail=\"m@x\" company=\"Acme\" "
      "server=\"http://s\" Toolkit=\"1\" Projectname=\"P1\"/><!-- note --></Anything>"));
  ASSERT_EQ(DataModule::allOfflineItems.size(), 2u);
  const ModelEntry& pump = DataModule::allOfflineItems[0];
  EXPECT_EQ(pump.description, "Pump <A>");
  // The values from here to the toolkit are the defaults for attributes the entry lacks. The
  // server has no default and stays absent.
  EXPECT_EQ(pump.version, "1");
  EXPECT_EQ(pump.canPurchase, "0");
  EXPECT_EQ(pump.requiresMailAddresses, "1");
  EXPECT_EQ(pump.toolkit, "0");
  EXPECT_FALSE(pump.server.has_value());
  EXPECT_FALSE(pump.isOnline);
  const ModelEntry& arm = DataModule::allOfflineItems[1];
  EXPECT_EQ(arm.version, "3");
  EXPECT_EQ(arm.canPurchase, "1");
  EXPECT_EQ(arm.requiresMailAddresses, "0");
  EXPECT_EQ(arm.order_script, "o.php");
  EXPECT_EQ(arm.company, "Acme");
  EXPECT_EQ(arm.server, "http://s");
  EXPECT_EQ(arm.projectName, "P1");
  // No filter: only entries without a project are shown.
  ASSERT_EQ(DataModule::offlineItems.size(), 1u);
  EXPECT_EQ(DataModule::offlineItems[0].path, "pump");

  const std::string rewritten = DataModule::OfflineXMLText(DataModule::allOfflineItems);
  // Both lists are emptied so that the counts below come from the second parse alone.
  DataModule::allOfflineItems.clear();
  DataModule::offlineItems.clear();
  // With a filter set, only entries of that project are shown, and the entry without a project
  // drops out. The full list keeps both, since the filter affects only offlineItems.
  GLB::filter = "P1";
  ASSERT_TRUE(DataModule::ParseOfflineXML(rewritten));
  ASSERT_EQ(DataModule::offlineItems.size(), 1u);
  EXPECT_EQ(DataModule::offlineItems[0].path, "arm");
  EXPECT_EQ(DataModule::allOfflineItems.size(), 2u);
}

// Text that is not well-formed adds nothing, so the complete first item of the cut text is lost as
// well. In well-formed text the entries are taken one by one, and reading ends at the first that
// lacks Name, Image or URL, keeping those before it.
TEST_F(MenuXml, FailuresKeepTheEntriesReadBefore) {
  struct Case {
    const char* text;
    size_t kept;
  };
  const Case cases[] = {
      {"", 0},
      {"<Overview><Item Name=\"a\" Image=\"i\" URL=\"u\"/><Item Name=", 0},
      {"plain text", 0},
      {"<Overview><Item Name=\"a\" Image=\"i\" URL=\"u\"/><Item Name=\"b\" URL=\"v\"/></Overview>",
       1},
      {"<Overview><Item Image=\"i\" URL=\"u\"/></Overview>", 0},
      {"<Overview><Item Name=\"a\" Image=\"i\"/></Overview>", 0},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that kept counts only what this text added.
    DataModule::allOfflineItems.clear();
    DataModule::offlineItems.clear();
    EXPECT_FALSE(DataModule::ParseOfflineXML(c.text)) << c.text;
    EXPECT_EQ(DataModule::allOfflineItems.size(), c.kept) << c.text;
  }
}

// Fixes the output byte for byte: the byte order mark, the attribute order, the tabs and the line
// ends. Spaces around the description are trimmed, and quotes, ampersands and angle brackets are
// escaped.
TEST_F(MenuXml, WrittenFormIsExact) {
  ModelEntry a;
  a.description = "  Pump \"X\" & <Y>  ";
  a.image = "pump.png";
  a.path = "pump";
  a.company = "Acme";
  a.server = "http://s";
  a.toolkit = "1";
  a.projectName = "P1";
  ModelEntry b;  // absent values are written as ""
  // Neither Toolkit nor Projectname appears in the line for b, whose toolkit is "2" and whose
  // project is unset, whereas a, with "1" and "P1", gets both.
  b.toolkit = "2";
  b.order_script = std::nullopt;
  EXPECT_EQ(DataModule::OfflineXMLText({a, b}),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Overview Default=\"0\">\n"
            "\t<Item Name=\"Pump &quot;X&quot; &amp; &lt;Y&gt;\" Image=\"pump.png\" URL=\"pump\" "
            "order_script=\"\" order_mail=\"\" requiresMailAddresses=\"1\" company=\"Acme\" "
            "purchase=\"0\" Version=\"1\" Toolkit=\"1\" Projectname=\"P1\" server=\"http://s\"/>\n"
            "\t<Item Name=\"\" Image=\"\" URL=\"\" order_script=\"\" order_mail=\"\" "
            "requiresMailAddresses=\"1\" company=\"\" purchase=\"0\" Version=\"1\" server=\"\"/>\n"
            "</Overview>\n");
}

// Rewriting works from allOfflineItems, not from the filtered list. If it used offlineItems,
// entries of other projects would vanish from menu.xml at the first save.
TEST_F(MenuXml, RewriteKeepsHiddenEntriesAndReadsBackWithPreviews) {
  WriteText(offline / "menu.xml",
            "\xEF\xBB\xBF<Overview><Item Name=\"Pump\" Image=\"pics/pump.png\" URL=\"pump\"/>"
            "<Item Name=\"Hidden\" Image=\"missing.png\" URL=\"h\" Projectname=\"P\"/></Overview>");
  auto png = PngBytes(4, 3, 200);
  WriteText(offline / "pics" / "pump.png", std::string(png.begin(), png.end()));
  Outcome read = DataModule::ReadOfflineXML(offline / "menu.xml");
  // The read succeeds although missing.png does not exist, because previews are loaded only for
  // entries that are shown and "Hidden" belongs to project P.
  ASSERT_TRUE(read.ok) << read.message;
  // The stored text starts at the root element: the three bytes of the byte order mark have been
  // removed.
  EXPECT_EQ(DataModule::offlineXML.substr(0, 10), "<Overview>");
  ASSERT_EQ(DataModule::offlineItems.size(), 1u);
  ASSERT_TRUE(DataModule::offlineItems[0].tex);
  EXPECT_EQ(DataModule::offlineItems[0].tex->Width(), 4);
  EXPECT_EQ(DataModule::offlineItems[0].tex->Pixels()[0], 200);

  ASSERT_TRUE(DataModule::WriteOfflineXML(offline / "menu.xml"));
  ASSERT_TRUE(DataModule::ReadOfflineXML(offline / "menu.xml").ok);
  ASSERT_EQ(DataModule::allOfflineItems.size(), 2u);
  EXPECT_EQ(DataModule::allOfflineItems[1].projectName, "P");
  // After a successful write nothing may be left under the .part name.
  EXPECT_FALSE(fs::exists(offline / "menu.xml.part"));
}

TEST_F(MenuXml, PreviewFailuresAndHostileImagePaths) {
  auto png = PngBytes(2, 2, 10);
  WriteText(offline / "a.png", std::string(png.begin(), png.end()));
  // The image outside the folder really exists, so its missing preview below comes from the path
  // check and not from a failed read.
  WriteText(offline.parent_path() / "outside.png", std::string(png.begin(), png.end()));
  WriteText(
      offline / "menu.xml",
      "<O><I Name=\"A\" Image=\"a.png\" URL=\"a\"/>"
      "<I Name=\"Out\" Image=\"../outside.png\" URL=\"o\"/>"
      "<I Name=\"Abs\" Image=\"" +
          (offline / "a.png").string() +
          "\" URL=\"b\"/>"
          "<I Name=\"B\" Image=\"b.png\" URL=\"b\"/><I Name=\"C\" Image=\"a.png\" URL=\"c\"/></O>");
  Outcome read = DataModule::ReadOfflineXML(offline / "menu.xml");
  // A refused path is logged and skipped, and loading goes on with the next entry. An image that
  // cannot be found ends the loading and fails the read, with the file named in the message.
  EXPECT_FALSE(read.ok);
  EXPECT_NE(read.message.find("b.png"), std::string::npos) << read.message;
  // All five entries stay in the list even though the read failed. Only their previews are
  // missing.
  ASSERT_EQ(DataModule::offlineItems.size(), 5u);
  EXPECT_TRUE(DataModule::offlineItems[0].tex);
  EXPECT_FALSE(DataModule::offlineItems[1].tex);
  // The absolute path names a file inside the offline folder and is refused all the same: image
  // paths must be relative.
  EXPECT_FALSE(DataModule::offlineItems[2].tex);
  EXPECT_FALSE(DataModule::offlineItems[4].tex);  // loading ended at the missing image
  EXPECT_TRUE(log.HasPrefix("Refused path outside the offline folder: ../outside.png"));
  // Only the leading slash is compared, since the rest of the path depends on the temporary
  // folder.
  EXPECT_TRUE(log.HasPrefix("Refused path outside the offline folder: /"));

  // A file that cannot be opened also clears what the previous read left, both the entries and the
  // raw text.
  EXPECT_FALSE(DataModule::ReadOfflineXML(offline / "none.xml").ok);
  EXPECT_TRUE(DataModule::allOfflineItems.empty());
  EXPECT_EQ(DataModule::offlineXML, "");
}

// A writer killed at any moment leaves the old or the new menu.xml, never a cut one.
TEST_F(MenuXml, StaysWholeWhenTheWriterIsKilled) {
  // The long list makes each write take longer, so that a kill can fall in the middle of one.
  std::vector<ModelEntry> entries(3000);
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].description = "Model " + std::to_string(i);
    entries[i].image = "m" + std::to_string(i) + ".png";
    entries[i].path = "m" + std::to_string(i);
  }
  DataModule::allOfflineItems = entries;
  // A complete file has to exist before the first fork, because a child killed during its first
  // write must leave this one behind.
  ASSERT_TRUE(DataModule::WriteOfflineXML(offline / "menu.xml"));
  for (int round = 0; round < 8; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child never leaves this loop and so never returns into the test runner. Only the signal
    // ends it.
    if (child == 0) {
      for (int i = 0;; ++i) {
        // The size runs from 1000 to 2999, which gives the lower bound checked after the kill.
        // Entries added by growing are default ones, written with empty attributes, and the parser
        // accepts those because the attributes are present.
        DataModule::allOfflineItems.resize(1000 + static_cast<size_t>(i % 2000));
        DataModule::WriteOfflineXML(offline / "menu.xml");
      }
    }
    // The wait grows from 15 to 64 milliseconds over the eight rounds, so the kills fall at
    // different points of the child's work.
    std::this_thread::sleep_for(std::chrono::milliseconds(15 + 7 * round));
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is gone. Without this it could still replace the file while the parent
    // reads it, and it would remain as a zombie process.
    waitpid(child, &status, 0);
    DataModule::allOfflineItems.clear();
    const std::string text = ReadText(offline / "menu.xml");
    // Skips the three bytes of the byte order mark.
    ASSERT_TRUE(DataModule::ParseOfflineXML(text.substr(3))) << "round " << round;
    EXPECT_GE(DataModule::allOfflineItems.size(), 1000u);
    // The closing tag and its line feed are 12 characters, so a file cut anywhere before its end
    // fails here.
    EXPECT_EQ(text.substr(text.size() - 12), "</Overview>\n");
  }
}

}  // namespace
}  // namespace sparescope::catalogue::testing
