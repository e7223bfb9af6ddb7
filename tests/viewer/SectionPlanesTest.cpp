#include "viewer/SectionPlanes.h"

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

namespace sparescope::viewer {
namespace {

constexpr float EPS = 1e-4f;

platform::Bounds Box(const glm::vec3& min, const glm::vec3& max) {
  platform::Bounds box;
  box.Encapsulate(min);
  box.Encapsulate(max);
  return box;
}

// Where a world point stands against the planes that are on: kept by all of them or not.
bool Kept(const SectionPlanes& planes, const glm::vec3& point) {
  for (const glm::vec4& plane : planes.ClipPlanes()) {
    if (glm::dot(glm::vec3(plane), point) + plane.w < 0.0f) {
      return false;
    }
  }
  return true;
}

TEST(SectionPlanes, AxisPlanesStartAtTheMiddleMoveFlipAndGoOff) {
  SectionPlanes planes;
  planes.SetModel(Box({0, 0, 0}, {10, 4, 2}), glm::mat3(1.0f), true);
  EXPECT_FALSE(planes.AnyOn());
  EXPECT_TRUE(planes.ClipPlanes().empty());
  ASSERT_TRUE(planes.SetOn(SectionAxis::X, true));
  EXPECT_NEAR(planes.Plane(SectionAxis::X).offset, 5.0f, EPS);
  EXPECT_TRUE(Kept(planes, {4.9f, 1, 1}));
  EXPECT_FALSE(Kept(planes, {5.1f, 1, 1}));

  planes.SetFraction(SectionAxis::X, 0.25f);
  EXPECT_NEAR(planes.Plane(SectionAxis::X).offset, 2.5f, EPS);
  planes.MoveBy(SectionAxis::X, 100.0f);  // kept within the model
  EXPECT_NEAR(planes.Fraction(SectionAxis::X), 1.0f, EPS);
  planes.SetFraction(SectionAxis::X, 0.5f);
  planes.Flip(SectionAxis::X);
  EXPECT_FALSE(Kept(planes, {4.9f, 1, 1}));
  EXPECT_TRUE(Kept(planes, {5.1f, 1, 1}));

  // Two planes: only what both keep stays.
  ASSERT_TRUE(planes.SetOn(SectionAxis::Y, true));
  EXPECT_EQ(planes.ClipPlanes().size(), 2u);
  EXPECT_TRUE(Kept(planes, {6, 1, 1}));
  EXPECT_FALSE(Kept(planes, {6, 3, 1}));
  // Off and on again: where it was.
  planes.SetOn(SectionAxis::X, false);
  EXPECT_TRUE(Kept(planes, {4, 1, 1}));
  planes.SetOn(SectionAxis::X, true);
  EXPECT_NEAR(planes.Plane(SectionAxis::X).offset, 5.0f, EPS);
  planes.AllOff();
  EXPECT_FALSE(planes.AnyOn());
}

TEST(SectionPlanes, PlanesFollowTheModelsAxesStayPutWhileItExplodesAndResetForANewModel) {
  SectionPlanes planes;
  // The model turned a quarter about y: its x axis runs along the world's -z.
  const glm::mat3 turned(glm::vec3(0, 0, -2), glm::vec3(0, 1, 0), glm::vec3(1, 0, 0));
  planes.SetModel(Box({-1, -1, -4}, {1, 1, 4}), turned, true);
  ASSERT_TRUE(planes.SetOn(SectionAxis::X, true));
  EXPECT_NEAR(glm::distance(planes.Plane(SectionAxis::X).normal, glm::vec3(0, 0, -1)), 0.0f, EPS);
  EXPECT_NEAR(planes.Extent(SectionAxis::X).x, -4.0f, EPS);
  planes.SetFraction(SectionAxis::X, 0.75f);
  const float offset = planes.Plane(SectionAxis::X).offset;
  EXPECT_NEAR(offset, 2.0f, EPS);
  EXPECT_FALSE(Kept(planes, {0, 0, -3}));  // x of the model beyond the plane: cut away

  // Exploded: the box grows, the plane stays in the world and the slider spans the new box.
  planes.SetModel(Box({-2, -2, -8}, {2, 2, 8}), turned, false);
  EXPECT_NEAR(planes.Plane(SectionAxis::X).offset, offset, EPS);
  EXPECT_NEAR(planes.Fraction(SectionAxis::X), 10.0f / 16.0f, EPS);
  EXPECT_NEAR(glm::dot(planes.HandlePoint(SectionAxis::X), glm::vec3(0, 0, -1)), offset, EPS);

  planes.SetModel(Box({0, 0, 0}, {1, 1, 1}), glm::mat3(1.0f), true);
  EXPECT_FALSE(planes.AnyOn());
  ASSERT_TRUE(planes.SetOn(SectionAxis::X, true));
  EXPECT_NEAR(planes.Plane(SectionAxis::X).offset, 0.5f, EPS);
}

TEST(SectionPlanes, TheFacePlaneCutsAwayWhatLiesInFrontOfThePickedFace) {
  SectionPlanes planes;
  planes.SetModel(Box({0, 0, 0}, {10, 10, 10}), glm::mat3(1.0f), true);
  // Not placed yet: it cannot be turned on.
  EXPECT_FALSE(planes.SetOn(SectionAxis::Face, true));
  EXPECT_FALSE(planes.AnyOn());
  EXPECT_FALSE(planes.PlaceOnFace({5, 10, 5}, glm::vec3(0.0f)));
  ASSERT_TRUE(planes.PlaceOnFace({5, 10, 5}, {0, 3, 0}));
  EXPECT_TRUE(planes.Plane(SectionAxis::Face).on);
  // The face itself is just cut, what lies below it kept.
  EXPECT_FALSE(Kept(planes, {5, 10, 5}));
  EXPECT_TRUE(Kept(planes, {5, 9.9f, 5}));
  EXPECT_NEAR(planes.Plane(SectionAxis::Face).offset, 10.0f - SectionPlanes::FACE_INSET * 10.0f,
              EPS);
  planes.SetFraction(SectionAxis::Face, 0.5f);
  EXPECT_TRUE(Kept(planes, {5, 4.9f, 5}));
  EXPECT_FALSE(Kept(planes, {5, 5.1f, 5}));
  planes.SetOn(SectionAxis::Face, false);
  EXPECT_TRUE(planes.SetOn(SectionAxis::Face, true));  // placed now
}

}  // namespace
}  // namespace sparescope::viewer
