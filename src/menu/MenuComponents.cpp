/*
 * Registers the menu's component types and makes the run's loadout record from a template.
 * CreateStartUpInventory can be called repeatedly: once a record is registered it returns that one
 * and neither creates nor refills anything.
 */
#include "menu/MenuComponents.h"

#include "core/SettingsService.h"
#include "core/StartUpInventory.h"
#include "menu/ChangeRegion.h"
#include "menu/Currency.h"
#include "menu/Launcher.h"
#include "menu/LoadoutManager.h"
#include "menu/MapSelection.h"
#include "menu/RoomButton.h"
#include "menu/SceneSelector.h"
#include "menu/ServerSelection.h"
#include "menu/Settings.h"
#include "menu/SwatCustomization.h"
#include "menu/SwatObjects.h"
#include "menu/UpdateCurrency.h"
#include "menu/UpdateLobbySwatTransform.h"
#include "menu/WeaponCustomizations.h"
#include "platform/engine/TemplateLibrary.h"

namespace bl {

// A new menu component needs its own line here, as nothing in this function finds types by itself.
void RegisterMenuComponents() {
  auto& r = ComponentRegistry::Global();
  r.Register<StartUpInventory>();
  r.Register<LoadoutManager>();
  r.Register<Launcher>();
  r.Register<RoomButton>();
  r.Register<ServerSelection>();
  r.Register<ChangeRegion>();
  r.Register<MapSelection>();
  r.Register<SceneSelector>();
  r.Register<Settings>();
  r.Register<SwatObjects>();
  r.Register<SwatCustomization>();
  r.Register<WeaponCustomizations>();
  r.Register<UpdateLobbySwatTransform>();
  r.Register<Currency>();
  r.Register<UpdateCurrency>();
}

SceneObject* CreateStartUpInventory(World& world, std::string& error) {
  if (StartUpInventory* existing = StartUpInventory::instance(world)) return &existing->gameObject();
  constexpr std::string_view kTemplate = "StartUpInventory";
  auto* library = world.GetService<TemplateLibrary>();
  // A world without a template library and a library without this template end in the same
  // message.
  if (!library || !library->Has(kTemplate)) {
    error = "There is no template \"StartUpInventory\" to make the loadout record from.";
    return nullptr;
  }
  SceneObject* made = nullptr;
  {
    // The inner block ends the guard's lifetime before the record is looked up; keep the lookup
    // outside it. The pointer is declared before the block so that it outlives it.
    World::AwakeGuard guard(world);
    made = library->Create(kTemplate);
  }
  StartUpInventory* record = StartUpInventory::instance(world);
  // Three cases fail here: nothing was created, no record got registered, or the registered record
  // sits on an object other than the template's root.
  if (!made || !record || &record->gameObject() != made) {
    error = "The template \"StartUpInventory\" must have a StartUpInventory on its root object.";
    // Removes the object at once, so a failed call leaves nothing of the template in the world.
    if (made) world.DestroyImmediate(*made);
    return nullptr;
  }
  // A level started directly carries the stored loadout as one started from the menu does.
  if (const SettingsStore* store = SettingsService::StoreOf(world)) record->FillFromSettings(*store);
  return made;
}

}  // namespace bl
