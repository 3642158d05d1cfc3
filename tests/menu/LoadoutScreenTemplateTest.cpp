// The shipped loadout screen and record templates: they build, every wire is connected, and
// the screen works through its buttons.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/SettingsService.h"
#include "effects/EffectsComponents.h"
#include "core/StartUpInventory.h"
#include "menu/LoadoutManager.h"
#include "menu/WeaponCustomizations.h"
#include "menu/MenuComponents.h"
#include "platform/engine/GameDataDir.h"
#include "platform/engine/SceneLoader.h"
#include "platform/engine/SceneManager.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/audio/AudioLog.h"
#include "platform/audio/AudioSource.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiQuery.h"
#include "platform/ui/UiRect.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace bl::test {
namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;

// Filled in during static initialisation, so GameDataDir() has to work before main starts. The
// trailing slash lets a file name be appended directly.
const std::string kTemplates = bl::GameDataDir() + "/templates/";

// The registry is shared by the whole process and this runs again for each test that builds
// templates, so registering a class a second time has to be harmless.
void RegisterClasses() {
  auto& r = ComponentRegistry::Global();
  r.Register<UiRect>();
  r.Register<Label>();
  r.Register<Image>();
  r.Register<Button>();
  r.Register<Toggle>();
  r.Register<TextInput>();
  r.Register<MeshRenderer>();
  r.Register<AudioSource>();
  RegisterEffectsComponents();
  RegisterMenuComponents();
}

// Lists the reference fields of a component that are empty.
struct EmptyReferences : FieldVisitor {
  std::vector<std::string> names;
  // Called once per reflected field. A name is added at most once, however many of a list's
  // elements are empty, and a kind not tested here, such as a number, is passed over because zero
  // may be a proper value.
  void Visit(std::string_view name, const FieldRef& field) override {
    bool empty = false;
    if (field.kind == FieldKind::Object) empty = !field.As<Ref<SceneObject>>();
    // The concrete component type is unknown here, so the pointer is read through the field's own
    // accessor instead of As<>.
    if (field.kind == FieldKind::Component) empty = field.component().get(field.ptr) == nullptr;
    if (field.kind == FieldKind::List) {
      // A list with no elements counts as unwired, and so does one with a single empty object
      // slot: three objects of which the second is missing report the list's name once. Elements
      // of other kinds are not looked into.
      size_t n = field.list().size(field.ptr);
      empty = n == 0;
      for (size_t i = 0; i < n; ++i) {
        FieldRef e = field.list().element(field.ptr, i);
        if (e.kind == FieldKind::Object && !e.As<Ref<SceneObject>>()) empty = true;
      }
    }
    if (field.kind == FieldKind::String) empty = field.As<std::string>().empty();
    if (empty) names.emplace_back(name);
  }
};

struct ScreenTemplate : ::testing::Test {
  World world;
  SettingsStore store;
  SceneLoader loader{world};
  StartUpInventory* record = nullptr;
  SceneObject* screen = nullptr;
  UiQuery ui{world};

  // The order matters: the services and templates must be in place before anything is built, and
  // the stored gun must be set before the screen wakes and reads it.
  void SetUp() override {
    RegisterClasses();
    world.AddService<SettingsService>(store);
    std::string error;
    ASSERT_TRUE(world.AddService<AudioLibrary>().Load(bl::GameDataDir() + "/audio/clips.json", error)) << error;
    // GearScreen is added ahead of LoadoutScreen although no test builds it by name.
    for (const char* name : {"StartUpInventory", "GearScreen", "LoadoutScreen"}) {
      auto doc = SceneLoader::ReadJson(kTemplates + name + ".json", error);
      ASSERT_TRUE(doc) << error;
      ASSERT_TRUE(loader.AddTemplate(name, *doc, std::string(name) + ".json", error)) << error;
    }
    // A value the tests can recognise: finding CX8 in the record later shows that it came from the
    // store.
    store.SetString("pGun", "CX8");
    // Holds back waking until SetUp returns, so the record and the screen both exist by the time
    // the screen looks for the record.
    World::AwakeGuard guard(world);
    SceneObject* recordObject = loader.BuildTemplate("StartUpInventory", nullptr, error);
    ASSERT_TRUE(recordObject) << error;
    record = recordObject->GetComponent<StartUpInventory>();
    screen = loader.BuildTemplate("LoadoutScreen", nullptr, error);
    ASSERT_TRUE(screen) << error;
  }
  // Dereferences without a check, so it may only be used once SetUp has built the screen.
  LoadoutManager& manager() { return *screen->GetComponent<LoadoutManager>(); }
  // True only if the object and its whole chain of parents are active. A path that names nothing
  // also gives false, so a check that something is hidden means most when the same path is seen
  // shown elsewhere.
  bool Shown(const std::string& path) {
    SceneObject* o = world.FindAny("LoadoutScreen/" + path);
    return o && o->activeInHierarchy();
  }
  // A failed ASSERT leaves only this helper. The test records the failure and carries on with its
  // next line.
  void Click(const std::string& path) {
    auto r = ui.ClickButton("LoadoutScreen/" + path);
    ASSERT_TRUE(r) << r.error;
  }
};

