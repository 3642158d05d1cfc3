/*
 * Checks that a renderer counts as drawn only while it is enabled and its object and the object's
 * parent are active, and that the mesh and skinned kinds can be told apart by type.
 */
#include <gtest/gtest.h>

#include "platform/render/MeshRenderer.h"
#include "platform/render/SkinnedMeshRenderer.h"

namespace bl::test {
namespace {

TEST(Renderers, AreDrawnWhileEnabledOnAnObjectActiveInTheHierarchy) {
  World world;
  SceneObject& arms = world.CreateObject("Arms");
  SceneObject& gun = world.CreateObject("Gun", &arms);
  auto& mesh = gun.AddComponent<MeshRenderer>();
  auto& skin = arms.AddComponent<SkinnedMeshRenderer>();
  EXPECT_TRUE(mesh.IsDrawn());
  EXPECT_TRUE(skin.IsDrawn());

  arms.SetActive(false);  // hides the child too
  EXPECT_FALSE(mesh.IsDrawn());
  EXPECT_FALSE(skin.IsDrawn());
  arms.SetActive(true);
  mesh.SetEnabled(false);
  EXPECT_FALSE(mesh.IsDrawn());
  EXPECT_TRUE(skin.IsDrawn());
}

TEST(Renderers, TheTwoKindsAreToldApart) {
  // The third-person weapon takes the mesh renderer, or the skinned one when there is none.
  World world;
  SceneObject& o = world.CreateObject("Body");
  o.AddComponent<SkinnedMeshRenderer>();
  // Looking up one kind must not return the other, or the fallback to the skinned renderer would
  // never be reached.
  EXPECT_EQ(o.GetComponent<MeshRenderer>(), nullptr);
  EXPECT_NE(o.GetComponent<SkinnedMeshRenderer>(), nullptr);
  // The shared base serves for type queries but cannot be created itself, unlike the concrete kind
  // below.
  EXPECT_FALSE(ComponentType::Of<Renderer>().CanCreate());
  EXPECT_TRUE(ComponentType::Of<MeshRenderer>().CanCreate());
}

}  // namespace
}  // namespace bl::test
