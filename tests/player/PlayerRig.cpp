/*
 * Builds a small offline world around one character, so that a test can press keys, step frames
 * and read the outcome without a real level. The constructor sets up the services and an offline
 * room, creates the floor, loadout, game manager, object pool and character inside one AwakeGuard
 * scope, and then steps ten frames. BuildCharacter wires both the local character and the copies
 * of other members, and returns a Character of plain pointers to objects that live in the rig's
 * world. From then on the helpers feed the shared Input and advance the world frame by frame, so
 * what a test sees depends on the frames stepped.
 */
#include "player/PlayerRig.h"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/anim/AnimatorController.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/BoxCollider.h"
#include "player/Healing.h"
#include "player/Throwable.h"
#include "player/Weapon.h"

namespace bl::test {
namespace {

// The arms controllers as far as the character drives them: the parameters, and one state
// without transitions, so a trigger stays set for the test to read.
std::shared_ptr<const AnimatorController> ArmsController(bool tube) {
  // Parsed once, on first use, and shared as const by all rigs of the test program. Here reload
  // and emptyReload are triggers.
  static const auto magazine = [] {
    std::string error;
    auto c = AnimatorController::Parse(R"({"parameters": [
        {"name": "reload", "type": "trigger"}, {"name": "emptyReload", "type": "trigger"},
        {"name": "equip", "type": "bool"}, {"name": "shoot", "type": "bool"}, {"name": "stopReload", "type": "bool"}],
      "layers": [{"name": "Base", "defaultState": "idle",
        "states": [{"name": "idle", "clip": {"name": "Idle", "length": 1.0, "loop": true}}]}]})",
                                       "RigArmsMagazine.json", error);
    EXPECT_TRUE(c) << error;
    return c;
  }();
  // For the shell loop reload and emptyReload are bools, which stay set from shell to shell, and
  // reloadEnd is the trigger that closes the loop. Tests must read each with the matching GetBool
  // or GetTrigger.
  static const auto shells = [] {
    std::string error;
    auto c = AnimatorController::Parse(R"({"parameters": [
        {"name": "reload", "type": "bool"}, {"name": "emptyReload", "type": "bool"}, {"name": "reloadEnd", "type": "trigger"},
        {"name": "equip", "type": "bool"}, {"name": "shoot", "type": "bool"}, {"name": "stopReload", "type": "bool"}],
      "layers": [{"name": "Base", "defaultState": "idle",
        "states": [{"name": "idle", "clip": {"name": "Idle", "length": 1.0, "loop": true}}]}]})",
                                       "RigArmsTube.json", error);
    EXPECT_TRUE(c) << error;
    return c;
  }();
  return tube ? shells : magazine;
}

// The names must match those BuildCharacter sets: a gun's clip is its gunName + "Shot", as in
// AK47Shot, and WoodHit and ConcreteHit are the player's impact sounds.
constexpr const char* kClips = R"({"clips": [
    {"name": "AK47Shot", "length": 0.3}, {"name": "M1911Shot", "length": 0.3},
    {"name": "BreachingShotgunShot", "length": 0.4}, {"name": "WoodHit", "length": 0.2}, {"name": "ConcreteHit", "length": 0.2}]})";

// The position is relative to the parent, so pivots created without one coincide with their
// parent's origin.
SceneObject& Child(World& w, SceneObject& parent, std::string name, glm::vec3 localPosition = glm::vec3(0.f)) {
  SceneObject& o = w.CreateObject(std::move(name), &parent);
  o.transform().SetLocalPosition(localPosition);
  return o;
}

template <class T>
T& Widget(World& w, SceneObject& parent, std::string name, bool shown = true) {
  SceneObject& o = Child(w, parent, std::move(name));
  // Done before AddComponent, so the component of a hidden widget is added to an object that is
  // already inactive.
  o.SetActive(shown);
  return o.AddComponent<T>();
}

}  // namespace