TEST_F(ScreenTemplate, EveryFieldOfTheScreenIsWired) {
  ASSERT_NE(record, nullptr);
  // The record has to outlive the menu scene, since a level reads the choices after the menu is
  // gone.
  EXPECT_TRUE(record->gameObject().keepAcrossScenes());
  EXPECT_EQ(record->primaryItem, "CX8");  // the screen filled the run's record when it woke
  EmptyReferences empty;
  manager().Visit(empty);
  EXPECT_THAT(empty.names, IsEmpty());
  // The template does not name the record (it lives outside the menu scene); the screen found it.
  EXPECT_EQ(manager().startUpInventory.get(), record);
  // Passing true includes inactive objects. Without it the hidden guns would be left out and the
  // count below would fall short.
  auto displays = screen->GetComponentsInChildren<WeaponCustomizations>(true);
  // One display for each gun in the two lists, so a gun added to a list without a model in the
  // template fails here.
  EXPECT_EQ(displays.size(), StartUpInventory::kPrimaryGuns.size() + StartUpInventory::kSecondaryGuns.size());
  for (WeaponCustomizations* display : displays) {
    EmptyReferences parts;
    display->Visit(parts);
    EXPECT_THAT(parts.names, IsEmpty()) << display->gameObject().path();
  }
}

TEST_F(ScreenTemplate, EveryButtonReachesAMethodThatTakesItsArgument) {
  // Counted so that a template without buttons cannot pass by running the loops zero times.
  int calls = 0;
  for (Button* button : screen->GetComponentsInChildren<Button>(true)) {
    for (const UiCall& call : button->onClick) {
      SCOPED_TRACE(button->gameObject().path() + " -> " + call.method);
      ++calls;
      // A direct reference wins, then a path looked up in the world, and with neither the call
      // goes to the button's own object.
      SceneObject* target = call.target               ? call.target.get()
                            : !call.targetPath.empty() ? world.FindAny(call.targetPath)
                                                       : &button->gameObject();
      ASSERT_NE(target, nullptr);
      // Holds one value at most, and stays empty for a call without an argument, which then needs
      // a method that accepts none.
      std::vector<Value> args;
      if (call.argument == UiArgument::Int) args.emplace_back(call.intArgument);
      if (call.argument == UiArgument::Text) args.emplace_back(call.textArgument);
      if (call.argument == UiArgument::Float) args.emplace_back(call.floatArgument);
      bool taken = false;
      // Nothing is invoked, only looked up. Several components may have a method of this name, so
      // one that is meant for buttons and accepts the argument is enough.
      for (const auto& c : target->components())
        if (const MethodInfo* m = c->type().FindMethod(call.method))
          taken = taken || (m->Has(MethodKind::Button) && m->Accepts(args));
      EXPECT_TRUE(taken);
    }
  }
  EXPECT_GT(calls, 11 * 4);  // at least the gun buttons
}

