#include "platform/render/Camera.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include <algorithm>

namespace sparescope::platform {

glm::mat4 Camera::LookAt(const glm::vec3& eye, const glm::vec3& target, const glm::vec3& up) {
  const glm::vec3 forward = glm::normalize(target - eye);
  // Columns are the camera's axes in world space: x (right) = up x forward, the left-handed
  // basis with z forward.
  const glm::vec3 xAxis = glm::normalize(glm::cross(up, forward));
  const glm::vec3 yAxis = glm::cross(forward, xAxis);
  glm::mat4 world(1.0f);
  world[0] = glm::vec4(xAxis, 0.0f);
  world[1] = glm::vec4(yAxis, 0.0f);
  world[2] = glm::vec4(forward, 0.0f);
  world[3] = glm::vec4(eye, 1.0f);
  return world;
}

glm::mat4 Camera::ViewMatrix() const {
  glm::mat4 rigid(1.0f);
  for (int axis = 0; axis < 3; ++axis) {
    rigid[axis] = glm::vec4(glm::normalize(glm::vec3(worldMatrix[axis])), 0.0f);
  }
  rigid[3] = worldMatrix[3];
  // The scene is left-handed (x right, y up, z forward); GL's eye space is right-handed and
  // looks along -z, so the view mirrors z. Front faces are therefore clockwise on screen.
  const glm::mat4 mirror(glm::vec4(1, 0, 0, 0), glm::vec4(0, 1, 0, 0), glm::vec4(0, 0, -1, 0),
                         glm::vec4(0, 0, 0, 1));
  return mirror * glm::inverse(rigid);
}

glm::mat4 Camera::ProjectionMatrix(float aspect) const {
  const float nearPlane = std::max(nearClip, 1e-4f);
  const float farPlane = std::max(farClip, nearPlane * 1.001f);
  // Moving clip space by the shift times w moves every point by the shift after the divide.
  const glm::mat4 shift = glm::translate(glm::mat4(1.0f), glm::vec3(lensShift, 0.0f));
  if (projection == Projection::Orthographic) {
    const float halfHeight = orthographicSize;
    const float halfWidth = halfHeight * aspect;
    return shift * glm::ortho(-halfWidth, halfWidth, -halfHeight, halfHeight, nearPlane, farPlane);
  }
  return shift * glm::perspective(glm::radians(fieldOfView), aspect, nearPlane, farPlane);
}

glm::vec3 Camera::Forward() const {
  return glm::normalize(glm::vec3(worldMatrix[2]));
}

}  // namespace sparescope::platform
