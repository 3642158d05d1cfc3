#pragma once
// A gun record on each of an advanced hostile's gun objects: all level data. The hostile reads
// the first of its guns; the bullet count is each client's own.
#include <cstdint>
#include <string>

#include "platform/engine/Curve.h"
#include "platform/engine/World.h"

namespace bl {

class AIGun : public Component {
  BL_COMPONENT(AIGun, Component)
 public:
  void Visit(FieldVisitor& v) override;

  // The damage at `distance` from the gun's bullet point: the shared fall-off, and nothing
  // beyond weaponRangeMax for a shotgun.
  float DamageAt(float distance) const;

  float maxDamage = 30.f, minDamage = 10.f;
  Curve distanceCurve;
  float weaponRangeMax = 30.f, weaponRangeMin = 5.f;
  float weaponRange = 20.f;
  int32_t magazineSize = 30;
  int32_t noOfmags = 3;
  float timeBetweenNextShot = 0.1f;
  int32_t noOfBullets = 30;
  float spreadX = 0.f, spreadY = 0.f;
  std::string gunAudioClip;
  float gunShotVolume = 1.f;
  bool isShotgun = false;
  Ref<SceneObject> bulletPoint;
  Ref<SceneObject> muzzleFlash;

 protected:
  void Start() override;
};

}  // namespace bl
