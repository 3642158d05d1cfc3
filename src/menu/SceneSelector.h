#pragma once
// The menu's scene switcher: the offline map panel, the start panel, the menu layer, and
// scene loads by build index on this client alone.
#include "platform/engine/World.h"

namespace bl {

class SceneSelector : public Component {
  BL_COMPONENT(SceneSelector, Component)
 public:
  static void DeclareMethods(MethodRegistrar<SceneSelector>& m);
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("offlineMapSelectPanel", offlineMapSelectPanel);
    v("offlinePanelOpened", offlinePanelOpened);
    v("startPanel", startPanel);
    v("menuCanvas", menuCanvas);
    v("menuButtons", menuButtons);
  }

  void ChangeScene(int32_t sceneId);
  void ToggleOfflinePanel();
  void ToggleStartPanel();
  void ToggleMenuCanvas();

  Ref<SceneObject> offlineMapSelectPanel;
  bool offlinePanelOpened = false;
  Ref<SceneObject> startPanel;
  Ref<SceneObject> menuCanvas, menuButtons;
};

}  // namespace bl
