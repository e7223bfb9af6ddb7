/*
 * Drives the viewer against canned HTTP answers: a demo model is served, Open() starts the load,
 * frames run until input is allowed, and then clicks, bus messages or direct calls are made and
 * their effects checked. Answers, settings and search data have to be in place before Open(),
 * because the load starts there. The documents description comes in a few frames after the viewer
 * is ready, so tests that need it run four more frames. LoadedPump does all of this in its set-up,
 * while ModelManagerTest leaves the start to the test body. GLB holds static state that the viewer
 * and the tests both read and write.
 */
#include "ViewerFixture.h"

#include "formats/ModelWriter.h"
#include "platform/gzip/ModelLimit.h"
#include "support/GzipBomb.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace sparescope::viewer::test {
namespace {

using core::GLB;

class ModelManagerTest : public ViewerFixture {
 protected:
  // The first element matching what, -1 when none does.
  template <class Predicate>
  int FindElement(Predicate what) {
    // The loop counts with ElementCount() but reads cadChildren(), so the two have to run in
    // parallel. The index found also serves as the element id and as the row number for
    // SelectButton() and ToggleButton().
    for (std::size_t i = 0; i < mm->ElementCount(); ++i) {
      if (what(mm->cadChildren()[i])) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  // Puts the expected status line together from the child's fields, independently of
  // mm->StatusText(), which the tests use for the root. Units follow their values without a space,
  // so a weight of 2 in kg reads "Weight: 2kg".
  std::string Status(const CadChild& c) {
    return "Description: " + c.description + ", Order Number: " + c.orderNumber +
           ", Dimension: " + c.dimension + c.dimensionUnit + ", Weight: " + c.weight + c.weightUnit;
  }
};

TEST_F(ModelManagerTest, LoadsTheTopModelWithItsThreeFilesAndFillsTheList) {
  const auto pump = tools::GearPump();
  Serve(pump, MODEL_URL);
  Open();
  RunUntilReady();
  // The documents description is delivered after the model file, once the build is done.
  for (int i = 0; i < 4; ++i) {
    Frame();
  }
  const std::string base = std::string(MODEL_URL) + "/";
  // The order counts as well as the set: the description comes first, then the model file, and the
  // documents last, from their own address.
  EXPECT_EQ(Requested(), (std::vector<std::string>{base + "info.xml", base + "000.gz",
                                                   std::string(DOCUMENTS_URL) + "/documents.xml"}));
  // The model file takes the model limit, the descriptions theirs.
  const net::BodyLimits limits = net::BodyLimits::FromSettings();
  // A fatal check, since the next lines index the first three requests and would read past the end
  // of a shorter list.
  ASSERT_EQ(http.Started().size(), 3u);
  EXPECT_EQ(http.Started()[0]->Request().maxBodyBytes, limits.description);
  EXPECT_EQ(http.Started()[1]->Request().maxBodyBytes, limits.model);
  EXPECT_EQ(http.Started()[2]->Request().maxBodyBytes, limits.description);
  ASSERT_NE(mm->instanced, nullptr);
  EXPECT_EQ(mm->instanced->Tag(), "root");
  EXPECT_EQ(mm->instanced->Parent(), viewerNode);
  ASSERT_EQ(mm->ElementCount(), pump.elements.size());
  EXPECT_EQ(mm->structure.listStates, std::vector<bool>(pump.elements.size(), true));
  // The buffer is reached without an object and so outlives a single load. It must be empty after
  // the build, or the unpacked model bytes would stay in memory.
  EXPECT_TRUE(formats::QVLT_bin::GetBuffer().empty());
  for (std::size_t i = 0; i < pump.elements.size(); ++i) {
    platform::Widget* row = Row(static_cast<int>(i));
    ASSERT_NE(row, nullptr) << i;
    EXPECT_EQ(mm->listBtns[i], row);
    const CadChild& child = mm->cadChildren()[i];
    // The icon index has two parts: 0 for an assembly or 1 for a part, plus 0 when it is bought or
    // 2 when it is not. A bought assembly takes image 0, and a part that is not bought takes 1 + 2
    // = 3.
    EXPECT_EQ(ToggleButton(static_cast<int>(i)).Icon(),
              widgets.assemblyPartImage[static_cast<std::size_t>(
                  (child.dataType == "Assembly" ? 0 : 1) + (child.isBuyPart == "Yes" ? 0 : 2))]);
    EXPECT_EQ(row->Find("Text")->As<platform::Label>()->Text(), child.description);
    EXPECT_FALSE(mm->overlays[i]->Visible());
    EXPECT_EQ(Mark(static_cast<int>(i)), 0.0f);
  }
  EXPECT_EQ(widgets.modelText->Text(), pump.description);
  EXPECT_EQ(widgets.sbText->Text(), mm->StatusText(mm->cadRoot()));
  EXPECT_TRUE(mm->inputAllowed);
  EXPECT_FALSE(spinnerImage->Visible());
  EXPECT_FALSE(mm->documents.cadDocuments.empty());
  EXPECT_EQ(mm->documents.availDocuments.size(), mm->documents.cadDocuments.size());
  // Only the start of these log lines is compared, because what follows "at" may differ from run
  // to run.
  EXPECT_TRUE(log.HasPrefix("Read at "));
  EXPECT_TRUE(log.HasPrefix("Parent moved at "));
}

TEST_F(ModelManagerTest, StorageVersion3AsksOnlyForTheModelFile) {
  // The stored version must be written before Open(). The robot arm is itself a version 3 model,
  // which the assertion below confirms, so the setting and the served file agree.
  core::WriteString(core::keys::ModelVersion, "3");
  const auto arm = tools::RobotArm();
  ASSERT_EQ(arm.version, 3);
  Serve(arm, MODEL_URL);
  Open();
  RunUntilReady();
  EXPECT_EQ(Requested(), (std::vector<std::string>{std::string(MODEL_URL) + "/000.gz"}));
  EXPECT_EQ(mm->ElementCount(), arm.elements.size());
  // With no info.xml requested, the root's description can only have come out of the model file
  // itself.
  EXPECT_EQ(mm->cadRoot().description, arm.description);
  EXPECT_TRUE(mm->documents.cadDocuments.empty());
}

class BadModelFileTest : public ModelManagerTest,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(BadModelFileTest, EndsTheLoadReadyWithTheLoadMessage) {
  // The description is a good one, so whatever goes wrong in this test is down to the body of the
  // model file.
  http.Respond(std::string(MODEL_URL) + "/info.xml",
               platform::FakeResponse::Ok(tools::GearPump().InfoXml(true)));
  http.Respond(std::string(MODEL_URL) + "/000.gz", platform::FakeResponse::Ok(GetParam()));
  Open();
  RunUntilReady();
  EXPECT_TRUE(mm->inputAllowed);
  // This flag is static, so a failed load that left it set would carry over into the next load.
  EXPECT_FALSE(GLB::buildingModel);
  EXPECT_FALSE(spinnerImage->Visible());
  EXPECT_EQ(mm->instanced, nullptr);
  EXPECT_TRUE(mm->listBtns.empty());
  EXPECT_TRUE(timedMessage->isActive);
  EXPECT_EQ(timedMessage->txt->Text(), "Couldnt load resource");
  EXPECT_EQ(timedMessage->maxTime, 3.0f);
  // The toolbar must be usable again after the failure, otherwise the user would be stuck on an
  // empty view.
  EXPECT_TRUE(Toolbar(11).Interactable());
}

// Four kinds of bad body: a web page, nothing at all, a model-like start that breaks off, and the
// two gzip marker bytes followed by text that is not gzip data. The parameter is a C string, so a
// body added here would be cut at its first zero byte.
INSTANTIATE_TEST_SUITE_P(Bodies, BadModelFileTest,
                         ::testing::Values("<html><body>Not found</body></html>", "",
                                           "QVL\x01 truncated", "\x1f\x8b broken gzip"));

TEST_F(ModelManagerTest, AModelLargerThanTheLimitIsRefusedWithItsReason) {
  // About 1 MB that unpacks to one byte more than the limit.
  const std::vector<std::uint8_t> bomb = testing::ZeroBomb(platform::MODEL_LIMIT_BYTES + 1);
  http.Respond(std::string(MODEL_URL) + "/info.xml",
               platform::FakeResponse::Ok(tools::GearPump().InfoXml(true)));
  http.Respond(std::string(MODEL_URL) + "/000.gz",
               platform::FakeResponse::Ok(std::string(bomb.begin(), bomb.end())));
  Open();
  RunUntilReady();
  // The exact reason, with address and limit, goes to the log, while the user gets the same
  // general message as for a damaged file.
  EXPECT_TRUE(log.Has("ProcessModel: " + std::string(MODEL_URL) +
                      "/000.gz is larger than the limit of " +
                      std::to_string(platform::MODEL_LIMIT_BYTES) + " bytes"));
  EXPECT_EQ(mm->instanced, nullptr);
  EXPECT_TRUE(timedMessage->isActive);
  EXPECT_EQ(timedMessage->txt->Text(), "Couldnt load resource");
}

// One of the three files fails. The error answer carries the very file asked for, so that
// reading it as content would show.
struct FailedFile {
  const char* file;  // below MODEL_URL, or "documents.xml" below DOCUMENTS_URL
  bool networkError;
  const char* logLine;  // after the receiver's name and the address
};

// gtest finds this function by its name and argument type and uses it to print the parameter when
// a case fails, in place of a dump of the struct's bytes.
void PrintTo(const FailedFile& c, std::ostream* out) {
  *out << c.file << (c.networkError ? " network error" : " HTTP 404");
}

class FailedDownloadTest : public ModelManagerTest,
                           public ::testing::WithParamInterface<FailedFile> {};

TEST_P(FailedDownloadTest, IsReportedAndNeverRead) {
  const FailedFile& c = GetParam();
  const auto pump = tools::GearPump();
  // All files are first served intact. The answer registered further down for the same address
  // replaces just one of them, so a single file fails in each case.
  Serve(pump, MODEL_URL);
  const bool documents = std::string(c.file) == "documents.xml";
  const bool info = std::string(c.file) == "info.xml";
  const std::string url = std::string(documents ? DOCUMENTS_URL : MODEL_URL) + "/" + c.file;
  std::string body;
  if (documents) {
    body = pump.DocumentsXml();
  } else if (info) {
    body = pump.InfoXml(true);
  } else {
    // The model goes into the 404 answer packed, as a good answer would carry it. If the viewer
    // ignored the status code it would build from this body, and the check on mm->instanced would
    // notice.
    const auto packed = formats::QVLT_bin::Compress(pump.ModelBuffer());
    body.assign(packed.begin(), packed.end());
  }
  // A network error has no body to offer, so the prepared content matters only for the HTTP 404
  // cases.
  http.Respond(url, c.networkError ? platform::FakeResponse::NetworkError("connection refused")
                                   : platform::FakeResponse::HttpError(404, body));
  Open();
  RunUntilReady();
  for (int i = 0; i < 4; ++i) {
    Frame();  // the documents description arrives
  }
  // The log line starts with the name of the function that received the answer, which differs for
  // the three files. A failed info.xml over HTTP, for instance, reads "InfoDownloaded(): ", the
  // address, then ": HTTP 404".
  const char* receiver = documents ? "AttachmentsDownloaded"
                         : info    ? "InfoDownloaded"
                                   : "ModelDownloaded";
  EXPECT_TRUE(log.Has(std::string(receiver) + "(): " + url + ": " + c.logLine));
  EXPECT_TRUE(mm->inputAllowed);
  EXPECT_FALSE(GLB::buildingModel);
  // The model is built unless its own file failed; the part list needs the description too.
  const bool model = std::string(c.file) == "000.gz";
  EXPECT_EQ(mm->instanced != nullptr, !model);
  // Rows need both the geometry and the description. If info.xml fails the model is still shown,
  // but with an empty list; if only the documents fail the list is complete.
  EXPECT_EQ(mm->listBtns.size(), model || info ? 0u : pump.elements.size());
  if (info) {
    EXPECT_TRUE(mm->cadChildren().empty());
  }
  // The documents are fetched even after the description or the model failed, so this list is
  // empty only when their own file was the one that failed.
  EXPECT_EQ(mm->documents.cadDocuments.empty(), documents);
  // The user hears of a failed model or description; a model without documents is no fault.
  EXPECT_EQ(timedMessage->isActive, !documents);
  if (!documents) {
    EXPECT_EQ(timedMessage->txt->Text(), "Couldnt load resource");
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FailedDownloadTest,
                         ::testing::Values(FailedFile{"info.xml", false, "HTTP 404"},
                                           FailedFile{"000.gz", false, "HTTP 404"},
                                           FailedFile{"documents.xml", false, "HTTP 404"},
                                           FailedFile{"info.xml", true, "connection refused"},
                                           FailedFile{"000.gz", true, "connection refused"}),
                         [](const ::testing::TestParamInfo<FailedFile>& info) {
                           // Test names have to be unique and may not contain a dot, so the
                           // extension is cut off and "000" is replaced by a word. The file 000.gz
                           // with a network error becomes "modelNetworkError".
                           std::string name = info.param.file;
                           name = name.substr(0, name.find('.'));
                           return (name == "000" ? std::string("model") : name) +
                                  (info.param.networkError ? "NetworkError" : "Http404");
                         });

TEST_F(ModelManagerTest, AnErrorPageIsNotTakenForTheFiles) {
  // The body element is left open on purpose: if the page were parsed as XML, the parser would
  // complain, and the checks for missing log messages below rely on that.
  const std::string page = "<html><body>Not found</html>";
  for (const char* file : {"/info.xml", "/000.gz"}) {
    http.Respond(std::string(MODEL_URL) + file, platform::FakeResponse::HttpError(404, page));
  }
  http.Respond(std::string(DOCUMENTS_URL) + "/documents.xml",
               platform::FakeResponse::HttpError(404, page));
  Open();
  RunUntilReady();
  for (int i = 0; i < 4; ++i) {
    Frame();
  }
  EXPECT_TRUE(mm->inputAllowed);
  EXPECT_FALSE(log.HasPart("not well-formed"));
  EXPECT_FALSE(log.HasPart("neither a model nor gzip"));
  for (const std::string& url :
       {std::string(MODEL_URL) + "/info.xml", std::string(MODEL_URL) + "/000.gz",
        std::string(DOCUMENTS_URL) + "/documents.xml"}) {
    // The search starts at "(): " because the receiver's name in front of it differs from file to
    // file.
    EXPECT_TRUE(log.HasPart("(): " + url + ": HTTP 404")) << url;
  }
}

TEST_F(ModelManagerTest, ARawModelBuildsLikeTheCompressedOne) {
  const auto pump = tools::GearPump();
  // The last argument has the model file served without compression, while the description is
  // still served along with it.
  Serve(pump, MODEL_URL, true, false);
  Open();
  RunUntilReady();
  // This line is logged by the unpacking step, so its absence shows that the raw bytes were taken
  // directly.
  EXPECT_FALSE(log.HasPrefix("Uncompress at "));
  ASSERT_NE(mm->instanced, nullptr);
  EXPECT_EQ(mm->structure.listStates, std::vector<bool>(pump.elements.size(), true));
}

TEST_F(ModelManagerTest, ALongBuildPausesForFramesWithTheSpinnerShown) {
  const auto pump = tools::GearPump();
  Serve(pump, MODEL_URL);
  Open(90);  // every tick reading moves 90 ms on: a pause every few records
  // The frames are run by hand here instead of through RunUntilReady(), since the state between
  // two frames is what matters. The cap of 400 turns a load that never ends into a failed check
  // instead of an endless loop.
  bool spinnerSeen = false;
  int frames = 0;
  while (!mm->inputAllowed && frames < 400) {
    Frame();
    ++frames;
    // Kept once true: the spinner has to be seen together with a running build at least once, not
    // in all frames, as part of the time goes into downloading.
    spinnerSeen = spinnerSeen || (GLB::buildingModel && spinnerImage->Visible());
    // While a build task is pending the build has handed control back to the frame loop. Input and
    // toolbar must stay locked then, or a click could reach a half-built model.
    if (mm->buildTask != 0) {
      EXPECT_FALSE(mm->inputAllowed);
      EXPECT_FALSE(Toolbar(11).Interactable());
    }
  }
  EXPECT_TRUE(mm->inputAllowed);
  EXPECT_GT(mm->buildPauses, 2);
  EXPECT_TRUE(spinnerSeen);
  EXPECT_FALSE(spinnerImage->Visible());
  EXPECT_EQ(mm->structure.listStates, std::vector<bool>(pump.elements.size(), true));
}

class LoadedPump : public ModelManagerTest {
 protected:
  // The load is done in SetUp() because the ASSERT macros return from the function they stand in,
  // which a constructor does not allow. A fatal failure here makes gtest skip the test body, so
  // the tests can rely on a built model and on documents.
  void SetUp() override {
    Serve(pump, MODEL_URL);
    Open();
    RunUntilReady();
    ASSERT_NE(mm->instanced, nullptr);
    for (int i = 0; i < 4; ++i) {
      Frame();  // the documents description arrives
    }
    ASSERT_FALSE(mm->documents.cadDocuments.empty());
  }
  // Every renderer of element id carries the variant picked by which, on layer.
  void ExpectLook(int id, std::shared_ptr<platform::Material> formats::MaterialInfo::*which,
                  int layer) {
    const ElementInfo* element = mm->Element(id);
    ASSERT_NE(element, nullptr);
    ASSERT_FALSE(element->renderers.empty());
    // renderers and materials run in parallel, one material set per renderer. The member pointer
    // picks the variant from the set, so one helper covers the original, greenish and transparent
    // looks. Materials are compared by identity, so an equal copy would fail.
    for (std::size_t r = 0; r < element->renderers.size(); ++r) {
      EXPECT_EQ(element->renderers[r]->material, element->materials[r].*which) << id << "/" << r;
    }
    // Walks the element's whole subtree with an explicit stack, because renderers may sit on nodes
    // below the element's own. Nodes without a renderer are passed over, as their layer is not
    // part of the look.
    std::vector<platform::Node*> stack{element->node};
    while (!stack.empty()) {
      platform::Node* node = stack.back();
      stack.pop_back();
      if (node->GetRenderer()) {
        EXPECT_EQ(node->Layer(), layer) << node->Name();
      }
      for (platform::Node* child : node->Children()) {
        stack.push_back(child);
      }
    }
  }
  // Frames past the double-click interval of the list's toggles.
  void Pause() {
    // By the times noted in the test for the information overlay, a frame lasts an eighth of a
    // second, so these four make half a second.
    for (int i = 0; i < 4; ++i) {
      Frame();
    }
  }
  // A member initialiser runs before SetUp(), so the model exists by the time it is served. Tests
  // compare the viewer with this same object.
  tools::DemoModel pump = tools::GearPump();
};

using formats::MaterialInfo;

TEST_F(LoadedPump, SolidSelectionTintsTheElementMarksItsRowAndFillsTheStatusLine) {
  mm->OnSelectClick(SelectButton(1));
  EXPECT_EQ(mm->selectedId, 1);
  EXPECT_EQ(Mark(1), 1.0f);
  // In solid mode a selected element carries the greenish material on layer 11. All others keep
  // their original material on layer 0, which is checked here on element 0.
  ExpectLook(1, &MaterialInfo::materialGreenish, 11);
  ExpectLook(0, &MaterialInfo::materialORG, 0);
  EXPECT_EQ(widgets.sbText->Text(), Status(mm->cadChildren()[1]));

  // Another row: the first is unmarked and restored.
  mm->OnSelectClick(SelectButton(2));
  EXPECT_EQ(mm->selectedId, 2);
  EXPECT_EQ(Mark(1), 0.0f);
  EXPECT_EQ(Mark(2), 1.0f);
  ExpectLook(1, &MaterialInfo::materialORG, 0);
  ExpectLook(2, &MaterialInfo::materialGreenish, 11);

  // The marked row again deselects: the root in the status line, all documents offered.
  mm->OnSelectClick(SelectButton(2));
  EXPECT_EQ(mm->selectedId, -1);
  EXPECT_EQ(Mark(2), 0.0f);
  ExpectLook(2, &MaterialInfo::materialORG, 0);
  EXPECT_EQ(widgets.sbText->Text(), mm->StatusText(mm->cadRoot()));
  EXPECT_EQ(mm->documents.availDocuments.size(), mm->documents.cadDocuments.size());
}

TEST_F(LoadedPump, TransparentModeAndTheModeSwitchKeepTheSelection) {
  mm->OnSelectClick(SelectButton(1));
  widgets.menuScaler->SetIndex(1);  // its notification reaches the viewer
  EXPECT_FALSE(mm->renderNormal);
  EXPECT_EQ(mm->selectedId, 1);
  EXPECT_EQ(Mark(1), 1.0f);
  // Transparent mode turns the highlight round: the selected element keeps its original material
  // on layer 0 and the others become transparent. A switch of mode therefore has to restyle all
  // elements, not just the selected one.
  ExpectLook(1, &MaterialInfo::materialORG, 0);
  for (int i = 0; i < static_cast<int>(mm->ElementCount()); ++i) {
    if (i != 1) {
      ExpectLook(i, &MaterialInfo::materialTransparent, 0);
    }
  }
  EXPECT_EQ(widgets.sbText->Text(), Status(mm->cadChildren()[1]));

  widgets.menuScaler->SetIndex(0);
  EXPECT_TRUE(mm->renderNormal);
  EXPECT_EQ(mm->selectedId, 1);
  ExpectLook(1, &MaterialInfo::materialGreenish, 11);
  ExpectLook(0, &MaterialInfo::materialORG, 0);
}

TEST_F(LoadedPump, PicksSelectScrollTheListAndKeepAPickedSelection) {
  const int n = static_cast<int>(mm->ElementCount());
  // The last element lies furthest down the list, so the scroll bar has to move for it.
  const int a = n - 1;
  bus.Send(viewerNode, "ChangeSelectionExternal", mm->Element(a)->node);
  EXPECT_EQ(mm->selectedId, a);
  EXPECT_EQ(Mark(a), 1.0f);
  // The bar runs from 1 at the top towards 0, and element a lies a/n of the way down. In a list of
  // 8, picking element 7 gives 1 - 7/8 = 0.125.
  EXPECT_FLOAT_EQ(widgets.listScroll->ScrollBarValue(), 1.0f - static_cast<float>(a) / n);
  // Picking it again keeps it selected and highlighted.
  bus.Send(viewerNode, "ChangeSelectionExternal", mm->Element(a)->node);
  EXPECT_EQ(mm->selectedId, a);
  EXPECT_EQ(Mark(a), 1.0f);
  ExpectLook(a, &MaterialInfo::materialGreenish, 11);
  // A node that is no element clears the selection.
  bus.Send(viewerNode, "ChangeSelectionExternal", cameraNode);
  EXPECT_EQ(mm->selectedId, -1);
  EXPECT_EQ(Mark(a), 0.0f);
  ExpectLook(a, &MaterialInfo::materialORG, 0);
  // With nothing selected the list goes back to its top.
  EXPECT_FLOAT_EQ(widgets.listScroll->ScrollBarValue(), 1.0f);
}

TEST_F(LoadedPump, HidingFromTheListDeselectsAndToggleAllHidesAndShowsEverything) {
  mm->OnSelectClick(SelectButton(0));
  mm->OnToggleClick(ToggleButton(0));
  // A hidden element cannot stay selected, so hiding it through the list clears the selection too.
  EXPECT_EQ(mm->selectedId, -1);
  EXPECT_FALSE(mm->Element(0)->node->ActiveSelf());
  EXPECT_TRUE(mm->overlays[0]->Visible());
  Pause();  // two single clicks, not a double click (which isolates)
  mm->OnToggleClick(ToggleButton(0));
  EXPECT_TRUE(mm->Element(0)->node->ActiveSelf());
  EXPECT_FALSE(mm->overlays[0]->Visible());
  EXPECT_EQ(mm->selectedId, -1);  // showing does not select

  // At this point all elements are shown, so the first message hides them and the second brings
  // them back. Node and list mark are checked together, since the two must not drift apart.
  bus.Send(viewerNode, "ToggleAll");
  for (std::size_t i = 0; i < mm->ElementCount(); ++i) {
    EXPECT_FALSE(mm->Element(static_cast<int>(i))->node->ActiveSelf()) << i;
    EXPECT_TRUE(mm->overlays[i]->Visible()) << i;
  }
  bus.Send(viewerNode, "ToggleAll");
  for (std::size_t i = 0; i < mm->ElementCount(); ++i) {
    EXPECT_TRUE(mm->Element(static_cast<int>(i))->node->ActiveSelf()) << i;
    EXPECT_FALSE(mm->overlays[i]->Visible()) << i;
  }
}

// Elements shown in the view must be exactly those without a hidden mark in the list.
void ExpectShownExactlyAt(ModelManager& manager, const std::set<int>& shown) {
  // Checks all elements and not only the shown ones, so an element left visible by mistake fails
  // as well. Taking the manager as a parameter lets it stand outside the test class.
  for (std::size_t i = 0; i < manager.ElementCount(); ++i) {
    const bool expected = shown.count(static_cast<int>(i)) > 0;
    EXPECT_EQ(manager.Element(static_cast<int>(i))->node->ActiveSelf(), expected) << i;
    EXPECT_EQ(manager.overlays[i]->Visible(), !expected) << i;
  }
}
// A macro so that the trace names the calling line, while the checks inside the function would
// report only their own. It is variadic because the preprocessor splits a braced set such as {1,
// 2} at its comma. The do-while makes it a single statement and ends the trace with it.
#define ExpectShownExactly(...)        \
  do {                                 \
    SCOPED_TRACE("shown");             \
    ExpectShownExactlyAt(__VA_ARGS__); \
  } while (false)

TEST_F(LoadedPump, IsolateShowsTheSelectionAloneAndStaysInStepWithHideShowAndToggleAll) {
  ASSERT_GE(mm->ElementCount(), 4u);
  std::set<int> all;
  for (std::size_t i = 0; i < mm->ElementCount(); ++i) {
    all.insert(static_cast<int>(i));
  }
  mm->OnSelectClick(SelectButton(1));
  // The result depends on the state: with a selection that is not alone it isolates, and with the
  // selection already alone, or with none, it shows everything.
  mm->ToggleIsolate();
  ExpectShownExactly(*mm, {1});
  EXPECT_TRUE(mm->IsIsolated(1));
  EXPECT_EQ(mm->selectedId, 1);  // the isolated element stays selected

  // The list's own toggle goes on from there: element 2 comes back beside it.
  Pause();
  mm->OnToggleClick(ToggleButton(2));
  ExpectShownExactly(*mm, {1, 2});
  EXPECT_FALSE(mm->IsIsolated(1));
  // Not alone any more, so isolate again rather than show all.
  mm->ToggleIsolate();
  ExpectShownExactly(*mm, {1});
  // Element 1 is selected and already alone here, so the same call now shows all.
  mm->ToggleIsolate();
  ExpectShownExactly(*mm, all);

  // Toggle-all after isolate hides everything, then shows everything.
  mm->ToggleIsolate();
  // A single visible element is enough for toggle-all to hide: it does not invert element by
  // element, which would have shown all but element 1.
  bus.Send(viewerNode, "ToggleAll");
  ExpectShownExactly(*mm, {});
  bus.Send(viewerNode, "ToggleAll");
  ExpectShownExactly(*mm, all);

  // Without a selection the button shows all again.
  Pause();
  // This click deselects, which means that hiding and showing everything above left element 1
  // selected. That differs from hiding one element by its own list toggle, which drops its
  // selection.
  mm->OnSelectClick(SelectButton(1));
  EXPECT_EQ(mm->selectedId, -1);
  // Hides one element first, so that showing all has something to bring back.
  mm->OnToggleClick(ToggleButton(0));
  mm->ToggleIsolate();
  ExpectShownExactly(*mm, all);
}

TEST_F(LoadedPump, DoubleClickOnAListToggleIsolatesThatElementAndAgainShowsAll) {
  std::set<int> all;
  for (std::size_t i = 0; i < mm->ElementCount(); ++i) {
    all.insert(static_cast<int>(i));
  }
  mm->OnSelectClick(SelectButton(1));
  // The first click hides element 3 as a single click does, and the second, following at once,
  // turns the pair into an isolate. The state left by the first click must not show in the result.
  mm->OnToggleClick(ToggleButton(3));
  mm->OnToggleClick(ToggleButton(3));
  ExpectShownExactly(*mm, {3});
  EXPECT_EQ(mm->selectedId, -1);  // the hidden selection is cleared, as hiding it does

  // Clicks on two different rows are no double click.
  Pause();
  // Only element 3 is visible before these clicks. Each one shows its own row, giving 0, 2 and 3;
  // if the pair were taken for a double click, only element 2 would remain.
  mm->OnToggleClick(ToggleButton(0));
  mm->OnToggleClick(ToggleButton(2));
  ExpectShownExactly(*mm, {0, 2, 3});

  Pause();
  mm->Isolate(3);
  Pause();
  // The first click already hides the isolated element, so by the second nothing is visible. To
  // show all instead of isolating again, the viewer has to judge by the state before the first
  // click.
  mm->OnToggleClick(ToggleButton(3));
  mm->OnToggleClick(ToggleButton(3));
  ExpectShownExactly(*mm, all);

  // Slow clicks only hide and show again.
  Pause();
  mm->OnToggleClick(ToggleButton(3));
  Pause();
  mm->OnToggleClick(ToggleButton(3));
  ExpectShownExactly(*mm, all);
}

// A where-used place opens its model's sub-model, or another model of the same server, with
// the element selected; a path that leaves the catalogue's layout opens nothing.
TEST_F(LoadedPump, OpeningAWhereUsedPlaceLoadsItsModelAndSelectsTheElement) {
  const std::string base = std::string(MODEL_URL) + "/";
  // Looks for the first element that has a sub-model, since a negative subModel means there is
  // none. The assertion after the loop covers a demo model without such an element.
  std::size_t withSub = 0;
  while (withSub < pump.elements.size() && pump.elements[withSub].subModel < 0) {
    ++withSub;
  }
  ASSERT_LT(withSub, pump.elements.size());
  const std::string folder = tools::DemoModel::ElementName(withSub) + "/";
  ASSERT_TRUE(mm->OpenPlace("company/demo/pump", folder, 1));
  // The folder stack is complete as soon as the call returns, before anything is loaded. It holds
  // full addresses from the top model down, with the shown folder last.
  EXPECT_EQ(mm->folders, (std::vector<std::string>{base, base + folder}));
  RunUntilReady();
  EXPECT_EQ(mm->path, base + folder);
  EXPECT_EQ(mm->selectedId, 1);

  const std::string other = "http://demo.test/company/demo/lift/data";
  // The same demo model is served under a second address, so the place opens another model with
  // known contents.
  Serve(pump, other);
  ASSERT_TRUE(mm->OpenPlace("company/demo/lift", "", 3));
  EXPECT_FALSE(mm->OpenPlace("company/demo/pump", "", 0));  // still loading
  RunUntilReady();
  // Opening a place in another model replaces the stack instead of adding to it, so going back
  // cannot lead into the former model.
  EXPECT_EQ(mm->folders, (std::vector<std::string>{other + "/"}));
  EXPECT_EQ(mm->selectedId, 3);
  EXPECT_EQ(GLB::modelData.URL, "company/demo/lift");

  // The refused places are, in order: a step to the parent, a path with too few parts, one outside
  // the company folder, one with a query, a sub-path that climbs, and a folder name of five digits
  // where six are used.
  for (const auto& [path, sub] :
       std::vector<std::pair<std::string, std::string>>{{"company/demo/../x", ""},
                                                        {"company/demo", ""},
                                                        {"elsewhere/demo/pump", ""},
                                                        {"company/demo/pump?x=1", ""},
                                                        {"company/demo/pump", "../"},
                                                        {"company/demo/pump", "00001/"}}) {
    EXPECT_FALSE(mm->OpenPlace(path, sub, 0)) << path << " " << sub;
  }
  // A refused place must leave the stack alone and the input unlocked, as no load follows that
  // could unlock it.
  EXPECT_EQ(mm->folders, (std::vector<std::string>{other + "/"}));
  EXPECT_TRUE(mm->inputAllowed);
}

TEST_F(LoadedPump, PropertyRowsShowTheSelectedElementsUserDefinedProperties) {
  const int id = FindElement([](const CadChild& c) { return !c.userDefined.empty(); });
  ASSERT_GE(id, 0);
  mm->OnSelectClick(SelectButton(id));
  const auto& udp = mm->cadChildren()[static_cast<std::size_t>(id)].userDefined;
  ASSERT_EQ(mm->propertyButtons.size(), udp.size());
  std::size_t row = 0;
  // Rows are expected in the order in which the properties are iterated. Their names are built
  // from the row number, counted from 0, and not from the element's id.
  for (const auto& [key, value] : udp) {
    auto* label = mm->propertyButtons[row]->As<platform::Label>();
    EXPECT_EQ(label->Name(), "Button" + StructureDescription::NameFromId(static_cast<int>(row)));
    EXPECT_EQ(label->Text(), "<b>" + key + ": </b><i><color=grey>" + value + "</color></i>");
    ++row;
  }
  const int plain = FindElement([](const CadChild& c) { return c.userDefined.empty(); });
  // The demo model may have no element without properties; FindElement() then gives -1 and this
  // part is left out.
  if (plain >= 0) {
    mm->OnSelectClick(SelectButton(plain));
    EXPECT_TRUE(mm->propertyButtons.empty());
  }
}

TEST_F(LoadedPump, ExplodingToHalfAndBackReturnsEveryElementExactly) {
  bus.Send(viewerNode, "ExplodeModel", 0.5f);
  for (std::size_t i = 0; i < mm->ElementCount(); ++i) {
    const ElementInfo* e = mm->Element(static_cast<int>(i));
    const glm::vec3 moved = e->node->WorldPosition() - e->originalPosition;
    // The stored explode vector is the shift at a value of 0.5. The tolerance grows with it, as
    // rounding does: a shift of length 9 may be off by 0.001.
    EXPECT_LT(glm::length(moved - e->explode), 1e-4f * (1.0f + glm::length(e->explode))) << i;
  }
  bus.Send(viewerNode, "ExplodeModel", 0.0f);
  for (std::size_t i = 0; i < mm->ElementCount(); ++i) {
    const ElementInfo* e = mm->Element(static_cast<int>(i));
    // An exact comparison on purpose. The position has to be set back from the stored original,
    // because taking the shift off again could leave a small rounding error that grows with
    // repeated use.
    EXPECT_EQ(e->node->WorldPosition(), e->originalPosition) << i;
  }
}

TEST_F(LoadedPump, ToolbarStatesFollowTheSelectionAndTheStack) {
  // With one folder on the stack, nothing selected and an empty cart, these stay off: 0 and 1 need
  // a folder to go back to, 2 opens the selected assembly, and 9 opens the cart.
  EXPECT_FALSE(Toolbar(0).Interactable());
  EXPECT_FALSE(Toolbar(1).Interactable());
  EXPECT_FALSE(Toolbar(2).Interactable());
  EXPECT_FALSE(Toolbar(9).Interactable());
  for (int k : {6, 11, 12, 15}) {
    EXPECT_TRUE(Toolbar(k).Interactable()) << k;
  }
  const int part = FindElement([](const CadChild& c) { return c.dataType != "Assembly"; });
  ASSERT_GE(part, 0);
  mm->OnSelectClick(SelectButton(part));
  // The selected element is a part, and only an assembly has a detail model to open.
  EXPECT_FALSE(Toolbar(2).Interactable());
  struct Case {
    std::string isBuyPart;
    bool usable;
  };
  // The comparison ignores case but takes the whole word, so "YES" counts while "Yess" and an
  // empty value do not.
  for (const Case& c : std::vector<Case>{{"Yes", true},
                                         {"yes", true},
                                         {"YES", true},
                                         {"No", false},
                                         {"", false},
                                         {"Yess", false}}) {
    mm->cadChildren()[static_cast<std::size_t>(part)].isBuyPart = c.isBuyPart;
    // The child was changed behind the viewer's back, so the button states have to be worked out
    // again by hand.
    mm->SetToolbarButtons();
    EXPECT_EQ(Toolbar(8).Interactable(), c.usable) << c.isBuyPart;
  }
  // Adding to the cart keeps the selection and enables the cart button.
  mm->cadChildren()[static_cast<std::size_t>(part)].isBuyPart = "Yes";
  mm->SetToolbarButtons();
  Toolbar(8).InvokeClick();
  EXPECT_EQ(mm->selectedId, part);
  EXPECT_EQ(Mark(part), 1.0f);
  ASSERT_EQ(mm->shoppingCart.Size(), 1u);
  EXPECT_TRUE(Toolbar(9).Interactable());
  EXPECT_EQ(
      timedMessage->txt->Text(),
      mm->cadChildren()[static_cast<std::size_t>(part)].description + " added to shopping cart!");
  // Emptying the cart asks for confirmation first, so DialogOk() has to follow before the cart is
  // closed. Button 9 goes off again because the cart is empty.
  mm->ShoppingCartDeleteAll();
  mm->DialogOk();
  mm->ShoppingCartClose();
  EXPECT_FALSE(Toolbar(9).Interactable());
  Toolbar(15).InvokeClick();
  EXPECT_EQ(backToMenu, 1);
}

TEST_F(LoadedPump, OpeningADetailModelAndGoingBackNeverAsksForTheDocumentsAgain) {
  const int assembly = FindElement([](const CadChild& c) { return c.dataType == "Assembly"; });
  ASSERT_GE(assembly, 0);
  mm->OnSelectClick(SelectButton(assembly));
  ASSERT_TRUE(Toolbar(2).Interactable());
  Toolbar(2).InvokeClick();
  EXPECT_FALSE(mm->inputAllowed);
  EXPECT_FALSE(widgets.theList->Visible());
  RunUntilReady();
  const std::string base = std::string(MODEL_URL) + "/";
  // Folder numbers start at 1 while element ids start at 0, so the detail model of element 0 lies
  // in the folder for number 1. The path ends in a slash, which lets the file name be appended
  // directly further down.
  const std::string sub = base + StructureDescription::PathFromId(assembly + 1);
  EXPECT_EQ(mm->folders, (std::vector<std::string>{base, sub}));
  EXPECT_EQ(mm->path, sub);
  EXPECT_EQ(mm->selectedId, -1);
  EXPECT_TRUE(Toolbar(0).Interactable());
  EXPECT_TRUE(Toolbar(1).Interactable());
  ASSERT_NE(mm->instanced, nullptr);

  Toolbar(1).InvokeClick();
  RunUntilReady();
  EXPECT_EQ(mm->folders, (std::vector<std::string>{base}));
  EXPECT_FALSE(Toolbar(0).Interactable());
  // The request list covers the test from its first load on, through three loads in all. The
  // documents belong to the top model and must appear once, even though that model is opened
  // twice.
  const auto urls = Requested();
  EXPECT_EQ(std::count(urls.begin(), urls.end(), std::string(DOCUMENTS_URL) + "/documents.xml"), 1);
  EXPECT_EQ(std::count(urls.begin(), urls.end(), sub + "000.gz"), 1);
  EXPECT_EQ(mm->ElementCount(), pump.elements.size());
  // The rows of the detail model must be gone after going back. If they were only added to, the
  // list would hold more children than the model has elements.
  EXPECT_EQ(widgets.glgList->ChildCount(), pump.elements.size());
}

TEST_F(ModelManagerTest, NavigatingBeforeTheDocumentsArriveStillReadsThem) {
  const auto pump = tools::GearPump();
  Serve(pump, MODEL_URL);
  Open();
  RunUntilReady();
  // The test makes sense only if the documents are still outstanding when the viewer becomes
  // ready, so this is a precondition and not a result.
  ASSERT_TRUE(mm->documents.cadDocuments.empty());
  mm->nodePath = "/";
  mm->Navigate();  // empties the download queue
  RunUntilReady();
  for (int i = 0; i < 4; ++i) {
    Frame();
  }
  EXPECT_FALSE(mm->documents.cadDocuments.empty());
  // The pending flag has to outlive the emptied queue, as it is what makes the second load ask for
  // the documents again.
  EXPECT_FALSE(mm->documentsPending);
}

TEST_F(ModelManagerTest, DocumentsArrivingAfterAChoiceClearTheWholeSelection) {
  const auto pump = tools::GearPump();
  Serve(pump, MODEL_URL);
  Open();
  RunUntilReady();
  ASSERT_TRUE(mm->documentsPending);
  // This click falls between the viewer becoming ready and the arrival of the documents, when
  // input is already allowed.
  mm->OnSelectClick(SelectButton(1));
  ASSERT_EQ(mm->selectedId, 1);
  // Stops at the first frame without pending documents, so the checks below see the state right
  // after they arrive.
  for (int i = 0; i < 4 && mm->documentsPending; ++i) {
    Frame();
  }
  ASSERT_FALSE(mm->documentsPending);
  // Nothing selected, and nothing shown as selected.
  EXPECT_EQ(mm->selectedId, -1);
  EXPECT_EQ(Mark(1), 0.0f);
  EXPECT_EQ(widgets.sbText->Text(), mm->StatusText(mm->cadRoot()));
  // The next click on the row selects it again.
  mm->OnSelectClick(SelectButton(1));
  // This would fail if the old selection were still remembered inside: the click would then count
  // as one on the marked row and deselect it.
  EXPECT_EQ(mm->selectedId, 1);
  EXPECT_EQ(Mark(1), 1.0f);
}

TEST_F(LoadedPump, TreeNavigationBuildsTheFolderStack) {
  ASSERT_TRUE(Toolbar(3).Interactable());
  Toolbar(3).InvokeClick();
  EXPECT_EQ(mm->currentGroup, 1);
  // The camera script is off while the tree panel is open and on again once group 0 is back. The
  // confirm button stays off until a path has been chosen.
  EXPECT_FALSE(camScript->Enabled());
  EXPECT_FALSE(widgets.tvOK->Interactable());
  mm->ChangeNodePath("");
  EXPECT_FALSE(widgets.tvOK->Interactable());
  mm->ChangeNodePath("/000003/000007/");
  EXPECT_TRUE(widgets.tvOK->Interactable());
  widgets.tvOK->InvokeClick();
  const std::string base = std::string(MODEL_URL) + "/";
  // One tree path becomes one stack entry per level, so "/000003/000007/" gives the top, the first
  // folder and the folder within it. Going back from there passes through the levels between.
  EXPECT_EQ(mm->folders,
            (std::vector<std::string>{base, base + "000003/", base + "000003/000007/"}));
  EXPECT_EQ(mm->path, base + "000003/000007/");
  EXPECT_EQ(mm->currentGroup, 0);
  EXPECT_TRUE(camScript->Enabled());
  EXPECT_FALSE(mm->inputAllowed);

  // While that loads, tree choices are ignored.
  mm->ChangeNodePath("/000001/");
  // The path chosen before must survive, because the load under way was started from it.
  EXPECT_EQ(mm->nodePath, "/000003/000007/");
  EXPECT_TRUE(log.HasPrefix("OnSelectionChanged() skipped at "));
}

TEST_F(LoadedPump, AnEmptyTreePathBringsBackTheTopModelAndCancelClearsTheSearch) {
  // Puts a folder on the stack by hand, as if a detail model were open, without waiting for one to
  // load. The path "/" stands for the top model and must cut the stack down to its first entry.
  mm->folders.push_back(mm->folders[0] + "000002/");
  mm->nodePath = "/";
  mm->Navigate();
  EXPECT_EQ(mm->folders, (std::vector<std::string>{std::string(MODEL_URL) + "/"}));
  RunUntilReady();
  GLB::searchData.success = true;
  int cleared = 0;
  // Replaces the callback with a counter, which shows that cancelling clears the search field
  // exactly once as well as the stored search result.
  mm->widgets.clearTreeSearch = [&cleared] { ++cleared; };
  mm->OnTvCancel();
  EXPECT_FALSE(GLB::searchData.success);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(mm->currentGroup, 0);
}

TEST_F(LoadedPump, HoldingThePrimaryButtonShowsTheInformationOverlay) {
  Frame({platform::MouseMoveEvent{600, 300},
         platform::MouseButtonEvent{platform::MouseButton::Left, true, 600, 300}});
  for (int i = 0; i < 6; ++i) {
    Frame();
  }
  // The overlay must wait for a hold and not appear on a short click. The time it takes lies
  // somewhere between this check and the next one.
  EXPECT_TRUE(widgets.infoText->Text().empty());  // 0.75 s
  for (int i = 0; i < 6; ++i) {
    Frame();
  }
  EXPECT_EQ(widgets.infoText->Text(), mm->fpsInfo);  // 1.5 s
  EXPECT_NE(mm->fpsInfo.find("<b>DRAWCALLS:</b> "), std::string::npos);
  // Releasing the button empties the text at once, within the same frame.
  Frame({platform::MouseButtonEvent{platform::MouseButton::Left, false, 600, 300}});
  EXPECT_TRUE(widgets.infoText->Text().empty());
}

TEST_F(ModelManagerTest, SearchHitsBlinkAndOpenInTransparentMode) {
  const auto pump = tools::GearPump();
  Serve(pump, MODEL_URL);
  ASSERT_GE(pump.elements.size(), 2u);
  const std::string wanted = pump.elements[1].description;
  ASSERT_FALSE(wanted.empty());
  GLB::searchData.field = "Description";
  // The search value is given in lower case while the descriptions keep theirs, so a hit shows
  // that case is ignored. The characters pass through unsigned char because std::tolower is
  // undefined for negative values.
  std::string lower = wanted;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  GLB::searchData.value = lower;
  GLB::searchData.success = true;
  Open();
  RunUntilReady();
  ASSERT_EQ(mm->blink.size(), pump.elements.size());
  int expected = 0;
  for (std::size_t i = 0; i < pump.elements.size(); ++i) {
    std::string description = pump.elements[i].description;
    std::transform(description.begin(), description.end(), description.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A hit is any description that contains the value, not just an equal one, so several elements
    // may blink. The expected count is taken from the demo model itself.
    const bool hit = description.find(lower) != std::string::npos;
    EXPECT_EQ(mm->blink[i], hit) << i;
    expected += hit ? 1 : 0;
  }
  EXPECT_EQ(mm->blinkCount, expected);
  // A model opened from a search starts in transparent mode, and the menu index has to follow so
  // that the control shows the mode in use.
  EXPECT_FALSE(mm->renderNormal);
  EXPECT_EQ(widgets.menuScaler->menuItemIdx, 1);
  // A quarter second into a second the icon is a quarter of the way to black.
  while (std::fmod(clock.Time(), 1.0) != 0.25) {
    // The loop compares the time exactly, which works because an eighth of a second is an exact
    // binary fraction. With a frame step such as 0.1 the sum would carry rounding errors and the
    // loop might not end.
    Frame();
  }
  // White fades to black over the second, so after a quarter of it the red part is 1 - 0.25 =
  // 0.75.
  EXPECT_FLOAT_EQ(ToggleButton(1).ImageColor().r, 0.75f);
}

TEST_F(ModelManagerTest, TheModelTreeListsTheTopModelsFoldersAndAChoiceReachesNavigation) {
  const auto pump = tools::GearPump();
  Serve(pump, MODEL_URL);
  Open();
  RunUntilReady();
  ASSERT_TRUE(mm->structure.hasNavigationData);
  ASSERT_EQ(widgets.tv->ItemCount(), 1u);
  platform::TreeItem& top = widgets.tv->Item(0);
  EXPECT_EQ(top.Data(), "/");
  ASSERT_GT(top.ChildCount(), 0u);
  const std::string chosen = top.Child(0).Data();
  // Fires the tree's own click event instead of calling the viewer, so the wiring between the two
  // is tested as well. The item's data is already a path of the form that navigation takes.
  widgets.tv->OnItemClicked().Invoke(top.Child(0));
  EXPECT_EQ(mm->nodePath, chosen);
}

TEST_F(ModelManagerTest, MessageWindowPanelsAndLowMemory) {
  const auto pump = tools::GearPump();
  Serve(pump, MODEL_URL);
  Open();
  RunUntilReady();
  mm->ShowMessage("Hello");
  EXPECT_EQ(ui.FindPath("Group3/Window/Message")->As<platform::Label>()->Text(), "Hello");
  EXPECT_EQ(groups[3]->Alpha(), 1.0f);
  EXPECT_TRUE(groups[3]->Interactable());
  EXPECT_EQ(groups[0]->Alpha(), 1.0f);  // an overlay leaves the panel below shown
  mm->MessageOK();
  EXPECT_EQ(groups[3]->Alpha(), 0.0f);
  EXPECT_FALSE(groups[3]->BlocksInput());

  // Unlike the message window, these panels replace one another: exactly one is visible and takes
  // input. Group 0 is the model view, the only one in which the camera script may run.
  for (int idx : {2, 5, 0}) {
    mm->ShowCanvasGroup(idx);
    for (int g = 0; g < 6; ++g) {
      EXPECT_EQ(groups[g]->Alpha(), g == idx ? 1.0f : 0.0f) << idx << "/" << g;
      EXPECT_EQ(groups[g]->Interactable(), g == idx) << idx << "/" << g;
    }
    EXPECT_EQ(camScript->Enabled(), idx == 0) << idx;
  }

  Frame({platform::LowMemoryEvent{}});
  EXPECT_TRUE(log.HasPrefix("LowMemory at "));
}

struct RenderModeCase {
  int level;
  core::QVLT_RenderMode mode;
  const char* opaqueShader;
};

class StoredRenderMode : public ModelManagerTest,
                         public ::testing::WithParamInterface<RenderModeCase> {};

// The viewer takes every stored render mode, FLAT included, and builds with its shaders.
TEST_P(StoredRenderMode, SelectsTheShadersTheModelIsBuiltWith) {
  const RenderModeCase& c = GetParam();
  // The mode is static and may be left over from another case, so it is set to a known value
  // first. The case with level 7 depends on this, as it expects the mode to stay unchanged.
  GLB::renderMode = core::QVLT_RenderMode::Legacy;
  platform::Settings::Instance().SetInt("ShaderLevel", c.level);
  // One box is enough, since the shader is read from the first renderer of element 0.
  ServeBoxes(MakeBoxModel({{{0, 0, 0}, {1, 1, 1}}}));
  Open();
  RunUntilReady();
  EXPECT_EQ(GLB::renderMode, c.mode);
  ASSERT_NE(mm->Element(0), nullptr);
  ASSERT_FALSE(mm->Element(0)->renderers.empty());
  EXPECT_EQ(mm->Element(0)->renderers[0]->material->shaderName, c.opaqueShader);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, StoredRenderMode,
    ::testing::Values(RenderModeCase{0, core::QVLT_RenderMode::MatCap, "QVLT/QVLT MatCap_NEW"},
                      RenderModeCase{1, core::QVLT_RenderMode::Legacy, "Specular"},
                      RenderModeCase{2, core::QVLT_RenderMode::PBR, "Standard"},
                      RenderModeCase{3, core::QVLT_RenderMode::DS,
                                     "Ciconia Studio/Double Sided/Standard/Diffuse Bump"},
                      RenderModeCase{4, core::QVLT_RenderMode::FLAT, "Flat With Shadows"},
                      // Outside 0 to 4: the mode stays as it was.
                      RenderModeCase{7, core::QVLT_RenderMode::Legacy, "Specular"}),
    [](const auto& info) { return "Level" + std::to_string(info.param.level); });

// The information overlay names the processor as the system does, and its clock only when the
// system gives one.
TEST(ProcessorText, NameCountAndClockWhenKnown) {
  // A null expectation means that no name can be found in the text and the fallback is used.
  struct Case {
    const char* cpuinfo;
    const char* expected;
  };
  // The number in brackets is the processor count passed in. A clock of 2596.122 is shown as
  // 2596MHz, one of 0.000 counts as unknown and is left out, and without a model name the hardware
  // line supplies the text.
  const Case cases[] = {
      {"processor\t: 0\nmodel name\t: AMD EPYC\ncpu MHz\t\t: 2596.122\n", "AMD EPYC(8) 2596MHz"},
      {"processor\t: 0\nmodel name\t: AMD EPYC\n", "AMD EPYC(8)"},
      {"model name\t: Some CPU\ncpu MHz\t\t: 0.000\n", "Some CPU(8)"},
      {"Hardware\t: Board X\nBogoMIPS\t: 48.00\n", "Board X(8)"},
      // A field whose name only begins the same is another field.
      {"model name extra\t: no\ncpu MHzx\t: 5\n", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const std::string text = ModelManager::ProcessorText(c.cpuinfo, 8);
    if (c.expected) {
      EXPECT_EQ(text, c.expected) << c.cpuinfo;
    } else {
      // The build's architecture, no clock.
      EXPECT_TRUE(text.ends_with("(8)")) << text;
      EXPECT_EQ(text.find("Hz"), std::string::npos) << text;
      // The value of the look-alike field is "no", so a text starting with it would mean that
      // field names are matched by their beginning only.
      EXPECT_FALSE(text.starts_with("no")) << text;
    }
  }
}

}  // namespace
}  // namespace sparescope::viewer::test