// C++ initializes members in the order the class declares them, not in the order of this list, so
// the rule about Input holds only while the declarations keep it too.
PlayerRig::PlayerRig(RigOptions options, const std::function<void(PlayerRig&)>& configure)
    // Input takes its picture in the first network hook, so it comes before the service.
    : input(world.AddService<Input>(world)),
      service(world.AddService<net::NetworkService>(world)),
      physics(PhysicsWorld::Of(world)),
      templates(world.AddService<TemplateLibrary>(world)),
      clips(world.AddService<AudioLibrary>()),
      options_(options) {
  world.AddService<SettingsService>(store);
  // Offline mode is set before the room is created, so the room needs no server. The character
  // built below takes its owner from this service's local actor.
  service.SetOfflineMode(true);
  service.CreateRoom("OfflineRoom", {});
  std::string error;
  // EXPECT, because GoogleTest's ASSERT macros cannot be used in a constructor.
  EXPECT_TRUE(clips.Parse(kClips, "rig-clips.json", error)) << error;
  // The name is the one that the pools below refer to. A bare object is enough, as it only has to
  // exist.
  templates.Add("ImpactMark", [](World& w) -> SceneObject& { return w.CreateObject("ImpactMark"); });
  {
    World::AwakeGuard guard(world);
    SceneObject& floor = world.CreateObject("Floor");
    // The same layer as the player's groundMask in BuildCharacter; on another one the floor would
    // not count as ground for that mask.
    floor.SetLayer(kGroundLayer);
    // The box is 1 thick, so a centre at -0.5 puts its top at y = 0, the height that the spawn
    // position relies on.
    floor.transform().SetPosition({0.f, -0.5f, 0.f});
    floor.AddComponent<BoxCollider>().size = {400.f, 1.f, 400.f};

    loadout = &world.CreateObject("StartUpInventory").AddComponent<StartUpInventory>();
    // These names must equal the itemName that BuildCharacter gives the weapons' records.
    loadout->primaryItem = "AK47";
    loadout->secondaryItem = "M1911";
    loadout->heavyArmor = options.heavyArmor;
    loadout->noOfPMags = options.primaryMags;
    loadout->noOfSMags = options.secondaryMags;
    loadout->noOfFlah = options.flashGrenades;

    SceneObject& gm = world.CreateObject("GameManager");
    // View 1 belongs to the manager; characters draw theirs from nextView_, so that no two share a
    // number.
    gm.AddComponent<net::NetworkView>().SetViewId(1);
    manager = &gm.AddComponent<GameManager>();
    manager->noOfEnemies = options.noOfEnemies;
    manager->ratingKey = kRatingKey;

    pooler = &world.CreateObject("ObjectPooler").AddComponent<MyPooler::ObjectPooling>();
    // The four tags share one template, because tests need to tell impacts apart by tag and not by
    // look.
    for (const char* tag : {"WoodImpact", "ConcreteImpact", "MetalImpact", "BloodFlow"})
      pooler->pools.push_back({tag, "ImpactMark", 4, true, 0});

    me = BuildCharacter("Player", service.localActor(), nextView_++, {0.f, 0.1f, 0.f}, kPlayerLayer);
    // Runs once everything is wired but before the first frame, so a test can replace values the
    // character starts with, such as a peekSpeed of 0.7.
    if (configure) configure(*this);
  }
  // The character starts in the first frame and settles on the floor.
  Step(10);
}

