/*
 * Checks the camera's two-way mapping between viewport and world against plain trigonometry,
 * against its own inverse and against the projection and view matrices. The fixture moves, tilts
 * and turns one camera, so a swapped axis or a lost offset shows up where an untouched transform
 * would hide it. Viewport x and y run from 0 to 1 across the picture, and z is the distance along
 * the camera's forward direction. The last test builds its own world to check which camera counts
 * as the main one.
 */
#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/MathUtil.h"
#include "platform/render/Camera.h"

namespace bl::test {
namespace {

void ExpectNear(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

struct CameraTest : ::testing::Test {
  World world;
  SceneObject& eye = world.CreateObject("Eye");
  Camera& camera = eye.AddComponent<Camera>();
  CameraTest() {
    eye.transform().SetPosition({2, 1.6f, -3});
    eye.transform().SetEulerAngles({10, 30, 0});  // a little down, turned right
    camera.fieldOfView = 60.f;
    camera.aspect = 2.f;
    camera.nearClipPlane = 0.3f;
  }
};

TEST_F(CameraTest, TheCentreRayIsForwardFromTheNearPlane) {
  const Ray ray = camera.ViewportPointToRay({0.5f, 0.5f, 0.f});
  const Transform& t = eye.transform();
  ExpectNear(ray.direction, t.forward());
  ExpectNear(ray.origin, t.position() + t.forward() * 0.3f);
}

TEST_F(CameraTest, EdgeRaysLieAtTheFieldOfView) {
  const Transform& t = eye.transform();
  const float halfV = 30.f;
  // The field of view is vertical, so the horizontal half angle comes from scaling its tangent by
  // the aspect: tan 30° is 0.577, times 2 is 1.155, which gives about 49.1° and not 60°.
  const float halfH = glm::degrees(std::atan(std::tan(glm::radians(halfV)) * camera.aspect));
  struct Case {
    glm::vec3 viewport;
    glm::vec3 side;  // which way the ray leans from forward
    float degrees;
  };
  for (Case c : {Case{{0.5f, 1.f, 0}, t.up(), halfV}, Case{{0.5f, 0.f, 0}, -t.up(), halfV},
                 Case{{1.f, 0.5f, 0}, t.right(), halfH}, Case{{0.f, 0.5f, 0}, -t.right(), halfH}}) {
    const Ray ray = camera.ViewportPointToRay(c.viewport);
    EXPECT_NEAR(math::Angle(ray.direction, t.forward()), c.degrees, 1e-3f);
    // The angle is the same for a lean to either side, so the sign of the dot product tells up
    // from down and right from left.
    EXPECT_GT(glm::dot(ray.direction, c.side), 0.f);
    EXPECT_NEAR(glm::length(ray.direction), 1.f, 1e-5f);
  }
  // A corner leans both ways at once: tan of each lean matches its edge.
  const glm::vec3 corner = glm::inverse(t.rotation()) * camera.ViewportPointToRay({1, 1, 0}).direction;
  // In the camera's own space forward is +z, so dividing by z gives the tangents of the two leans,
  // here 0.577 and 1.155.
  EXPECT_NEAR(corner.y / corner.z, std::tan(glm::radians(halfV)), 1e-4f);
  EXPECT_NEAR(corner.x / corner.z, std::tan(glm::radians(halfH)), 1e-4f);
}

TEST_F(CameraTest, WorldToViewportInvertsTheRays) {
  for (glm::vec3 v : {glm::vec3(0.5f, 0.5f, 4.f), glm::vec3(0.1f, 0.9f, 12.f), glm::vec3(1.f, 0.f, 0.5f)}) {
    const glm::vec3 p = camera.ViewportToWorldPoint(v);
    ExpectNear(camera.WorldToViewportPoint(p), v);
    const Ray ray = camera.ViewportPointToRay(v);
    EXPECT_NEAR(math::Angle(ray.direction, p - eye.transform().position()), 0.f, 1e-2f);
  }
  // A point behind the camera comes back with a negative z, which lets a caller tell it from one
  // in front.
  const glm::vec3 behind = eye.transform().position() - eye.transform().forward() * 5.f;
  EXPECT_NEAR(camera.WorldToViewportPoint(behind).z, -5.f, 1e-4f);
}

TEST_F(CameraTest, TheOpenGlMatricesAgreeWithTheViewport) {
  const glm::mat4 pv = camera.ProjectionMatrix() * camera.ViewMatrix();
  for (glm::vec3 v : {glm::vec3(0.5f, 0.5f, 4.f), glm::vec3(0.2f, 0.7f, 9.f), glm::vec3(0.95f, 0.05f, 1.f)}) {
    const glm::vec4 clip = pv * glm::vec4(camera.ViewportToWorldPoint(v), 1.f);
    // The divisions below need a positive w. They give coordinates from -1 to 1, and (n + 1) / 2
    // maps those to the viewport: -0.6 becomes 0.2.
    ASSERT_GT(clip.w, 0.f);
    EXPECT_NEAR((clip.x / clip.w + 1.f) * 0.5f, v.x, 1e-4f);
    EXPECT_NEAR((clip.y / clip.w + 1.f) * 0.5f, v.y, 1e-4f);
    EXPECT_GT(clip.z / clip.w, -1.f);
    EXPECT_LT(clip.z / clip.w, 1.f);
  }
}

TEST(Camera, TheMainCameraIsTheActiveOneOfHighestDepth) {
  World world;
  EXPECT_EQ(Camera::Main(world), nullptr);
  auto& a = world.CreateObject("A").AddComponent<Camera>();
  auto& b = world.CreateObject("B").AddComponent<Camera>();
  auto& c = world.CreateObject("C").AddComponent<Camera>();
  b.depth = 1.f;
  c.depth = 2.f;
  // C has the highest depth but sits on an inactive object, so B at 1 wins until its component is
  // disabled and A is left.
  c.gameObject().SetActive(false);
  EXPECT_EQ(Camera::Main(world), &b);
  b.SetEnabled(false);
  EXPECT_EQ(Camera::Main(world), &a);
}

}  // namespace
}  // namespace bl::test