TEST_F(ScreenTemplate, PickingAGunAndItsAttachmentsThroughTheButtons) {
  // Starts after SetUp, so the check at the end covers only warnings raised by the clicks.
  LogCapture log;
  EXPECT_TRUE(Shown("MainMenu"));
  EXPECT_FALSE(Shown("LoadoutLayer"));
  Click("MainMenu/Loadout");
  EXPECT_FALSE(Shown("MainMenu"));
  EXPECT_TRUE(Shown("LoadoutLayer/WeaponPanel"));
  // The panel opens on the AK47 model although SetUp stored CX8.
  EXPECT_TRUE(Shown("WeaponDisplay/Primary/AK47"));
  EXPECT_FALSE(Shown("LoadoutLayer/GearPanel"));

  Click("LoadoutLayer/WeaponPanel/PrimaryGuns/M4");
  // A pick reaches the record and the store in the same click, with no separate save step.
  EXPECT_EQ(record->primaryItem, "M4");
  EXPECT_EQ(store.GetString("pGun"), "M4");
  EXPECT_TRUE(Shown("WeaponDisplay/Primary/M4"));
  EXPECT_FALSE(Shown("WeaponDisplay/Primary/AK47"));
  EXPECT_TRUE(Shown("LoadoutLayer/WeaponPanel/PrimaryAttachments/M4"));
  EXPECT_FALSE(Shown("LoadoutLayer/WeaponPanel/PrimaryAttachments/AK47"));

  Click("LoadoutLayer/WeaponPanel/PrimaryAttachments/M4/FlashLight");
  Click("LoadoutLayer/WeaponPanel/PrimaryAttachments/M4/Sight2");
  // The flash light is kept as a flag, stored as 1, while the sight is kept as an index, so Sight2
  // gives 2 in both places.
  EXPECT_TRUE(record->hasPrimaryFlashLight);
  EXPECT_EQ(record->primarySight, 2);
  EXPECT_EQ(store.GetInt("pFL"), 1);
  EXPECT_EQ(store.GetInt("pSight"), 2);

  // Another gun starts bare: the record is reset and the stored attachments cleared.
  Click("LoadoutLayer/WeaponPanel/PrimaryGuns/AR15");
  EXPECT_EQ(record->primaryItem, "AR15");
  EXPECT_FALSE(record->hasPrimaryFlashLight);
  EXPECT_EQ(record->primarySight, 0);
  // The fallback of -1 tells a stored 0 from a missing key: the attachment is written as off, not
  // erased.
  EXPECT_EQ(store.GetInt("pFL", -1), 0);
  EXPECT_TRUE(Shown("WeaponDisplay/Primary/AR15"));

  Click("LoadoutLayer/WeaponPanel/SecondaryGuns/EDER22");
  EXPECT_EQ(record->secondaryItem, "EDER22");
  EXPECT_EQ(store.GetString("sGun"), "EDER22");
  EXPECT_TRUE(Shown("WeaponDisplay/Secondary/EDER22"));
  EXPECT_FALSE(Shown("WeaponDisplay/Secondary/M1911"));

  Click("LoadoutLayer/WeaponPanel/Back");
  EXPECT_TRUE(Shown("MainMenu"));
  EXPECT_FALSE(Shown("LoadoutLayer"));
  EXPECT_FALSE(Shown("WeaponDisplay"));
  EXPECT_THAT(log.Warnings(), IsEmpty());
}

TEST_F(ScreenTemplate, GearScreenShowsTheRecord) {
  // Written straight to the record before the panel opens, so the last count of 3 below can only
  // come from the screen reading the record.
  record->noOfCharges = 3;
  Click("MainMenu/Gear");
  EXPECT_TRUE(Shown("LoadoutLayer/GearPanel"));
  EXPECT_FALSE(Shown("LoadoutLayer/WeaponPanel"));
  EXPECT_TRUE(Shown("MenuCharacter/AntiFlash"));
  EXPECT_FALSE(Shown("MenuCharacter/NVG"));
  EXPECT_TRUE(Shown("MenuCharacter/HeavyVest"));
  std::vector<std::string> counts;
  // ElementsAre is strict about order, so this also fixes the order in which the counters are
  // listed. The third is gas and the sixth is charges.
  for (const auto& line : ui.VisibleLabels())
    if (line.path.ends_with("/Count")) counts.push_back(line.text);
  EXPECT_THAT(counts, ::testing::ElementsAre("9", "2", "1", "3", "3", "3"));
}