// Call it inside an AwakeGuard, as both callers do, because components are added first and given
// their fields and references afterwards. The owner and the layer are what set the local character
// apart from a copy of another member.
Character PlayerRig::BuildCharacter(std::string name, int32_t owner, int32_t viewId, glm::vec3 position, int layer) {
  Character c;
  c.body = &world.CreateObject(std::move(name));
  SceneObject& b = *c.body;
  b.SetTag("Player");
  b.SetLayer(layer);
  b.transform().SetPosition(position);
  auto& view = b.AddComponent<net::NetworkView>();
  view.SetViewId(viewId);
  view.SetOwnerActor(owner);
  c.capsule = &b.AddComponent<CharacterController>();
  c.capsule->height = 1.8f;
  c.capsule->radius = 0.35f;
  // Half the height of 1.8 below a centre at 0.8 puts the capsule's foot 0.1 under the body's
  // origin. Spawned at y = 0.1, the character therefore stands right on the floor's top.
  c.capsule->center = {0.f, 0.8f, 0.f};
  Player& p = b.AddComponent<Player>();
  c.player = &p;
  p.characterController = c.capsule;
  // Every layer but the player's own, so a shot ignores the shooter's body. Remote characters are
  // built on layer 0 and can still be hit.
  p.shootableMask = p.penShootableMask = static_cast<int32_t>(~Layers::MaskOf(kPlayerLayer));
  p.groundMask = static_cast<int32_t>(Layers::MaskOf(kGroundLayer));
  // A straight line from 0 to 1 makes the peek advance evenly with time.
  p.peekCurve = Curve::Linear(0.f, 0.f, 1.f, 1.f);
  p.bloodEffectCurve = Curve::Linear(0.f, 0.f, 1.f, 1.f);
  p.peekDuration = 0.25f;
  p.peekAngle = 15.f;
  p.cameraPeekAngle = 10.f;
  p.peekDistance = 0.4f;
  p.crouchHeight = 1.2f;
  p.crouchCenter = 0.5f;
  p.crouchDuration = 0.2f;
  p.fallDuration = 0.1f;
  p.xClamp = p.xClampNegative = 80.f;
  p.penetrationAmount = 0.1f;
  p.penetrationDistance = 5.f;
  p.penRaySpread = 0.f;
  p.woodImpactSound = "WoodHit";
  p.concreteImpactSound = "ConcreteHit";

  // The first-person rig.
  World& w = world;
  // Two chains part at CameraRoot: one through the peek and fall pivots to the cameras, one
  // through the weapon pivots to the guns. Moving CameraRoot carries view and weapon together,
  // while a pivot further down moves only its own chain.
  SceneObject& viewRoot = Child(w, b, "ViewRoot", {0.f, 1.6f, 0.f});
  SceneObject& cameraRoot = Child(w, viewRoot, "CameraRoot");
  SceneObject& cameraPeek = Child(w, cameraRoot, "CameraPeekPivot");
  SceneObject& fall = Child(w, cameraPeek, "FallPivot");
  SceneObject& holder = Child(w, fall, "CameraHolder");
  c.camera = &Child(w, holder, "MainCamera").AddComponent<Camera>();
  auto& gunCamera = Child(w, holder, "GunCamera").AddComponent<Camera>();
  gunCamera.depth = -1.f;
  // The shake has a pivot of its own, off the main camera's chain, so a shot's own shake
  // never bends the next ray.
  c.shaker = &Child(w, cameraRoot, "ShakePivot").AddComponent<CameraShaker>();
  SceneObject& peek = Child(w, cameraRoot, "PeekPivot");
  SceneObject& bob = Child(w, peek, "BobPivot");
  SceneObject& run = Child(w, bob, "RunPivot");
  SceneObject& upDown = Child(w, run, "WeaponUpDownPivot");
  SceneObject& aim = Child(w, upDown, "AimPivot");
  SceneObject& shoot = Child(w, aim, "ShootPivot");
  SceneObject& recoil = Child(w, shoot, "RecoilPivot");
  p.viewRoot = viewRoot;
  p.cameraRoot = cameraRoot;
  p.cameraPeekPivot = cameraPeek;
  p.fallPivot = fall;
  p.peekPivot = peek;
  p.cameraHolder = holder;
  p.bobPivot = bob;
  p.runPivot = run;
  p.weaponUpDownPivot = upDown;
  p.aimPivot = aim;
  p.shootPivot = shoot;
  p.recoilPivot = recoil;
  p.mainCam = c.camera;
  p.fpCamera = &gunCamera;
  p.cameraShaker = c.shaker;
  auto& gunAudio = Child(w, b, "GunAudio").AddComponent<AudioSource>();
  // Off for all three sources, so that none sounds by itself and adds to the audio log that tests
  // count.
  gunAudio.playOnAwake = false;
  p.gunAudioSource = &gunAudio;
  // Not a child of the body, so it can stay at a point of impact while the character moves on. The
  // body's name keeps the sources of several characters apart.
  auto& impactAudio = w.CreateObject(b.name() + "ImpactAudio").AddComponent<AudioSource>();
  impactAudio.playOnAwake = false;
  p.bulletImpactAudioSource = &impactAudio;
  auto& footsteps = Child(w, b, "FootstepAudio").AddComponent<AudioSource>();
  footsteps.playOnAwake = false;
  p.footStepAudioSource = &footsteps;
  auto& shotVolume = Child(w, b, "ShotVolume").AddComponent<BoxCollider>();
  shotVolume.isTrigger = true;
  p.audioCollider = &shotVolume;
  p.cameraParent = cameraRoot;

  // The weapons.
  auto gun = [&](std::string gunName, WeaponType type) -> Gun& {
    // Holds what the five weapons share; the differences are set after each call. Timings, ranges
    // and damage come from options_, which the constructor must have filled before it builds a
    // character.
    SceneObject& o = Child(w, recoil, gunName);
    Gun& g = o.AddComponent<Gun>();
    g.weaponType = type;
    g.gunName = gunName;
    g.nothing = true;  // no attachments: the tests carry no sights
    g.unEquipPivot = Child(w, o, "Holster");
    g.unEquipPosition = {0.f, -0.3f, 0.f};
    g.equipDuration = options_.equipDuration;
    g.unEquipDuration = options_.equipDuration;
    g.shootDuration = 0.05f;
    g.timeBetweenNextShot = options_.timeBetweenNextShot;
    g.timeBetweenShots = 0.02f;
    g.bulletsPerShot = 1;
    g.hasCasing = false;
    g.weaponRangeMin = options_.weaponRangeMin;
    g.weaponRangeMax = options_.weaponRangeMax;
    g.weaponRange = 200.f;
    g.maxDamage = options_.maxDamage;
    g.minDamage = options_.minDamage;
    g.reloadDuration = options_.reloadDuration;
    g.gunAudioClip = gunName + "Shot";
    g.gunShotVolume = 1.f;
    g.aimPositionOffsets = {{0.f, 0.05f, 0.1f}};
    g.aimRotationOffsets = {{0.f, 0.f, 0.f}};
    g.aimAnimDuration = g.aimBackAnimDuration = 0.1f;
    g.hasAim = type == WeaponType::gun;
    // Only real guns get a record and arms to animate. The grenade and the syringe have no arms
    // Animator, so the code below must not give them a controller.
    if (type == WeaponType::gun) {
      auto& record = o.AddComponent<Weapon>();
      record.itemName = gunName;
      g.weapon = &record;
      g.armsAnim = Child(w, o, "Arms").AddComponent<Animator>();
    }
    return g;
  };
  c.ak = &gun("AK47", WeaponType::gun);
  c.ak->isPrimary = true;
  c.ak->realisticReload = true;
  c.ak->magazineSize = 30;
  c.pistol = &gun("M1911", WeaponType::gun);
  c.pistol->isSecondary = true;
  c.pistol->realisticReload = true;
  c.pistol->magazineSize = 7;
  c.pistol->allowdToShoot = false;
  c.pistol->isPistol = true;
  c.slide = &Child(w, c.pistol->gameObject(), "Slide");
  c.pistol->slide = c.slide;
  c.pistol->normalSlidePos = {0.f, 0.f, 0.f};
  // The slide's pose on an empty pistol. Tests compare it exactly with the slide's local position,
  // so it must differ from normalSlidePos.
  c.pistol->slidePosition = {0.f, 0.f, -0.04f};
  c.shotgun = &gun("BreachingShotgun", WeaponType::gun);
  c.shotgun->realisticReload = false;
  // The tube's capacity: with 5 shells in it, a reload asks for 3.
  c.shotgun->magazineSize = 8;
  c.shotgun->allowdToShoot = false;
  c.shotgun->shotgunMode = true;
  c.shotgun->isShotgun = true;
  c.shotgun->breachingShotgun = true;
  // Replaces the single bullet per shot that the shared setup gave it.
  c.shotgun->bulletsPerShot = 6;
  c.shotgun->spread = 0.06f;
  c.flash = &gun("FLASH", WeaponType::grenade);
  c.flash->gameObject().AddComponent<Throwable>().itemName = "FLASH";
  c.syringe = &gun("Syringe", WeaponType::healing);
  c.syringe->gameObject().AddComponent<Healing>().itemName = "Syringe";
  // The order gives the keys: Alpha1 is the rifle and Alpha2 the pistol. The shotgun, on Alpha3,
  // has a field of its own and is not in this list.
  p.allWeapons = {c.ak->gameObject(), c.pistol->gameObject()};
  p.breachingShotgun = c.shotgun->gameObject();
  p.grenades = {c.flash->gameObject()};
  p.syringe = c.syringe->gameObject();
  for (Gun* g : {c.ak, c.pistol}) g->armsAnim->SetController(ArmsController(false));
  c.shotgun->armsAnim->SetController(ArmsController(true));
  c.rifleArms = &c.ak->armsAnim->gameObject();
  c.shotgunArms = &c.shotgun->armsAnim->gameObject();
  // Sits on the object of the Animator, where animation events arrive, and answers the events
  // tests raise by hand. The pistol's arms get none, so its reload has to run on time alone.
  c.rifleArms->AddComponent<ReloadFalseScript>();
  c.shotgunArms->AddComponent<ReloadFalseScript>();

  // The screen.
  SceneObject& ui = Child(w, b, "PlayerUI");
  p.playerUI = ui;
  c.healthText = &Widget<Label>(w, ui, "Health");
  c.healthText->text = "100";
  p.healthText = c.healthText;
  c.blood = &Widget<Image>(w, ui, "Blood");
  c.blood->color = {0.6f, 0.f, 0.f, 0.f};
  p.bloodEffect = c.blood;
  // Picture and background are added in step, to the Character and to the player, so one index
  // means the same slot in all four lists. Five slots are the most magazines that can be shown,
  // and all start hidden.
  for (int i = 0; i < 5; ++i) {
    c.magPictures.push_back(&Widget<Image>(w, ui, "Mag" + std::to_string(i), false));
    c.magBackgrounds.push_back(&Child(w, ui, "MagBackground" + std::to_string(i)));
    c.magBackgrounds.back()->SetActive(false);
    p.mags.emplace_back(c.magPictures.back());
    p.magBackgrounds.emplace_back(c.magBackgrounds.back());
  }
  c.hold = &Widget<Label>(w, ui, "Hold", false);
  c.reserve = &Widget<Label>(w, ui, "Reserve", false);
  p.ammoText1 = c.hold;
  p.ammoText2 = c.reserve;
  p.slash = Child(w, ui, "Slash");
  p.slash->SetActive(false);
  p.flashtext = Widget<Label>(w, ui, "FlashCount", false);
  c.endMissionPanel = &Child(w, ui, "EndMissionPanel");
  c.endMissionPanel->SetActive(false);
  p.endMissionPanel = c.endMissionPanel;
  c.resultPanel = &Child(w, ui, "ResultPanel");
  c.resultPanel->SetActive(false);
  p.missionFailPanel = c.resultPanel;
  c.deathPanel = &Child(w, ui, "DeathPanel");
  c.deathPanel->SetActive(false);
  p.deathPanel = c.deathPanel;
  // Shown itself, but a child of the hidden death panel, so it appears only with the panel. The
  // texts under the result panel work the same way.
  c.spectateText = &Widget<Label>(w, *c.deathPanel, "SpectateText");
  c.spectateText->text = "SPECTATE";
  p.spectateText = c.spectateText;
  c.missionText = &Widget<Label>(w, *c.resultPanel, "MissionText");
  c.rating = &Widget<Label>(w, *c.resultPanel, "Rating");
  c.forceCount = &Widget<Label>(w, *c.resultPanel, "UnauthorisedForce");
  p.missionText = c.missionText;
  p.rating = c.rating;
  p.unAuthorizedForceCount = c.forceCount;
  p.hostilesArrestedCount = Widget<Label>(w, *c.resultPanel, "Arrested");
  p.hostilesKilledCount = Widget<Label>(w, *c.resultPanel, "Killed");
  p.weaponsSecuredCount = Widget<Label>(w, *c.resultPanel, "Secured");
  p.loadingScreen = Child(w, ui, "LoadingScreen");
  return c;
}

