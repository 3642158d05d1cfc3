#pragma once
// The menu's map chooser: a panel of levels, a line about the chosen one, and a play button
// that loads the chosen build index on this client alone (the room's synchronised start is the
// lobby's). Also the two web pages, whose addresses are set in the menu's design.
//
// The chosen map is stored ("mapScene") and chosen again at the next start, for Play and for
// the lobby's rooms alike; a build index that is no level of data/build.json is refused with a
// warning (a button's) or gives way to the default for the run (a stored one).
#include <optional>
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

  // The level of that build index, or nothing: the menu (0) and indices past the list are none.
  std::optional<std::string> LevelOf(int32_t id) const;

  bool opened = false;
  Ref<SceneObject> mapSelection;
  int32_t sceneId = 2;
  Ref<Label> extraText;
  std::string videoPageUrl, chatGroupUrl;

 protected:
  void Start() override;
};

}  // namespace bl