TEST_F(ScreenTemplate, TheGearScreensButtonsSpendTheSlotBudget) {
  LogCapture log;
  Click("MainMenu/Gear");
  // Reads the labels afresh at each call, so every check sees what the screen shows after the
  // latest click.
  auto counts = [&] {
    std::vector<std::string> out;
    for (const auto& line : ui.VisibleLabels())
      if (line.path.ends_with("/Count")) out.push_back(line.text);
    return out;
  };
  Click("LoadoutLayer/GearPanel/Vest/Light");
  EXPECT_FALSE(record->heavyArmor);
  EXPECT_EQ(store.GetInt("hv"), 0);
  EXPECT_TRUE(Shown("MenuCharacter/LightVest"));
  EXPECT_FALSE(Shown("MenuCharacter/HeavyVest"));
  EXPECT_THAT(counts(), ::testing::ElementsAre("12", "2", "2", "4", "4", "1"));
  // The light vest's standard load fills its budget.
  Click("LoadoutLayer/GearPanel/Counts/Charges/Increase");
  // The press is refused because no slot is free, so charges stay at 1. Giving up one gas (2 to 1)
  // then makes room, and the same press takes charges from 1 to 2.
  EXPECT_EQ(record->noOfCharges, 1);
  Click("LoadoutLayer/GearPanel/Counts/Gas/Decrease");
  Click("LoadoutLayer/GearPanel/Counts/Charges/Increase");
  EXPECT_EQ(record->noOfGas, 1);
  EXPECT_EQ(record->noOfCharges, 2);
  EXPECT_THAT(counts(), ::testing::ElementsAre("12", "2", "1", "4", "4", "2"));

  Click("LoadoutLayer/GearPanel/HeadGear/GasMask");
  EXPECT_TRUE(record->gasMask);
  EXPECT_TRUE(Shown("MenuCharacter/GasMask"));
  EXPECT_FALSE(Shown("MenuCharacter/AntiFlash"));
  Click("LoadoutLayer/GearPanel/Back");
  EXPECT_TRUE(Shown("MainMenu"));
  EXPECT_FALSE(Shown("LoadoutLayer/GearPanel"));
  EXPECT_THAT(log.Warnings(), IsEmpty());
  // Every press of the gear screen clicked, the last one as its panel closed.
  int clicks = 0;
  // The comparison adds 1 for a matching clip and 0 for any other.
  for (const AudioLogEntry& e : AudioLog::Of(world).entries()) clicks += e.clip == "UiClick";
  // The six are Light, the refused Increase, Decrease, the second Increase, GasMask and Back. The
  // main menu press that opened the panel adds none.
  EXPECT_EQ(clicks, 6);
}

TEST_F(ScreenTemplate, AttachmentButtonsShowOnTheGunsDisplayModel) {
  LogCapture log;
  const std::string m4 = "WeaponDisplay/Primary/M4/Model/";
  Click("MainMenu/Loadout");
  Click("LoadoutLayer/WeaponPanel/PrimaryGuns/M4");
  // A bare gun still shows a sight model: index 0 has an object of its own, which Sight2 replaces
  // instead of joining.
  EXPECT_TRUE(Shown(m4 + "Sights/Sight0"));
  EXPECT_FALSE(Shown(m4 + "FlashLight"));
  Click("LoadoutLayer/WeaponPanel/PrimaryAttachments/M4/FlashLight");
  Click("LoadoutLayer/WeaponPanel/PrimaryAttachments/M4/Silencer");
  Click("LoadoutLayer/WeaponPanel/PrimaryAttachments/M4/Sight2");
  EXPECT_TRUE(Shown(m4 + "FlashLight"));
  EXPECT_TRUE(Shown(m4 + "Silencer"));
  EXPECT_TRUE(Shown(m4 + "Sights/Sight2"));
  EXPECT_FALSE(Shown(m4 + "Sights/Sight0"));
  // The same button switches the part off again, so a second press undoes the first on both the
  // model and the record.
  Click("LoadoutLayer/WeaponPanel/PrimaryAttachments/M4/Silencer");
  EXPECT_FALSE(Shown(m4 + "Silencer"));
  EXPECT_FALSE(record->hasPrimarySilencer);

  // Back and in again: the model shows what the record holds.
  Click("LoadoutLayer/WeaponPanel/Back");
  Click("MainMenu/Loadout");
  EXPECT_TRUE(Shown(m4 + "FlashLight"));
  EXPECT_FALSE(Shown(m4 + "Silencer"));
  EXPECT_TRUE(Shown(m4 + "Sights/Sight2"));
  // This press has to switch the light off, which shows that the button works from the state kept
  // in the record and not from a fresh start on reopening.
  Click("LoadoutLayer/WeaponPanel/PrimaryAttachments/M4/FlashLight");
  EXPECT_FALSE(record->hasPrimaryFlashLight);
  EXPECT_FALSE(Shown(m4 + "FlashLight"));
  EXPECT_THAT(log.Warnings(), IsEmpty());
}

