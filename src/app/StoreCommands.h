#pragma once
namespace bl {
class Console;
class SettingsStore;
// "store get KEY TYPE [DEFAULT]", "store set KEY TYPE VALUE", "store delete KEY".
void RegisterStoreCommands(Console& console, SettingsStore& store);
}  // namespace bl
