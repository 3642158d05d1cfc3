#pragma once
// One entry of the lobby's room list: the room's name, members, limit and map, a mark for a
// private room, and the password entry that a private room asks for before the join.
#include "platform/engine/World.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextInput.h"
#include "platform/net/NetTypes.h"

namespace bl {


class RoomButton : public Component {
  BL_COMPONENT(RoomButton, Component)
 public:
  static void DeclareMethods(MethodRegistrar<RoomButton>& m);
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("buttonText", buttonText);
    v("passwordPanel", passwordPanel);
    v("joinPassword", joinPassword);
    v("wrongPassword", wrongPassword);
    v("currentNoPlayers", currentNoPlayers);
    v("totalPlayers", totalPlayers);
    v("mapText", mapText);
    v("privateMark", privateMark);
  }

  void SetButtonDetails(const net::RoomListing& room);
  void OpenRoom();
  void JoinRoomByPassword();
  // Hides the password entry again, for a player who chose another room.
  void ClosePasswordPanel();
  void ShowWrongPassword();

  Ref<Label> buttonText;
  Ref<SceneObject> passwordPanel;
  Ref<TextInput> joinPassword;
  Ref<SceneObject> wrongPassword;
  Ref<Label> currentNoPlayers, totalPlayers, mapText;
  Ref<SceneObject> privateMark;  // shown for a private room
  net::RoomListing info;

 private:
  void Join(std::string_view password);
};

}  // namespace bl
