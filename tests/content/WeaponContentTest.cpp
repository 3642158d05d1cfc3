// The shipped weapon templates as a client builds them: the catalogue's guns, the breaching
// shotgun, the grenades and the syringe, their sounds and their animation controllers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/ClientWorld.h"
#include "core/StartUpInventory.h"
#include "platform/anim/AnimationLibrary.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/engine/TemplateLibrary.h"
#include "player/Gun.h"
#include "player/Healing.h"
#include "player/MagParenting.h"
#include "player/Throwable.h"
#include "support/LogCapture.h"
#include "support/GameWorld.h"

namespace bl::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Primary guns come first, then the secondary ones. The names serve as template names and as the
// expected item names.
std::vector<std::string> CatalogueGuns() {
  std::vector<std::string> names(StartUpInventory::kPrimaryGuns.begin(), StartUpInventory::kPrimaryGuns.end());
  names.insert(names.end(), StartUpInventory::kSecondaryGuns.begin(), StartUpInventory::kSecondaryGuns.end());
  return names;
}

// The four extra names have templates but are not in the inventory's gun lists, so the checks on
// catalogue names and tuning leave them out.
std::vector<std::string> AllWeapons() {
  std::vector<std::string> names = CatalogueGuns();
  for (const char* other : {"BreachingShotgun", "FlashGrenade", "GasGrenade", "Syringe"}) names.emplace_back(other);
  return names;
}

// Every clip event of a controller, by method name, with how often it appears.
std::map<std::string, int> Events(const AnimatorController& controller) {
  // The count runs over all layers and states, so an event raised in two reload clips counts as 2.
  // The magazine checks below rely on that.
  std::map<std::string, int> out;
  for (const AnimatorLayer& layer : controller.layers())
    for (const AnimatorState& state : layer.states)
      for (const ClipEvent& e : state.clip.events) ++out[e.method];
  return out;
}

