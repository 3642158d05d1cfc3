/*
 * Checks how components describe their fields and methods at run time. A component's Visit hands
 * each field with its name to a FieldVisitor, which may turn it into JSON, as the world dump does,
 * or write to it, as Writer does. DeclareMethods registers methods by name and kind, and
 * CallMethod and SendMethod run one only if the name, the allowed kinds and the argument types
 * agree. The registry finds component classes by name and can create them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/engine/Curve.h"
#include "platform/engine/FieldJson.h"
#include "platform/engine/World.h"

namespace bl::test {
namespace {

// Dumped as its number, not its name.
enum class Stance : int32_t { Standing = 0, Crouching = 1 };

struct Shot {
  float damage = 0;
  glm::vec3 from{0};
  void Visit(FieldVisitor& v) {
    v("damage", damage);
    v("from", from);
  }
};

class Target : public Component {
  BL_COMPONENT(Target, Component)
 public:
  int32_t hits = 0;
  void Visit(FieldVisitor& v) override { v("hits", hits); }
};

// Holds one field of each sort the visitor handles; the defaults are the values the dump test
// expects.
class Gear : public Component {
  BL_COMPONENT(Gear, Component)
 public:
  float speed = 3.5f;
  bool heavy = true;
  std::string gun = "AK47";
  glm::vec2 stick{0.5f, -1};
  glm::vec4 tint{1, 0, 0, 1};
  // The constructor takes w first, so this is the identity rotation; the dump writes w last.
  glm::quat aim{1, 0, 0, 0};
  Stance stance = Stance::Crouching;
  Curve recoil = Curve::Linear(0, 0, 1, 2);
  Ref<SceneObject> spawn;
  Ref<Target> target;
  std::vector<Ref<SceneObject>> doors;
  std::vector<Shot> shots{Shot{12.5f, {1, 2, 3}}};

  void Visit(FieldVisitor& v) override {
    v("speed", speed);
    v("heavy", heavy);
    v("gun", gun);
    v("stick", stick);
    v("tint", tint);
    v("aim", aim);
    v("stance", stance);
    v("recoil", recoil);
    v("spawn", spawn);
    v("target", target);
    v("doors", doors);
    v("shots", shots);
  }
};

class Scout : public Gear {
  BL_COMPONENT(Scout, Gear)
 public:
  int32_t range = 40;
  void Visit(FieldVisitor& v) override {
    // Without this call the inherited fields would be missing from dumps and out of a loader's
    // reach.
    Super::Visit(v);
    v("range", range);
  }
};

TEST(Fields, DumpShowsEveryDeclaredField) {
  World world;
  SceneObject& house = world.CreateObject("House");
  SceneObject& door = world.CreateObject("Door1", &house);
  SceneObject& dummy = world.CreateObject("Dummy");
  SceneObject& player = world.CreateObject("Player", &house);
  player.SetTag("Player");
  player.transform().SetLocalPosition({1, 2, 3});
  auto& gear = player.AddComponent<Gear>();
  gear.spawn = &door;
  gear.target = &dummy.AddComponent<Target>();
  // The second reference is empty on purpose and must appear in the dump as null, keeping its
  // place in the list.
  gear.doors = {Ref<SceneObject>(door), Ref<SceneObject>()};

  nlohmann::json j = world.Dump(player);
  EXPECT_EQ(j["path"], "House/Player");
  EXPECT_EQ(j["tag"], "Player");
  EXPECT_EQ(j["layer"], "Default");
  EXPECT_EQ(j["transform"]["position"], nlohmann::json::array({1.f, 2.f, 3.f}));
  const auto& f = j["components"][0]["fields"];
  EXPECT_EQ(j["components"][0]["type"], "Gear");
  EXPECT_FLOAT_EQ(f["speed"].get<float>(), 3.5f);
  EXPECT_EQ(f["heavy"], true);
  EXPECT_EQ(f["gun"], "AK47");
  EXPECT_EQ(f["stick"], nlohmann::json::array({0.5f, -1.f}));
  EXPECT_EQ(f["aim"], nlohmann::json::array({0.f, 0.f, 0.f, 1.f}));  // x, y, z, w
  EXPECT_EQ(f["stance"], 1);
  // A curve is written as a list of its keys; the second is the end key with value 2.
  EXPECT_EQ(f["recoil"][1]["value"], 2.f);
  EXPECT_EQ(f["spawn"], "House/Door1");
  // A reference to a component needs both its object's path and its class, while one to an object
  // is written as the path alone.
  EXPECT_EQ(f["target"]["object"], "Dummy");
  EXPECT_EQ(f["target"]["component"], "Target");
  EXPECT_EQ(f["doors"], nlohmann::json::array({"House/Door1", nullptr}));
  EXPECT_FLOAT_EQ(f["shots"][0]["damage"].get<float>(), 12.5f);

  // A reference to something destroyed reads as null.
  world.Destroy(dummy);
  // The step lets the destruction requested above take effect before the dump is read again.
  world.Step();
  EXPECT_TRUE(world.Dump(player)["components"][0]["fields"]["target"].is_null());
}

TEST(Fields, DerivedClassesAddToTheirBase) {
  World world;
  auto& scout = world.CreateObject("S").AddComponent<Scout>();
  nlohmann::json f = FieldsToJson(scout);
  EXPECT_TRUE(f.contains("speed"));
  EXPECT_EQ(f["range"], 40);
  // The relation runs one way: a Scout is a Gear, but a Gear is not a Scout.
  EXPECT_TRUE(ComponentType::Of<Scout>().IsA(ComponentType::Of<Gear>()));
  EXPECT_FALSE(ComponentType::Of<Gear>().IsA(ComponentType::Of<Scout>()));
}

// A visitor that writes through the references, as a loader does.
class Writer : public FieldVisitor {
 public:
  Component* target = nullptr;
  bool refused = false;
  void Visit(std::string_view name, const FieldRef& field) override {
    // Visit is called for each field in turn, so the name is checked before the field is read as a
    // float.
    if (name == "speed") field.As<float>() = 9.f;
    if (name == "doors") {
      // The visitor does not know the element type; the list's own operations resize it through
      // the raw pointer.
      field.list().resize(field.ptr, 3);
    }
    // set returns false when the component is not of the reference's class.
    if (name == "target") refused = !field.component().set(field.ptr, target);
  }
};

TEST(Fields, VisitorsCanWriteAndReferencesCheckTheirClass) {
  World world;
  auto& gear = world.CreateObject("G").AddComponent<Gear>();
  Writer w;
  // A Gear offered to a Ref<Target>: the write must be refused and the reference stay empty.
  w.target = &world.CreateObject("X").AddComponent<Gear>();  // not a Target
  gear.Visit(w);
  EXPECT_EQ(gear.speed, 9.f);
  EXPECT_EQ(gear.doors.size(), 3u);
  EXPECT_TRUE(w.refused);
  EXPECT_FALSE(gear.target);
}

// Each method stores what it received, so a test can tell a call that ran from one that was
// refused.
class Door : public Component {
  BL_COMPONENT(Door, Component)
 public:
  static void DeclareMethods(MethodRegistrar<Door>& m) {
    m.RemoteCall("KickDoor", &Door::KickDoor);
    m.RemoteCall("Aim", &Door::Aim);
    m.AnimationEvent("Creak", &Door::Creak);
    // One method may carry several kinds; a caller allowed any one of them can reach it.
    m.Method("Slam", MethodKind::Button | MethodKind::DelayedCall, &Door::Slam);
  }
  void KickDoor(int32_t by) { kickedBy = by; }
  void Aim(glm::vec3 at, glm::quat r) {
    aimedAt = at;
    rotation = r;
  }
  void Creak(const std::string& clip) { creak = clip; }
  void Slam() { ++slams; }
  int32_t kickedBy = -1;
  glm::vec3 aimedAt{0};
  glm::quat rotation{1, 0, 0, 0};
  std::string creak;
  int slams = 0;
};

// Declares no methods itself, so what it answers to comes from Door.
class Gate : public Door {
  BL_COMPONENT(Gate, Door)
};

// The kind must be allowed and the arguments must match in number, type and order. An int32_t
// parameter does not accept a float, and swapping Aim's two arguments is refused.
TEST(Methods, CalledByNameOnlyThroughTheirKindAndTypes) {
  World world;
  auto& door = world.CreateObject("D").AddComponent<Door>();
  constexpr MethodKinds rpc = static_cast<MethodKinds>(MethodKind::RemoteCall);
  struct Case {
    std::string name;
    std::vector<Value> args;
    MethodKinds allowed;
    CallResult expected;
  };
  const std::vector<Case> cases = {
      {"KickDoor", {int32_t{7}}, rpc, CallResult::Ok},
      {"KickDoor", {7.f}, rpc, CallResult::WrongArguments},
      {"KickDoor", {}, rpc, CallResult::WrongArguments},
      {"KickDoor", {int32_t{1}, int32_t{2}}, rpc, CallResult::WrongArguments},
      {"Aim", {glm::vec3(1, 2, 3), glm::quat(0, 1, 0, 0)}, rpc, CallResult::Ok},
      {"Aim", {glm::quat(0, 1, 0, 0), glm::vec3(1, 2, 3)}, rpc, CallResult::WrongArguments},
      {"Slam", {}, rpc, CallResult::WrongKind},  // the network cannot reach a button
      {"Slam", {}, static_cast<MethodKinds>(MethodKind::Button), CallResult::Ok},
      {"Creak", {std::string("hinge")}, static_cast<MethodKinds>(MethodKind::AnimationEvent), CallResult::Ok},
      {"Vanish", {}, 0xFF, CallResult::UnknownMethod},
  };
  for (const Case& c : cases)
    EXPECT_EQ(door.CallMethod(c.name, c.args, c.allowed), c.expected) << c.name;
  // Still 7 although a later call passed 1 and 2: a refused call does not reach the method.
  EXPECT_EQ(door.kickedBy, 7);
  EXPECT_EQ(door.aimedAt, glm::vec3(1, 2, 3));
  EXPECT_EQ(door.rotation, glm::quat(0, 1, 0, 0));
  EXPECT_EQ(door.creak, "hinge");
  // Slam was asked for twice, but the attempt as a remote call was turned away.
  EXPECT_EQ(door.slams, 1);
  EXPECT_EQ(ComponentType::Of<Door>().FindMethod("Aim")->Signature(), "Aim(vector, rotation)");
}

TEST(Methods, SentToEveryComponentThatHasItIncludingInheritedOnes) {
  World world;
  SceneObject& o = world.CreateObject("Double");
  auto& door = o.AddComponent<Door>();
  auto& gate = o.AddComponent<Gate>();
  o.AddComponent<Target>();
  std::vector<Value> args{int32_t{3}};
  // The result counts the components that ran the method. Door and Gate make 2; Target has no such
  // method and is passed over without an error.
  EXPECT_EQ(o.SendMethod("KickDoor", args, static_cast<MethodKinds>(MethodKind::RemoteCall)), 2);
  EXPECT_EQ(door.kickedBy, 3);
  EXPECT_EQ(gate.kickedBy, 3);
  // Starts as Ok so that the reason written by the refused call is visible.
  CallResult refusal = CallResult::Ok;
  EXPECT_EQ(o.SendMethod("KickDoor", {}, static_cast<MethodKinds>(MethodKind::RemoteCall), &refusal), 0);
  EXPECT_EQ(refusal, CallResult::WrongArguments);
}

// A button that takes its own object away at once, as one that leaves the scene does.
class Leaver : public Component {
  BL_COMPONENT(Leaver, Component)
 public:
  static void DeclareMethods(MethodRegistrar<Leaver>& m) { m.Button("Leave", &Leaver::Leave); }
  // The component is destroyed while its own method is still running, so neither this method nor
  // the sender may touch the object afterwards.
  void Leave() { world().DestroyImmediate(gameObject()); }
};
// Added after Leaver and answering to the same name, so the count would be 2 if sending went on
// past the destroyed object.
class Stayer : public Component {
  BL_COMPONENT(Stayer, Component)
 public:
  static void DeclareMethods(MethodRegistrar<Stayer>& m) { m.Button("Leave", &Stayer::Leave); }
  void Leave() {}
};

TEST(Methods, AReceiverThatTakesItsObjectAwayEndsTheSending) {
  World world;
  SceneObject& o = world.CreateObject("Leaving");
  o.AddComponent<Leaver>();
  o.AddComponent<Stayer>();
  EXPECT_EQ(o.SendMethod("Leave", {}, static_cast<MethodKinds>(MethodKind::Button)), 1);
  EXPECT_EQ(world.Find("Leaving"), nullptr);
}

TEST(Methods, RegistryKnowsClassesByName) {
  (void)ComponentType::Of<Door>();
  // The class was referred to just above, so that it is registered by the time it is looked up by
  // name.
  const ComponentType* t = ComponentRegistry::Global().Find("Door");
  ASSERT_NE(t, nullptr);
  World world;
  // Creates the component from its run-time type alone, as code that knows just a class name must.
  Component* c = world.CreateObject("D").AddComponent(*t);
  ASSERT_NE(c, nullptr);
  // Compares addresses: the new component must report the very type object that the registry
  // returned.
  EXPECT_EQ(&c->type(), t);
  EXPECT_EQ(ComponentRegistry::Global().Find("NoSuchThing"), nullptr);
}

}  // namespace
}  // namespace bl::test
