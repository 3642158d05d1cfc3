/*
 * Loads a hostile gun's settings, corrects those that may not be negative when the component
 * starts, and works out the damage for a distance. The damage reads the range and damage fields as
 * loaded, since the correction covers only scatter, magazine and shot interval.
 */
#include "ai/AIGun.h"

#include <algorithm>

#include "core/DamageFalloff.h"
#include "platform/engine/Log.h"

namespace bl {

void AIGun::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("maxDamage", maxDamage);
  v("minDamage", minDamage);
  v("distanceCurve", distanceCurve);
  v("weaponRangeMax", weaponRangeMax);
  v("weaponRangeMin", weaponRangeMin);
  v("weaponRange", weaponRange);
  v("magazineSize", magazineSize);
  v("noOfmags", noOfmags);
  v("timeBetweenNextShot", timeBetweenNextShot);
  v("noOfBullets", noOfBullets);
  v("spreadX", spreadX);
  v("spreadY", spreadY);
  v("gunAudioClip", gunAudioClip);
  v("gunShotVolume", gunShotVolume);
  v("isShotgun", isShotgun);
  v("bulletPoint", bulletPoint);
  v("muzzleFlash", muzzleFlash);
}

void AIGun::Start() {
  // A negative scatter, magazine or interval would turn the shot inside out or fire every frame.
  if (spreadX < 0.f || spreadY < 0.f || magazineSize < 0 || timeBetweenNextShot < 0.f) {
    // The warning comes before the correction so that it shows the values the level really holds;
    // a spreadX of -0.2 is logged as such and then becomes 0.
    log::Warn("AIGun on \"{}\": spreadX ({}), spreadY ({}), magazineSize ({}) and timeBetweenNextShot ({}) must be "
              "0 or more; the negative ones are held at 0.",
              gameObject().path(), spreadX, spreadY, magazineSize, timeBetweenNextShot);
    spreadX = std::max(spreadX, 0.f);
    spreadY = std::max(spreadY, 0.f);
    magazineSize = std::max(magazineSize, 0);
    timeBetweenNextShot = std::max(timeBetweenNextShot, 0.f);
  }
}

float AIGun::DamageAt(float distance) const {
  // The limit itself still counts: with weaponRangeMax at 30, a shotgun uses the fall-off at 30
  // and does nothing at 30.1.
  if (isShotgun && distance > weaponRangeMax) return 0.f;
  return DamageFalloff(distance, minDamage, maxDamage, weaponRangeMin, weaponRangeMax, distanceCurve);
}

}  // namespace bl