// Steps no frame itself, so the test must step the world before the copy has started. The
// Character is assigned out of the guard's scope, which is fine as it holds only pointers and
// lists of them.
Character PlayerRig::AddRemoteCharacter(std::string name, glm::vec3 position) {
  Character c;
  {
    World::AwakeGuard guard(world);
    // Actor 2 is another member: this client only shows its copy.
    c = BuildCharacter(std::move(name), 2, nextView_++, position, 0);
  }
  return c;
}

void PlayerRig::Step(int frames) {
  for (int i = 0; i < frames; ++i) world.Step();
}

// Rounds up to whole frames. The small subtraction absorbs float error: 0.1 s at 60 frames a
// second may come out as 6.000001 and must give 6 frames, not 7, while 0.11 s gives 7.
void PlayerRig::StepFor(float seconds) {
  // Counted in frames: game time stands still once a result panel stops the world.
  const auto frames = static_cast<int>(std::ceil(seconds / world.time().fixedDeltaTime - 1e-3f));
  Step(frames);
}

// Press and release both land before the one frame, so the key is never held over several frames.
// That frame counts towards any timing measured from the tap.
void PlayerRig::Tap(std::string_view key) {
  input.PressKey(key);
  input.ReleaseKey(key);
  world.Step();
}

// Steps nothing. The values hold for all later frames until they are set again, so a test stops
// the character with zeros.
void PlayerRig::Axes(float horizontal, float vertical) {
  input.SetAxis("Horizontal", horizontal);
  input.SetAxis("Vertical", vertical);
}

