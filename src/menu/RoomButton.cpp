/*
 * Shows one room listing and starts the join for it. SetButtonDetails keeps a copy of the listing,
 * and the later steps work from that copy: OpenRoom either joins directly or shows the password
 * panel, and JoinRoomByPassword joins with the text entered there. Both end in Join, which hands
 * the listing and this button to the Launcher.
 */
#include "menu/RoomButton.h"

#include "menu/Launcher.h"
#include "platform/engine/Log.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextInput.h"

namespace bl {

namespace {
constexpr std::string_view kMapKey = "map";

void SetText(const Ref<Label>& label, std::string text) {
  if (Label* l = label.get()) l->text = std::move(text);
}
void SetShown(const Ref<SceneObject>& object, bool shown) {
  if (SceneObject* o = object.get()) o->SetActive(shown);
}
}  // namespace

void RoomButton::DeclareMethods(MethodRegistrar<RoomButton>& m) {
  m.Button("OpenRoom", &RoomButton::OpenRoom);
  m.Button("JoinRoomByPassword", &RoomButton::JoinRoomByPassword);
  m.Button("ClosePasswordPanel", &RoomButton::ClosePasswordPanel);
}

void RoomButton::SetButtonDetails(const net::RoomListing& room) {
  // Must be set before OpenRoom is of use, because the private flag and the room to join are read
  // from here.
  info = room;
  SetText(buttonText, room.name);
  SetText(totalPlayers, std::to_string(room.maxPlayers));
  auto map = room.lobbyProperties.find(kMapKey);
  // std::get_if gives null when the property holds something other than a string. That case and a
  // missing property both end in an empty map label, so text from an earlier room does not remain.
  const std::string* mapName = map == room.lobbyProperties.end() ? nullptr : std::get_if<std::string>(&map->second);
  SetText(mapText, mapName ? *mapName : std::string());
  SetText(currentNoPlayers, std::to_string(room.memberCount));
  SetShown(privateMark, room.isPrivate);
}

void RoomButton::OpenRoom() {
  if (info.isPrivate) {
    SetShown(passwordPanel, true);
    return;
  }
  // A public room is joined with an empty password.
  Join({});
}

void RoomButton::JoinRoomByPassword() {
  // Any bytes may be a password; it goes to the server sealed and is never shown.
  Join(joinPassword.get() ? std::string_view(joinPassword->Text()) : std::string_view());
}

void RoomButton::ClosePasswordPanel() {
  // The error mark is hidden along with the panel, so it is not still there when the panel opens
  // again.
  SetShown(wrongPassword, false);
  SetShown(passwordPanel, false);
}

void RoomButton::ShowWrongPassword() { SetShown(wrongPassword, true); }

void RoomButton::Join(std::string_view password) {
  SetText(currentNoPlayers, std::to_string(info.memberCount));
  // Clears the mark of an earlier attempt before the new one starts; ShowWrongPassword can set it
  // again.
  SetShown(wrongPassword, false);
  Launcher* launcher = Launcher::instance(world());
  if (!launcher) {
    log::Warn("RoomButton on \"{}\" has no lobby controller to join \"{}\" through.", gameObject().path(), info.name);
    return;
  }
  launcher->JoinRoom(info, password, this);
}

}  // namespace bl
