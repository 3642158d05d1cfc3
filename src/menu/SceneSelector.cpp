/*
 * Loads scenes by build index and toggles the menu's panels. The toggles differ in where they get
 * their state: the offline panel follows a flag kept in this component, while the start panel and
 * the menu layer are asked for their own.
 */
#include "menu/SceneSelector.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"

namespace bl {

void SceneSelector::DeclareMethods(MethodRegistrar<SceneSelector>& m) {
  m.Button("ChangeScene", &SceneSelector::ChangeScene);
  m.Button("ToggleOfflinePanel", &SceneSelector::ToggleOfflinePanel);
  m.Button("ToggleStartPanel", &SceneSelector::ToggleStartPanel);
  m.Button("ToggleMenuCanvas", &SceneSelector::ToggleMenuCanvas);
}

void SceneSelector::ChangeScene(int32_t sceneId) {
  SceneManager* scenes = SceneManager::Of(world());
  if (!scenes) return;
  if (auto failure = scenes->LoadScene(sceneId))
    log::Error("SceneSelector on \"{}\" cannot change the scene: {}", gameObject().path(), *failure);
}

void SceneSelector::ToggleOfflinePanel() {
  // The flag still holds the old state here, so false shows the panel and only then becomes true.
  // Its starting value has to match the panel's, or the first press changes nothing visible.
  if (SceneObject* panel = offlineMapSelectPanel.get()) panel->SetActive(!offlinePanelOpened);
  offlinePanelOpened = !offlinePanelOpened;
}

void SceneSelector::ToggleStartPanel() {
  if (SceneObject* panel = startPanel.get()) panel->SetActive(!panel->activeSelf());
}

void SceneSelector::ToggleMenuCanvas() {
  SceneObject* layer = menuCanvas.get();
  if (!layer) return;
  // Hiding stops here and leaves the buttons' own state untouched.
  if (layer->activeSelf()) return layer->SetActive(false);
  layer->SetActive(true);
  // Showing the layer also switches its buttons back on, in case they were hidden separately in
  // the meantime.
  if (SceneObject* buttons = menuButtons.get()) buttons->SetActive(true);
}

}  // namespace bl