// The step numbers n of the events "<stem>n<Parent>" a controller raises.
std::set<int> Steps(const AnimatorController& controller, const std::string& stem) {
  // For the stem "ReloadPart", "ReloadPart2Parent" has 17 characters: 10 of stem, 6 of suffix and
  // the "2" between them, which gives step 2.
  std::set<int> steps;
  // How often a step is raised is dropped here; the set tells which steps occur.
  for (const auto& [method, count] : Events(controller)) {
    const std::string suffix = "Parent";
    // The stem must stand at the very start, so "QuickReloadPart1Parent" does not count for
    // "ReloadPart". The length test demands at least one character between stem and suffix, so the
    // number is not empty.
    if (method.rfind(stem, 0) != 0 || method.size() <= stem.size() + suffix.size() ||
        method.compare(method.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string number = method.substr(stem.size(), method.size() - stem.size() - suffix.size());
    // std::stoi throws on text without a leading number, so anything but digits is left out first.
    if (number.find_first_not_of("0123456789") == std::string::npos) steps.insert(std::stoi(number));
  }
  return steps;
}

// For 0 this is the empty set, so a weapon without step sounds must raise no step events either.
std::set<int> OneTo(size_t n) {
  std::set<int> s;
  for (size_t i = 1; i <= n; ++i) s.insert(static_cast<int>(i));
  return s;
}

struct Params {
  std::vector<std::pair<std::string, AnimatorParameterType>> list;
};

// Just the listed parameters are looked up, so a controller may have more. A missing one ends this
// helper, and the calling test carries on.
void ExpectParameters(const AnimatorController& c, const Params& expected) {
  SCOPED_TRACE(c.name());
  for (const auto& [name, type] : expected.list) {
    const int i = c.FindParameter(name);
    ASSERT_GE(i, 0) << "no parameter " << name;
    EXPECT_EQ(c.parameters()[static_cast<size_t>(i)].type, type) << name;
  }
}

using T = AnimatorParameterType;
// The reloads are triggers here because a magazine reload plays through once. In kArmsTube the
// same names are bools, since loading shells goes on until the flag is cleared.
const Params kArmsMagazine{{{"reload", T::Trigger},
                            {"emptyReload", T::Trigger},
                            {"equip", T::Bool},
                            {"shoot", T::Bool},
                            {"stopReload", T::Bool}}};
const Params kGunMagazine{{{"reload", T::Trigger}, {"shoot", T::Bool}}};
// `reloadEnd` is the request to close the weapon after the last shell; the loading flag has to be
// cleared along with it.
const Params kArmsTube{{{"reload", T::Bool},
                        {"emptyReload", T::Bool},
                        {"shoot", T::Bool},
                        {"stopReload", T::Bool},
                        {"equip", T::Bool},
                        {"reloadEnd", T::Trigger}}};
// There is no reload parameter: the arms play the tube's reload and raise its events.
const Params kGunTube{{{"shoot", T::Bool}}};
const Params kArmsGrenade{{{"equip", T::Bool}, {"ready", T::Trigger}, {"throw", T::Bool}}};
const Params kArmsSyringe{{{"equip", T::Bool}, {"use", T::Bool}}};

// A new world is made for each test. Built weapons stay in it until the test ends, so they can be
// found again by name.
struct Weapons : ::testing::Test {
  std::unique_ptr<World> world;
  std::map<std::string, SceneObject*> built;

  void SetUp() override {
    world = MakeGameWorld();
    ASSERT_TRUE(world);
  }
  // A function that returns a value cannot use ASSERT, so a missing template is reported and gives
  // null, which the callers check.
  SceneObject* Build(const std::string& name) {
    auto* library = world->GetService<TemplateLibrary>();
    EXPECT_TRUE(library && library->Has(name)) << "no template " << name;
    if (!library || !library->Has(name)) return nullptr;
    // The guard lives until the function returns and so spans the whole creation.
    World::AwakeGuard guard(*world);
    return library->Create(name);
  }
  // The object must have a Gun: the result is a reference, and a missing one is reported just
  // before it is formed.
  static Gun& GunOf(SceneObject& o) {
    Gun* gun = o.GetComponent<Gun>();
    EXPECT_NE(gun, nullptr) << o.path();
    return *gun;
  }
  // Null stands for a missing animator as well as for an animator without a controller.
  static const AnimatorController* Controller(const Ref<Animator>& animator) {
    return animator ? animator->runtimeController() : nullptr;
  }
  // Looks in the first layer alone. An unknown state is reported and gives 0, so a wait built on
  // it runs no frames.
  static float ClipLength(Animator& animator, std::string_view state) {
    const AnimatorLayer& layer = animator.runtimeController()->layers()[0];
    const int i = layer.FindState(state);
    EXPECT_GE(i, 0) << state;
    return i < 0 ? 0.f : static_cast<float>(layer.states[static_cast<size_t>(i)].clip.length);
  }
  // Turns seconds into frames of 1/60 s: 0.8 gives 48 and 2.2 gives 132. Adding 0.5 before the
  // cast rounds to the nearest frame, so a product that falls just short of a whole number does
  // not lose one.
  void Seconds(float s) {
    for (int frames = static_cast<int>(s * 60.f + 0.5f); frames > 0; --frames) world->Step();
  }
};

TEST_F(Weapons, EveryTemplateBuildsWithoutAWordAsItsCatalogueEntry) {
  LogCapture log;
  for (const std::string& name : AllWeapons()) {
    SCOPED_TRACE(name);
    SceneObject* root = Build(name);
    ASSERT_NE(root, nullptr);
    // The root must carry the template's name, because the lookups after the loop find the weapons
    // by it.
    EXPECT_EQ(root->name(), name);
    Gun& gun = GunOf(*root);
    EXPECT_EQ(gun.Problem(), "");
    EXPECT_FALSE(gun.tpsGun);  // the player's template sets these
    EXPECT_FALSE(gun.tpsGunRenderer);
    ASSERT_TRUE(gun.unEquipPivot && gun.weaponPivot && gun.armsAnim);
    // Compares addresses: the gun must refer to the world's own inventory, not to another copy.
    EXPECT_EQ(gun.startUpInventory.get(), StartUpInventory::instance(*world));
    for (const auto& r : gun.playerFpsMeshesToDisable) EXPECT_TRUE(r);
    EXPECT_FALSE(gun.playerFpsMeshesToDisable.empty());
    ASSERT_EQ(gun.playerFpsSkinnedMeshesToDisable.size(), 1u);
    ASSERT_TRUE(gun.playerFpsSkinnedMeshesToDisable[0]);
    // The one skinned mesh in the list has to be the arms, on the same object as their animator.
    EXPECT_EQ(&gun.playerFpsSkinnedMeshesToDisable[0]->gameObject(), &gun.armsAnim->gameObject());
  }
  // The expected count is read from the inventory instead of being written out, so retuning it
  // does not break this test.
  const int32_t flashes = StartUpInventory::instance(*world)->noOfFlah;
  EXPECT_EQ(GunOf(*world->Find("FlashGrenade")).gunName, "FLASH");
  EXPECT_EQ(GunOf(*world->Find("FlashGrenade")).grenadeCount, flashes);
  EXPECT_EQ(GunOf(*world->Find("GasGrenade")).gunName, "GAS");
  EXPECT_EQ(GunOf(*world->Find("FlashGrenade")).weaponType, WeaponType::grenade);
  EXPECT_EQ(GunOf(*world->Find("Syringe")).weaponType, WeaponType::healing);
  EXPECT_NE(world->Find("FlashGrenade")->GetComponent<Throwable>(), nullptr);
  auto* healing = world->Find("Syringe")->GetComponent<Healing>();
  ASSERT_NE(healing, nullptr);
  EXPECT_GT(healing->healthvalue, 0);
  const Gun& breaching = GunOf(*world->Find("BreachingShotgun"));
  // `nothing` exempts this gun from the silenced-shot check in the sound test. As a tube weapon it
  // is also held to the tube's parameters and events in the controller test.
  EXPECT_TRUE(breaching.breachingShotgun && breaching.nothing && breaching.isShotgun && breaching.hasPump);
  EXPECT_FALSE(breaching.IsMagazineWeapon());
  // The capture started before the first build, so one warning from any of the templates fails the
  // test.
  EXPECT_THAT(log.Warnings(), IsEmpty());
}

TEST_F(Weapons, CatalogueGunsAreNamedAndTunedSanely) {
  for (const std::string& name : CatalogueGuns()) {
    SCOPED_TRACE(name);
    SceneObject* root = Build(name);
    ASSERT_NE(root, nullptr);
    const Gun& gun = GunOf(*root);
    ASSERT_TRUE(gun.weapon);
    EXPECT_EQ(&gun.weapon->gameObject(), root);  // the record's object name is the catalogue name too
    EXPECT_EQ(gun.weapon->itemName, name);
    EXPECT_EQ(gun.weapon->itemType, ItemType::Weapon);
    EXPECT_EQ(gun.CatalogueName(), name);
    EXPECT_EQ(gun.gunName, name);
    EXPECT_EQ(gun.weaponType, WeaponType::gun);
    // A negative index means that the name is not among the primary guns. As the names come from
    // the two lists, the gun must then be a secondary one, and a pistol.
    const bool primary = StartUpInventory::PrimaryGunIndex(name) >= 0;
    EXPECT_EQ(gun.isPrimary, primary);
    EXPECT_EQ(gun.isSecondary, !primary);
    EXPECT_EQ(gun.isPistol, !primary);
    EXPECT_FALSE(gun.nothing);

    EXPECT_GT(gun.weaponRangeMin, 0.f);
    // Strictly less, so the two ranges must leave a span between them; equal values fail. The same
    // goes for the damage limits below.
    EXPECT_LT(gun.weaponRangeMin, gun.weaponRangeMax);
    EXPECT_LE(gun.weaponRangeMax, gun.weaponRange);
    EXPECT_GT(gun.minDamage, 0.f);
    EXPECT_LT(gun.minDamage, gun.maxDamage);
    EXPECT_GT(gun.magazineSize, 0);
    EXPECT_GT(gun.bulletsPerShot, 0);
    EXPECT_GT(gun.timeBetweenNextShot, 0.f);
    // Bounds for automatic fire. Taken as seconds, 0.06 between shots is 1000 rounds a minute and
    // 0.15 is 400.
    if (gun.allowdToShoot) {
      EXPECT_TRUE(gun.IsMagazineWeapon()) << "a tube weapon cannot fire automatically";
      EXPECT_GE(gun.timeBetweenNextShot, 0.06f);
      EXPECT_LE(gun.timeBetweenNextShot, 0.15f);
    }
    // Three rounds 0.05 apart, for example, take up 0.15, so the time to the next shot has to be
    // longer than that; an equal time fails.
    if (gun.burstMode || gun.shotgunMode) {
      EXPECT_LT(gun.timeBetweenShots * static_cast<float>(gun.bulletsPerShot), gun.timeBetweenNextShot)
          << "the next trigger pull comes before the last round of the burst";
    }
    // Without spread the pellets of one shot would all fly along the same line.
    if (gun.shotgunMode) {
      EXPECT_GT(gun.spread, 0.f);
    }
    EXPECT_GT(gun.shootAudioSpread, 0.f);
    EXPECT_FLOAT_EQ(gun.gunFov, 60.f);
    for (float d : {gun.aimAnimDuration, gun.aimBackAnimDuration, gun.equipDuration, gun.unEquipDuration,
                    gun.shootDuration, gun.reloadDuration})
      EXPECT_GT(d, 0.f);

    // One aim pose per sight; Sight0 is the iron sight, and only the chosen one is shown.
    ASSERT_FALSE(gun.sights.empty());
    // The offsets run parallel to the sights, one entry for each index, so a sight added to a
    // template needs a position and a rotation at the same place.
    EXPECT_EQ(gun.aimPositionOffsets.size(), gun.sights.size());
    EXPECT_EQ(gun.aimRotationOffsets.size(), gun.sights.size());
    EXPECT_EQ(gun.sights[0]->name(), "Sight0");
    EXPECT_EQ(gun.defaultSights.get(), gun.sights[0].get());
    // Exactly the sight at aimIndex may be active. An index outside the list would ask for all of
    // them to be hidden.
    for (size_t i = 0; i < gun.sights.size(); ++i)
      EXPECT_EQ(gun.sights[i]->activeSelf(), static_cast<int32_t>(i) == gun.aimIndex) << gun.sights[i]->path();
    // The inventory's constants fix how many sights a gun has, so a sight added to one template
    // means changing the constant and the other guns of that class.
    EXPECT_EQ(static_cast<int32_t>(gun.sights.size()),
              primary ? StartUpInventory::kPrimarySights : StartUpInventory::kSecondarySights);
    ASSERT_TRUE(gun.muzzleFlash && gun.flashLight && gun.silencer && gun.spotLight && gun.shellEjection);
    EXPECT_FALSE(gun.muzzleFlash->activeSelf());
    // The light hangs below the flashlight object, so hiding the flashlight puts the light out
    // with it.
    EXPECT_TRUE(gun.spotLight->gameObject().transform().IsChildOf(gun.flashLight->transform()));
    // Checked both ways: the AK47 must have a rail and the other catalogue guns must not. The next
    // line ties slides to pistols in the same manner.
    EXPECT_EQ(static_cast<bool>(gun.rail), name == "AK47");
    EXPECT_EQ(static_cast<bool>(gun.slide), gun.isPistol);
    EXPECT_TRUE(gun.gunAnim);
  }
}

TEST_F(Weapons, EverySoundAWeaponNamesIsAClip) {
  const AudioLibrary* clips = world->GetService<AudioLibrary>();
  ASSERT_NE(clips, nullptr);
  for (const std::string& name : AllWeapons()) {
    SCOPED_TRACE(name);
    SceneObject* root = Build(name);
    ASSERT_NE(root, nullptr);
    const Gun& gun = GunOf(*root);
    std::vector<std::string> named = {gun.gunAudioClip, gun.silencedGunAudioClip, gun.aimAudioClip, gun.equipClip,
                                      gun.unEquipClip};
    for (const auto* list : {&gun.reloadClips, &gun.emptyReloadClips, &gun.casingClips})
      named.insert(named.end(), list->begin(), list->end());
    for (const std::string& clip : named) {
      // An empty name means no sound and is allowed here. The clips a weapon cannot do without are
      // required after the loop.
      if (!clip.empty()) {
        EXPECT_NE(clips->Find(clip), nullptr) << clip;
      }
    }
    EXPECT_FALSE(gun.equipClip.empty());
    // Grenades and the syringe stop here: they have neither a shot nor casings to check.
    if (gun.weaponType != WeaponType::gun) continue;
    EXPECT_FALSE(gun.gunAudioClip.empty());
    EXPECT_EQ(gun.casingClips.size(), 3u);
    // A silencer changes the sound, so a gun that takes one has a silenced shot of its own.
    if (!gun.nothing) {
      EXPECT_NE(gun.silencedGunAudioClip, gun.gunAudioClip);
    }
  }
}

TEST_F(Weapons, EachControllerHasTheParametersAndEventsItsWeaponNeeds) {
  for (const std::string& name : AllWeapons()) {
    SCOPED_TRACE(name);
    SceneObject* root = Build(name);
    ASSERT_NE(root, nullptr);
    const Gun& gun = GunOf(*root);
    const AnimatorController* armsController = Controller(gun.armsAnim);
    ASSERT_NE(armsController, nullptr);
    const AnimatorController& arms = *armsController;
    if (gun.weaponType != WeaponType::gun) {
      ExpectParameters(arms, gun.weaponType == WeaponType::grenade ? kArmsGrenade : kArmsSyringe);
      // Items held in the hand are animated by the arms alone, so an animator on the weapon itself
      // would be a mistake in the template.
      EXPECT_FALSE(gun.gunAnim);
      continue;
    }
    const AnimatorController* ownController = Controller(gun.gunAnim);
    ASSERT_NE(ownController, nullptr);
    const AnimatorController& own = *ownController;
    // Each reload-step sound is announced by one event of the arms, and each event has a sound.
    EXPECT_EQ(Steps(arms, "QuickReloadPart"), OneTo(gun.reloadClips.size()));
    // The sets must be equal, so the steps run from 1 without a gap. Three clips need parts 1, 2
    // and 3; parts 1 and 3 with two clips fail.
    EXPECT_EQ(Steps(arms, "ReloadPart"), OneTo(gun.emptyReloadClips.size()));
    // The map is const and at() throws on a missing name, so the lookups below ask count() first
    // and read an absent event as 0.
    const std::map<std::string, int> armsEvents = Events(arms);
    if (gun.IsMagazineWeapon()) {
      ExpectParameters(arms, kArmsMagazine);
      ExpectParameters(own, kGunMagazine);
      // The matcher takes name and count together, so an event raised from two states of the
      // weapon's controller fails as surely as a missing one.
      EXPECT_THAT(Events(own), Contains(std::pair<const std::string, int>("ReloadDropParent", 1)));
      EXPECT_THAT(Events(own), Contains(std::pair<const std::string, int>("ReloadFalseParent", 1)));
      // Both reloads take the magazine into the hand and back.
      EXPECT_EQ(armsEvents.count("ParentLeftHand") ? armsEvents.at("ParentLeftHand") : 0, 2);
      EXPECT_EQ(armsEvents.count("ParentRighthand") ? armsEvents.at("ParentRighthand") : 0, 2);
      auto* parenting = gun.armsAnim->gameObject().GetComponent<MagParenting>();
      ASSERT_NE(parenting, nullptr);
      ASSERT_TRUE(parenting->leftHand && parenting->gun && parenting->mag);
      // At rest the magazine hangs on the weapon's animated model, the same object that the hand
      // gives it back to after a reload.
      EXPECT_EQ(parenting->mag->parent(), parenting->gun.get());
      EXPECT_EQ(parenting->gun.get(), &gun.gunAnim->gameObject());
    } else {
      ExpectParameters(arms, kArmsTube);
      ExpectParameters(own, kGunTube);
      // On a map count() is 0 or 1, so this asks whether the event occurs at all, not how many
      // times.
      for (const char* e : {"ShotGunReloadEndParent", "ShotgunReloadEndFalseParent", "StartReloadEndParent"})
        EXPECT_EQ(armsEvents.count(e), 1u) << e;
      EXPECT_TRUE(Events(own).empty()) << "the arms raise the tube's events, not the weapon";
    }
  }
}

TEST_F(Weapons, ASwapReloadHandsTheMagazineToTheHandAndBack) {
  SceneObject* root = Build("AK47");
  ASSERT_NE(root, nullptr);
  Gun& gun = GunOf(*root);
  auto* parenting = gun.armsAnim->gameObject().GetComponent<MagParenting>();
  ASSERT_NE(parenting, nullptr);
  LogCapture log;
  // One frame runs before the trigger is set, so the weapon has started by then.
  world->Step();
  gun.armsAnim->SetTrigger("reload");
  // The waits sample one reload after 48, 96 and 156 frames: magazine in the hand, magazine back
  // on the gun, arms idle. Retiming the clip moves these points, and the waits must follow.
  Seconds(0.8f);
  EXPECT_EQ(gun.armsAnim->GetCurrentState(0).name, "reload");
  EXPECT_EQ(parenting->mag->parent(), parenting->leftHand.get());
  Seconds(0.8f);
  EXPECT_EQ(parenting->mag->parent(), parenting->gun.get());
  Seconds(1.0f);
  EXPECT_EQ(gun.armsAnim->GetCurrentState(0).name, "idle");
  // The step sounds reach the relay, which has no player to forward them to here.
  EXPECT_THAT(log.Warnings(), Contains(HasSubstr("ReloadFalseScript on \"AK47/UnEquipPivot/WeaponPivot/Arms\" has no player")));

  // The drop reload: the weapon's own clip drops the magazine and ends the reload.
  gun.gunAnim->SetBool("reload", true);
  Seconds(2.2f);
  // The path ends in Model where the earlier warning had Arms, which shows that this event came
  // from the weapon's own animator.
  EXPECT_THAT(log.Warnings(), Contains(HasSubstr("ReloadFalseScript on \"AK47/UnEquipPivot/WeaponPivot/Model\" has no player")));
  EXPECT_EQ(gun.gunAnim->GetCurrentState(0).name, "idle");
}

// Stands in for the player's relay on the arms: counts the events it is sent.
class EventCounter : public Component {
  BL_COMPONENT(EventCounter, Component)
 public:
  // The names must match the clips' events letter for letter. Note the capital G in
  // "ShotGunReloadEndParent" and the small one in "ShotgunReloadEndFalseParent".
  static void DeclareMethods(MethodRegistrar<EventCounter>& m) {
    m.AnimationEvent("ShotGunReloadEndParent", &EventCounter::ShellIn);
    m.AnimationEvent("ShotgunReloadEndFalseParent", &EventCounter::Closed);
    m.AnimationEvent("StartReloadEndParent", &EventCounter::Pumped);
    // The first step's sound belongs to the loading loop, so it is expected once for each shell.
    m.AnimationEvent("QuickReloadPart1Parent", &EventCounter::ShellSound);
  }
  void ShellIn() { ++shells; }
  void Closed() { ++closed; }
  void Pumped() { ++pumps; }
  void ShellSound() { ++sounds; }
  int shells = 0, closed = 0, pumps = 0, sounds = 0;
};

TEST_F(Weapons, TheTubeLoadsAShellPerLoopClosesOnRequestAndPumps) {
  SceneObject* root = Build("FBS");
  ASSERT_NE(root, nullptr);
  Animator& arms = *GunOf(*root).armsAnim;
  // The counter sits on the arms' own object, where their animator delivers its clip events.
  auto& counter = arms.gameObject().AddComponent<EventCounter>();
  world->Step();
  // As long as this flag stays set the "load" state repeats, one shell to a pass.
  arms.SetBool("emptyReload", true);
  // The wait comes from the clip's length, so retiming the clip does not break the count: three
  // passes must give three shells and three sounds.
  Seconds(ClipLength(arms, "load") * 3.f);
  EXPECT_EQ(arms.GetCurrentState(0).name, "load");
  EXPECT_EQ(counter.shells, 3);
  EXPECT_EQ(counter.sounds, 3);
  // The flag is cleared before the close is requested. Left set, it would still be asking for more
  // shells.
  arms.SetBool("emptyReload", false);
  arms.SetTrigger("reloadEnd");
  // Six frames: the close has to begin promptly, not after another shell.
  Seconds(0.1f);
  EXPECT_EQ(arms.GetCurrentState(0).name, "close");
  Seconds(0.6f);
  EXPECT_EQ(counter.closed, 1);
  EXPECT_EQ(arms.GetCurrentState(0).name, "idle");
  // Still three: closing must not slip in a further shell.
  EXPECT_EQ(counter.shells, 3);

  arms.SetBool("shoot", true);
  Seconds(0.6f);
  // After 36 frames with `shoot` held the pump has happened once. The state stays in "pump"
  // without repeating the event.
  EXPECT_EQ(counter.pumps, 1);
  EXPECT_EQ(arms.GetCurrentState(0).name, "pump");
  // Releasing the flag is what lets the arms go back to idle, and they must get there within six
  // frames.
  arms.SetBool("shoot", false);
  Seconds(0.1f);
  EXPECT_EQ(arms.GetCurrentState(0).name, "idle");
}

}  // namespace
}  // namespace bl::test
