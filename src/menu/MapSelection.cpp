#include "menu/MapSelection.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/input/Input.h"
#include "platform/ui/Label.h"

namespace bl {

void MapSelection::DeclareMethods(MethodRegistrar<MapSelection>& m) {
  m.Button("OpenMapSelection", &MapSelection::OpenMapSelection);
  m.Button("ChangeScene", &MapSelection::ChangeScene);
  m.Button("Play", &MapSelection::Play);
  m.Button("OnLevelSelect", &MapSelection::OnLevelSelect);
  m.Button("OpenVideoPage", &MapSelection::OpenVideoPage);
  m.Button("OpenChatGroup", &MapSelection::OpenChatGroup);
}

void MapSelection::OpenMapSelection() {
  opened = !opened;
  if (SceneObject* panel = mapSelection.get()) panel->SetActive(opened);
}

void MapSelection::ChangeScene(int32_t id) { sceneId = id; }

void MapSelection::Play() {
  SceneManager* scenes = SceneManager::Of(world());
  if (!scenes) return;
  if (auto failure = scenes->LoadScene(sceneId))
    log::Error("MapSelection on \"{}\" cannot play: {}", gameObject().path(), *failure);
}

void MapSelection::OnLevelSelect(const std::string& name) {
  Label* text = extraText.get();
  if (!text) return;
  text->text = name;
  text->gameObject().SetActive(!name.empty());
}

void MapSelection::OpenVideoPage() { Input::Of(world()).OpenUrl(videoPageUrl); }

void MapSelection::OpenChatGroup() { Input::Of(world()).OpenUrl(chatGroupUrl); }

}  // namespace bl
