#include "platform/spatial/LooseOctree.h"

#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace sparescope::platform {
namespace {

using Tree = LooseOctree<int>;
constexpr float INF = std::numeric_limits<float>::infinity();

Bounds Box(const glm::vec3& centre, float half) {
  return Bounds::FromMinMax(centre - glm::vec3(half), centre + glm::vec3(half));
}

std::vector<int> Along(const Tree& tree, const Ray& ray, float maxDistance = INF) {
  std::vector<int> result;
  tree.GetColliding(ray, maxDistance, result);
  return result;
}

// Size 16 at the origin with the picking's proportions: minimum node size s / 50, looseness
// 1.2. Four small boxes on the line y = z = 1 (children 6 and 7 of the root, the -x and +x
// halves of the +y +z quarter), five fillers below to make the root split, and one box
// straddling x = 0 that fits no child and so stays in the root.
struct PickingTree {
  Tree tree{16.0f, glm::vec3(0.0f), 16.0f / 50.0f, 1.2f};
  PickingTree() {
    tree.Add(1, Box({6, 1, 1}, 0.25f));
    tree.Add(2, Box({-6, 1, 1}, 0.25f));
    tree.Add(3, Box({3, 1, 1}, 0.25f));
    tree.Add(4, Box({-3, 1, 1}, 0.25f));
    for (int i = 0; i < 5; ++i) {
      tree.Add(10 + i, Box({-5.0f + 2.0f * i, -5, -5}, 0.25f));
    }
    tree.Add(5, Bounds::FromMinMax({-1, 0, 0}, {1, 2, 2}));
  }
};
const Ray FROM_PLUS_X{{20, 1, 1}, {-1, 0, 0}};

TEST(LooseOctree, KeepsTheParametersItIsGiven) {
  const Tree tree(16.0f, {1, 2, 3}, 16.0f / 50.0f, 1.2f);
  EXPECT_EQ(tree.RootSize(), 16.0f);
  EXPECT_EQ(tree.RootCenter(), glm::vec3(1, 2, 3));
  EXPECT_EQ(tree.MinNodeSize(), 16.0f / 50.0f);
  EXPECT_EQ(tree.Looseness(), 1.2f);
  EXPECT_EQ(tree.MaxBounds().min, glm::vec3(1 - 9.6f, 2 - 9.6f, 3 - 9.6f));
  EXPECT_EQ(tree.Count(), 0u);
}

TEST(LooseOctree, RayQueryListsInDepthFirstOrderNotByDistance) {
  PickingTree fixture;
  ASSERT_GT(fixture.tree.NodeCount(), 1u);
  // Along the ray the boxes come as 1, 3, 5, 4, 2. The tree lists the root's own entry
  // first, then child 6 (-x) before child 7 (+x), each in the order of addition.
  EXPECT_EQ(Along(fixture.tree, FROM_PLUS_X), (std::vector<int>{5, 2, 4, 1, 3}));
  // The opposite ray gives the same order.
  EXPECT_EQ(Along(fixture.tree, {{-20, 1, 1}, {1, 0, 0}}), (std::vector<int>{5, 2, 4, 1, 3}));
}

TEST(LooseOctree, RayQueryLimitsAndMisses) {
  PickingTree fixture;
  struct Case {
    const char* name;
    Ray ray;
    float maxDistance;
    std::vector<int> expected;
  };
  const Case cases[] = {
      // Box 1 spans x 5.75..6.25: entered at distance 13.75.
      {"limit before everything", FROM_PLUS_X, 13.7f, {}},
      {"limit at the first entry", FROM_PLUS_X, 13.75f, {1}},
      {"limit past box 3", FROM_PLUS_X, 17.0f, {1, 3}},
      {"direction of any length", {{20, 1, 1}, {-100, 0, 0}}, 17.0f, {1, 3}},
      {"ray beside every box", {{20, 7, 7}, {-1, 0, 0}}, INF, {}},
      {"ray pointing away", {{20, 1, 1}, {1, 0, 0}}, INF, {}},
      {"origin inside box 3", {{3, 1, 1}, {0, 1, 0}}, INF, {3}},
      {"diagonal through box 5 only", {{0, -10, -9}, {0, 1, 1}}, INF, {5}},
      {"grazing the face of box 2", {{-6.25f, 1, 10}, {0, 0, -1}}, INF, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Along(fixture.tree, c.ray, c.maxDistance), c.expected);
  }
}

TEST(LooseOctree, QueriesAppendToTheCallersList) {
  PickingTree fixture;
  std::vector<int> result{99};
  fixture.tree.GetColliding(FROM_PLUS_X, 13.75f, result);
  EXPECT_EQ(result, (std::vector<int>{99, 1}));
  fixture.tree.GetColliding(Box({0, 1, 1}, 3.0f), result);
  EXPECT_EQ(result, (std::vector<int>{99, 1, 5, 4, 3}));
}

TEST(LooseOctree, BoundsQuery) {
  PickingTree fixture;
  struct Case {
    const char* name;
    Bounds box;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"around everything", Box({0, 0, 0}, 100), {5, 10, 11, 12, 13, 14, 2, 4, 1, 3}},
      {"touching box 1 at a face", Bounds::FromMinMax({6.25f, 0, 0}, {7, 2, 2}), {1}},
      {"in the gaps", Box({0, -2, -2}, 0.5f), {}},
      {"empty box", Bounds{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> result;
    fixture.tree.GetColliding(c.box, result);
    EXPECT_EQ(result, c.expected);
  }
}

TEST(LooseOctree, GrowsTowardsBoxesOutsideIt) {
  Tree tree(2.0f, glm::vec3(0.0f), 0.04f, 1.2f);
  tree.Add(1, Box({0, 0, 0}, 0.5f));
  tree.Add(2, Box({50, -30, 3}, 1.0f));
  EXPECT_EQ(tree.Count(), 2u);
  // Doubling only: 2 -> 4 -> ... until the box fits.
  EXPECT_GE(tree.RootSize(), 64.0f);
  EXPECT_EQ(std::log2(tree.RootSize()), std::round(std::log2(tree.RootSize())));
  EXPECT_TRUE(tree.MaxBounds().Contains({51, -31, 4}));
  EXPECT_TRUE(tree.MaxBounds().Contains({-0.5f, -0.5f, -0.5f}));
  EXPECT_EQ(Along(tree, {{0, 0, 10}, {0, 0, -1}}), std::vector<int>{1});
  EXPECT_EQ(Along(tree, {{50, -30, 10}, {0, 0, -1}}), std::vector<int>{2});
}

TEST(LooseOctree, BoxesThatCannotBeAddedOrReached) {
  Tree tree(2.0f, glm::vec3(0.0f), 0.04f, 1.2f);
  LogCapture log;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(tree.Add(1, Bounds{}));
  EXPECT_FALSE(tree.Add(2, Bounds::FromMinMax({0, 0, 0}, {nan, 1, 1})));
  EXPECT_FALSE(tree.Add(3, Bounds::FromMinMax({-INF, 0, 0}, {1, 1, 1})));
  EXPECT_EQ(tree.Count(), 0u);
  // So far out that twenty doublings do not reach it: kept beside the tree (which does not
  // grow for it) and still found.
  EXPECT_TRUE(tree.Add(4, Box({1e30f, 0, 0}, 1e28f)));
  EXPECT_EQ(tree.RootSize(), 2.0f);
  EXPECT_TRUE(tree.Add(5, Box({0, 0, 0}, 0.5f)));
  EXPECT_EQ(tree.Count(), 2u);
  const std::string rejected =
      "LooseOctree: an object with an empty or non-finite box was not added";
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{
                rejected, rejected, rejected,
                "LooseOctree: growth stopped after 20 steps; the object is kept beside the tree"}));
  EXPECT_EQ(Along(tree, {{1e30f, 0, 10}, {0, 0, -1}}), std::vector<int>{4});
  EXPECT_EQ(Along(tree, {{-10, 0, 0}, {1, 0, 0}}), (std::vector<int>{4, 5}));
  EXPECT_TRUE(tree.Remove(4));
  EXPECT_EQ(Along(tree, {{-10, 0, 0}, {1, 0, 0}}), std::vector<int>{5});
}

