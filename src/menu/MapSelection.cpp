/*
 * Keeps the chosen map as a build index in sceneId and loads it on request. ChangeScene checks an
 * index with LevelOf, then sets sceneId and stores it; Start reads the stored index back through
 * the same check and passes the level's name to the Launcher. Play loads whatever sceneId holds at
 * that moment.
 */
#include "menu/MapSelection.h"

#include <algorithm>
#include <cctype>

#include "core/SettingsKeys.h"
#include "core/SettingsService.h"
#include "menu/Launcher.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/input/Input.h"
#include "platform/ui/Label.h"

namespace bl {

namespace {
// Takes a copy, so the caller's name keeps its case: "Harbor" gives "HARBOR". The unsigned char
// parameter matters, because std::toupper is undefined for negative values, which a plain char can
// hold for bytes above 127.
std::string UpperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}
}  // namespace

void MapSelection::DeclareMethods(MethodRegistrar<MapSelection>& m) {
  m.Button("OpenMapSelection", &MapSelection::OpenMapSelection);
  m.Button("ChangeScene", &MapSelection::ChangeScene);
  m.Button("Play", &MapSelection::Play);
  m.Button("OnLevelSelect", &MapSelection::OnLevelSelect);
  m.Button("OpenVideoPage", &MapSelection::OpenVideoPage);
  m.Button("OpenChatGroup", &MapSelection::OpenChatGroup);
}

void MapSelection::OpenMapSelection() {
  // The flag decides, not the panel's current state, and it flips even when no panel is set.
  opened = !opened;
  if (SceneObject* panel = mapSelection.get()) panel->SetActive(opened);
}

std::optional<std::string> MapSelection::LevelOf(int32_t id) const {
  const SceneManager* scenes = SceneManager::Of(world());
  // The range is checked while the index is still signed; cast first, -1 would become a huge
  // size_t. With four scenes in the list, 1 to 3 are levels. Without a scene manager no index
  // counts as a level.
  if (!scenes || id <= 0 || id >= static_cast<int32_t>(scenes->buildList().size())) return std::nullopt;
  return scenes->buildList()[static_cast<size_t>(id)].name;
}

void MapSelection::Start() {
  const SettingsStore* store = SettingsService::StoreOf(world());
  // A missing key means that no map was ever stored, so the default stays without a warning.
  if (!store || !store->HasKey(settings::kMapScene.key)) return;
  const int32_t stored = ReadInt(*store, settings::kMapScene);
  auto level = LevelOf(stored);
  if (!level) {
    log::Warn("The stored map {} is no level of data/build.json; this run plays build index {}.", stored, sceneId);
    return;
  }
  sceneId = stored;
  // The room's level and the name it publishes follow the same choice.
  if (Launcher* launcher = Launcher::instance(world())) {
    // The level name keeps the spelling of the build list; only the map name is put in upper case.
    launcher->SetLevelName(*level);
    launcher->ChangeMapName(UpperCase(*level));
  }
}

void MapSelection::ChangeScene(int32_t id) {
  if (!LevelOf(id)) {
    log::Warn("MapSelection on \"{}\" cannot choose build index {}: it is no level of data/build.json.",
              gameObject().path(), id);
    return;
  }
  sceneId = id;
  // Without a store the choice still holds for this run, since sceneId is already set.
  if (SettingsStore* store = SettingsService::StoreOf(world())) WriteInt(*store, settings::kMapScene, id);
}

void MapSelection::Play() {
  SceneManager* scenes = SceneManager::Of(world());
  if (!scenes) return;
  // LoadScene returns a message only on failure, so an empty result means there is nothing to
  // report.
  if (auto failure = scenes->LoadScene(sceneId))
    log::Error("MapSelection on \"{}\" cannot play: {}", gameObject().path(), *failure);
}

void MapSelection::OnLevelSelect(const std::string& name) {
  Label* text = extraText.get();
  if (!text) return;
  // An empty name clears the text and also hides the label's object; the next non-empty name shows
  // it again.
  text->text = name;
  text->gameObject().SetActive(!name.empty());
}

void MapSelection::OpenVideoPage() { Input::Of(world()).OpenUrl(videoPageUrl); }

void MapSelection::OpenChatGroup() { Input::Of(world()).OpenUrl(chatGroupUrl); }

}  // namespace bl
