// Models nested far deeper than any call stack: every walk over the built scene keeps its own
// stack, building the chain stays linear in its records, and a long run of transforms yields
// to the frame loop.

#include "ViewerFixture.h"

#include "formats/ModelWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace sparescope::viewer::test {
namespace {

class DeepModel : public ViewerFixture {
 protected:
  // One element whose part lies `depth` transforms below it, a box from (1, 2, 3) to (2, 3, 4).
  void ServeChain(int depth) {
    formats::ModelWriter writer(1);
    writer.Write(
        formats::TransformRecord{"", "root", glm::vec3(0.0f), glm::vec4(0.0f), glm::vec3(1.0f)});
    std::string parent = StructureDescription::NameFromId(1);
    writer.Write(formats::TransformRecord{"root", parent, glm::vec3(0.0f), glm::vec4(0.0f),
                                          glm::vec3(1.0f)});
    for (int level = 1; level <= depth; ++level) {
      std::string name = "n" + std::to_string(level);
      writer.Write(formats::TransformRecord{parent, name, glm::vec3(0.0f), glm::vec4(0.0f),
                                            glm::vec3(1.0f)});
      parent = std::move(name);
    }
    writer.Write(Box({1, 2, 3}, {2, 3, 4}, {0.2f, 0.4f, 0.8f, 1.0f}));
    BoxModel model;
    model.buffer = writer.Take();
    model.info =
        "<Model DisplayName=\"Chain\"><Occurrence DisplayName=\"deep\" DataType=\"Part\" "
        "IsBuyPart=\"Yes\"/></Model>";
    ServeBoxes(model);
  }
};

// A chain of 100,000 nested transforms (about half a megabyte of model file) builds, frames,
// highlights, explodes, hides and is destroyed; a quadratic build or a recursive walk would
// not finish within the test's time, or would overflow the stack.
TEST_F(DeepModel, AHundredThousandLevelsBuildFrameAndGo) {
  core::GLB::useMeshColliders = false;  // the octree over the elements' children walks too
  ServeChain(100000);
  Open();
  RunUntilReady();
  ASSERT_NE(mm->instanced, nullptr);
  ASSERT_EQ(mm->structure.listStates, std::vector<bool>{true});
  EXPECT_EQ(mm->modelBounds.Center(), glm::vec3(1.5f, 2.5f, 3.5f));
  EXPECT_EQ(mm->modelBounds.Size(), glm::vec3(1.0f));
  ASSERT_EQ(mm->Element(0)->renderers.size(), 1u);
  ASSERT_TRUE(camScript->boundsTree.has_value());

  Toolbar(11).InvokeClick();
  mm->OnSelectClick(SelectButton(0));
  EXPECT_EQ(mm->selectedId, 0);
  Toolbar(12).InvokeClick();
  EXPECT_EQ(bb->WorldPosition(), glm::vec3(1.5f, 2.5f, 3.5f));
  bus.Send(viewerNode, "ExplodeModel", 0.5f);
  mm->ToggleAll();
  mm->ToggleAll();
  mm->OnSelectClick(SelectButton(0));
  EXPECT_EQ(mm->selectedId, -1);

  mm->RemoveBundleAndLoad();
  EXPECT_EQ(scene.Find("n100000"), nullptr);
  RunUntilReady();
  EXPECT_NE(scene.Find("n100000"), nullptr);
  EXPECT_FALSE(log.HasPrefix("ERROR: CenterModel=> "));
}

// Transforms alone (no mesh or reference record between them) still give the frame loop its
// turn once the build has run for its time slice, with the spinner up.
TEST_F(DeepModel, ALongRunOfTransformsYieldsToTheFrameLoop) {
  ServeChain(2000);
  Open(1);  // every tick reading moves a millisecond on
  int frames = 0;
  bool spinnerSeen = false;
  while (!mm->inputAllowed && frames < 2000) {
    Frame();
    ++frames;
    spinnerSeen = spinnerSeen || (core::GLB::buildingModel && spinnerImage->Visible());
  }
  ASSERT_TRUE(mm->inputAllowed);
  ASSERT_NE(mm->instanced, nullptr);
  // About one pause per slice of 8 records, none of them a mesh.
  EXPECT_GT(mm->buildPauses, 100);
  EXPECT_GT(frames, 100);
  EXPECT_TRUE(spinnerSeen);
}

}  // namespace
}  // namespace sparescope::viewer::test