TEST(LooseOctree, ZeroSizedBoxes) {
  // A subtree without renderers has an empty box at the origin: a point, which a ray through
  // it meets and a ray beside it does not.
  Tree tree(1.0f, glm::vec3(0.0f), 0.02f, 1.2f);
  ASSERT_TRUE(tree.Add(1, Bounds::FromMinMax(glm::vec3(0.0f), glm::vec3(0.0f))));
  EXPECT_EQ(Along(tree, {{0, 0, 5}, {0, 0, -1}}), std::vector<int>{1});
  EXPECT_EQ(Along(tree, {{0.01f, 0, 5}, {0, 0, -1}}), std::vector<int>{});
}

TEST(LooseOctree, BadParametersAreReplacedWithAWarning) {
  struct Case {
    const char* name;
    float size, minimum, looseness;
    float usedSize, usedMinimum, usedLooseness;
    std::vector<std::string> lines;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      // An empty model gives s = 0 and s / 50 = 0.
      {"empty model",
       0,
       0,
       1.2f,
       1,
       1,
       1.2f,
       {"LooseOctree: initial size 0 is not a positive number; using 1",
        "LooseOctree: minimum node size 0 is not in (0, initial size]; using 1"}},
      {"minimum above size",
       4,
       8,
       1.2f,
       4,
       4,
       1.2f,
       {"LooseOctree: minimum node size 8 is not in (0, initial size]; using 4"}},
      {"looseness too large",
       4,
       1,
       3,
       4,
       1,
       2,
       {"LooseOctree: looseness 3 is not in [1, 2]; using 2"}},
      {"looseness NaN",
       4,
       1,
       nan,
       4,
       1,
       1,
       {"LooseOctree: looseness nan is not in [1, 2]; using 1"}},
      {"infinite size",
       INF,
       1,
       1.5f,
       1,
       1,
       1.5f,
       {"LooseOctree: initial size inf is not a positive number; using 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    Tree tree(c.size, glm::vec3(0.0f), c.minimum, c.looseness);
    EXPECT_EQ(tree.RootSize(), c.usedSize);
    EXPECT_EQ(tree.MinNodeSize(), c.usedMinimum);
    EXPECT_EQ(tree.Looseness(), c.usedLooseness);
    EXPECT_EQ(log.Lines(), c.lines);
    // It still works: many boxes at one place do not split below the minimum size forever.
    for (int i = 0; i < 50; ++i) {
      tree.Add(i, Box({0.1f, 0.1f, 0.1f}, 0.01f));
    }
    EXPECT_EQ(Along(tree, {{0.1f, 0.1f, 5}, {0, 0, -1}}).size(), 50u);
  }
}

TEST(LooseOctree, RemoveAndClear) {
  PickingTree fixture;
  Tree& tree = fixture.tree;
  EXPECT_TRUE(tree.Remove(4));
  EXPECT_FALSE(tree.Remove(4));
  EXPECT_FALSE(tree.Remove(77));
  EXPECT_EQ(tree.Count(), 9u);
  EXPECT_EQ(Along(tree, FROM_PLUS_X), (std::vector<int>{5, 2, 1, 3}));
  // Few enough entries left: the children are folded back into the root.
  for (int id : {10, 11, 12, 13, 14}) {
    EXPECT_TRUE(tree.Remove(id));
  }
  EXPECT_EQ(tree.NodeCount(), 1u);
  EXPECT_EQ(Along(tree, FROM_PLUS_X), (std::vector<int>{5, 2, 1, 3}));

  tree.Add(6, Box({100, 0, 0}, 1));
  tree.Clear();
  EXPECT_EQ(tree.Count(), 0u);
  EXPECT_EQ(tree.NodeCount(), 1u);
  EXPECT_EQ(tree.RootSize(), 16.0f);
  EXPECT_EQ(tree.RootCenter(), glm::vec3(0.0f));
  EXPECT_TRUE(Along(tree, FROM_PLUS_X).empty());
}

TEST(LooseOctree, AgreesWithTestingEveryBox) {
  // Random boxes of mixed sizes, some outside the initial root so that it grows, with
  // removals in between: every query must find exactly the boxes a plain scan finds.
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Tree tree(10.0f, glm::vec3(0.0f), 10.0f / 50.0f, 1.2f);
    std::vector<std::pair<int, Bounds>> live;
    for (int id = 0; id < 600; ++id) {
      const float spread = id % 50 == 0 ? 80.0f : 12.0f;
      const glm::vec3 centre =
          spread * glm::vec3(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f);
      const Bounds box = Box(centre, 0.05f + 2.0f * unit(random) * unit(random) * unit(random));
      ASSERT_TRUE(tree.Add(id, box));
      live.push_back({id, box});
      if (id % 3 == 0) {
        const std::size_t victim = random() % live.size();
        ASSERT_TRUE(tree.Remove(live[victim].first));
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(victim));
      }
    }
    ASSERT_EQ(tree.Count(), live.size());
    int found = 0;
    for (int r = 0; r < 200; ++r) {
      const glm::vec3 from =
          30.0f * glm::vec3(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f);
      const glm::vec3 to =
          10.0f * glm::vec3(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f);
      const Ray ray{from, to - from};
      const Ray unitRay = *NormalizedRay(ray);
      const float limit = r % 4 == 0 ? 20.0f * unit(random) : INF;
      std::vector<int> expected;
      for (const auto& [id, box] : live) {
        if (RayBoxEntry(unitRay, box, limit)) {
          expected.push_back(id);
        }
      }
      auto actual = Along(tree, ray, limit);
      std::sort(actual.begin(), actual.end());
      EXPECT_EQ(actual, expected) << "ray " << r;
      found += static_cast<int>(actual.size());
    }
    EXPECT_GT(found, 0);
  }
}

}  // namespace
}  // namespace sparescope::platform
