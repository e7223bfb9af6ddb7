// A model file cut short anywhere on its way from the server: the viewer always ends the load
// ready for input, either with the load message and no model or, for an uncompressed file cut
// after a whole record, with what was read. Cut at every 64th byte, each in a viewer of its own.

#include "viewer/ViewerFixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sparescope::viewer::test {
namespace {

// One viewer run; the fixture's constructor and destructor make and drop everything.
class OneLoad : public ViewerFixture {
 public:
  void TestBody() override {}

  // Loads `model` with its file cut to `size` bytes of `file`.
  void Load(const BoxModel& model, const std::vector<std::uint8_t>& file, std::size_t size) {
    http.Respond(std::string(MODEL_URL) + "/info.xml", platform::FakeResponse::Ok(model.info));
    http.Respond(std::string(DOCUMENTS_URL) + "/documents.xml",
                 platform::FakeResponse::Ok("<Documents/>"));
    http.Respond(std::string(MODEL_URL) + "/000.gz",
                 platform::FakeResponse::Ok({file.begin(), file.begin() + size}));
    Open();
    frames = RunUntilReady();
  }
  bool Ready() const { return frames > 0 && mm->inputAllowed && !core::GLB::buildingModel; }
  bool Built() const { return mm->instanced != nullptr; }
  std::string Message() const { return timedMessage->isActive ? timedMessage->txt->Text() : ""; }

  int frames = -1;
};

std::vector<std::pair<glm::vec3, glm::vec3>> Boxes(int count) {
  std::vector<std::pair<glm::vec3, glm::vec3>> boxes;
  for (int i = 0; i < count; ++i) {
    const float x = static_cast<float>(i);
    boxes.push_back({{x, 0.0f, 0.0f}, {x + 0.5f, 1.0f, 2.0f}});
  }
  return boxes;
}

TEST(TruncatedModel, EveryCutEndsReadyWithTheMessageOrWhatWasRead) {
  const BoxModel model = MakeBoxModel(Boxes(40));
  const std::vector<std::uint8_t> raw(model.buffer.begin(), model.buffer.end());
  const auto packed = formats::QVLT_bin::Compress(model.buffer);
  ASSERT_GT(raw.size(), 64u * 20);
  int failed = 0;
  int partial = 0;
  for (const auto* file : {&packed, &raw}) {
    for (std::size_t size = 0; size < file->size(); size += 64) {
      OneLoad run;
      run.Load(model, *file, size);
      const std::string what =
          (file == &raw ? "raw" : "gzip") + std::string(" cut at ") + std::to_string(size);
      ASSERT_TRUE(run.Ready()) << what;
      if (run.Built()) {
        EXPECT_EQ(file, &raw) << what << ": a cut gzip stream is never read";
        ++partial;
      } else {
        EXPECT_EQ(run.Message(), "Couldnt load resource") << what;
        ++failed;
      }
    }
  }
  // The whole file still loads, so the cuts are what failed.
  OneLoad whole;
  whole.Load(model, packed, packed.size());
  EXPECT_TRUE(whole.Ready() && whole.Built());
  EXPECT_GT(failed, 0);
  EXPECT_GT(partial, 0);
}

}  // namespace
}  // namespace sparescope::viewer::test