// The index counts from 0, so 2 taps Alpha3. The wait covers putting the old weapon away and
// raising the new one, plus 0.05 s, so the weapon is ready when this returns.
void PlayerRig::Equip(int index) {
  Tap("Alpha" + std::to_string(index + 1));
  StepFor(player().holsterTime + options_.equipDuration + 0.05f);
}

SceneObject& PlayerRig::BoxAhead(std::string name, float distance, glm::vec3 size, std::string_view tag) {
  const Ray ray = me.camera->ViewportPointToRay({0.5f, 0.5f, 0.f});
  SceneObject& o = world.CreateObject(std::move(name));
  // The distance is to the near face, not the centre: a box 1 deep at distance 5 has its centre at
  // 5.5. Turned like the camera, it meets the central ray squarely.
  o.transform().SetPosition(ray.GetPoint(distance + size.z / 2.f));
  o.transform().SetRotation(me.camera->transform().rotation());
  if (!tag.empty()) o.SetTag(std::string(tag));
  o.AddComponent<BoxCollider>().size = size;
  // Lets a ray find the box at its new place without a frame being stepped first.
  physics.SyncTransforms();
  return o;
}

// Counts over the whole log, whoever made the sound, so a test that wants only the new ones must
// compare with an earlier count.
int PlayerRig::SoundsOf(std::string_view clip) {
  int n = 0;
  for (const AudioLogEntry& e : AudioLog::Of(world).entries())
    if (e.clip == clip) ++n;
  return n;
}

}  // namespace bl::test
