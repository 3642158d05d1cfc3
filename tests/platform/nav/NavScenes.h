#pragma once
// Small scenes for the nav tests, as triangle soups: a floor and boxes standing on it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/World.h"
#include "platform/nav/NavMesh.h"

namespace bl::test {

// A box from min to max, axis-aligned.
inline void AddBlock(NavGeometry& g, glm::vec3 min, glm::vec3 max) {
  g.AddBox(glm::mat4(1.f), (min + max) * 0.5f, max - min);
}

// A floor slab whose top is at `top`, spanning [x0, x1] x [z0, z1].
inline void AddFloor(NavGeometry& g, float x0, float x1, float z0, float z1, float top = 0.f) {
  AddBlock(g, {x0, top - 0.2f, z0}, {x1, top, z1});
}

// A 20 m square floor.
inline NavGeometry OpenFloor() {
  NavGeometry g;
  AddFloor(g, -10.f, 10.f, -10.f, 10.f);
  return g;
}

// A wall 2.5 m tall along x at z = 0, 1 m thick, with a gap of `gap` metres starting at
// x = gapStart (no gap when gap is 0).
inline void AddWallAlongX(NavGeometry& g, float x0, float x1, float gapStart = 0.f, float gap = 0.f) {
  if (gap <= 0.f) {
    AddBlock(g, {x0, 0.f, -0.5f}, {x1, 2.5f, 0.5f});
    return;
  }
  AddBlock(g, {x0, 0.f, -0.5f}, {gapStart, 2.5f, 0.5f});
  AddBlock(g, {gapStart + gap, 0.f, -0.5f}, {x1, 2.5f, 0.5f});
}

inline void Bake(NavMesh& nav, const NavGeometry& g, const NavBakeSettings& settings = {}) {
  const NavBakeResult result = nav.Bake(g, settings);
  ASSERT_TRUE(result.ok) << result.error;
}

}  // namespace bl::test