// A scratch data folder with the two templates, a menu scene that places the screen and a
// level without one.
class DataFolder {
 public:
  // Copies the templates, so the scenes here are scratch files while the screen is the shipped
  // one. The folder must exist before copy_file, which throws if a template is missing.
  DataFolder() {
    fs::create_directories(dir_ / "templates");
    for (const char* name : {"StartUpInventory.json", "GearScreen.json", "LoadoutScreen.json"})
      fs::copy_file(kTemplates + name, dir_ / "templates" / name);
    dir_.Write("build.json", R"({"scenes": [{"name": "Menu", "file": "scenes/menu.json"},
                                       {"name": "Level", "file": "scenes/level.json"}]})");
    // Places the screen by template name, so each load of this scene builds a new screen that
    // wakes and fills the record again.
    dir_.Write("scenes/menu.json", R"({"name": "Menu", "objects": [{"template": "LoadoutScreen"}]})");
    dir_.Write("scenes/level.json", R"({"name": "Level", "objects": [{"name": "House"}]})");
  }
  std::string path() const { return dir_.Path().string(); }

 private:
  TempDir dir_;
};

TEST(StartUpInventoryAcrossScenes, OneRecordForTheRunRefilledByEachMenuLoad) {
  RegisterClasses();
  // Declared before the world, so the folder is still there for as long as the world is.
  DataFolder data;
  World world;
  SettingsStore store;
  world.AddService<SettingsService>(store);
  auto& scenes = world.AddService<SceneManager>(world, data.path());
  std::string error;
  // Init has to come before the record is made, because the record is built from a template found
  // in the data folder.
  ASSERT_TRUE(scenes.Init(error)) << error;
  SceneObject* made = CreateStartUpInventory(world, error);
  ASSERT_NE(made, nullptr) << error;
  EXPECT_EQ(CreateStartUpInventory(world, error), made);  // once per run
  StartUpInventory* record = StartUpInventory::instance(world);

  store.SetString("pGun", "P90");
  ASSERT_EQ(scenes.LoadScene("Menu"), std::nullopt);
  EXPECT_EQ(record->primaryItem, "P90");
  record->noOfCharges = 5;  // set on the gear screen, lives for the run only

  ASSERT_EQ(scenes.LoadScene("Level"), std::nullopt);
  EXPECT_EQ(StartUpInventory::instance(world), record);
  EXPECT_EQ(world.FindAny("LoadoutScreen"), nullptr);

  // Changed while no screen exists, so only the next menu load can carry it into the record. The
  // refill replaces what is stored and leaves the charges at 5, as they have no stored value.
  store.SetInt("hv", 0);
  ASSERT_EQ(scenes.LoadScene("Menu"), std::nullopt);
  EXPECT_EQ(StartUpInventory::instance(world), record);
  EXPECT_FALSE(record->heavyArmor);
  EXPECT_EQ(record->noOfCharges, 5);
  int records = 0;
  // Counts across all objects, since a second menu load that made its own record would still leave
  // instance() looking right.
  for (const auto& o : world.objects()) records += o->GetComponent<StartUpInventory>() != nullptr;
  EXPECT_EQ(records, 1);
}

TEST(StartUpInventoryAcrossScenes, MissingTemplateIsReported) {
  // No templates are added to this world, so creation has to return null and explain itself
  // through error. The whole message is compared, so rewording it means changing this test.
  World world;
  std::string error;
  EXPECT_EQ(CreateStartUpInventory(world, error), nullptr);
  EXPECT_EQ(error, "There is no template \"StartUpInventory\" to make the loadout record from.");
}

}  // namespace
}  // namespace bl::test
