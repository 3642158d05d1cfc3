#pragma once
// The menu's map chooser: a panel of levels, a line about the chosen one, and a play button
// that loads the chosen build index on this client alone (the room's synchronised start is the
// lobby's). Also the two web pages, whose addresses are set in the menu's design.
#include <string>

#include "platform/engine/World.h"
#include "platform/ui/Label.h"

namespace bl {

class MapSelection : public Component {
  BL_COMPONENT(MapSelection, Component)
 public:
  static void DeclareMethods(MethodRegistrar<MapSelection>& m);
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("opened", opened);
    v("mapSelection", mapSelection);
    v("sceneId", sceneId);
    v("extraText", extraText);
    v("videoPageUrl", videoPageUrl);
    v("chatGroupUrl", chatGroupUrl);
  }

  void OpenMapSelection();
  void ChangeScene(int32_t id);
  void Play();
  void OnLevelSelect(const std::string& name);
  void OpenVideoPage();
  void OpenChatGroup();

  bool opened = false;
  Ref<SceneObject> mapSelection;
  int32_t sceneId = 2;
  Ref<Label> extraText;
  std::string videoPageUrl, chatGroupUrl;
};

}  // namespace bl
